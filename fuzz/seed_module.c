/* A small module that carries a resource table in its ELF section, as a seed
   of the resource reader's fuzz target. */
int dog_seed_module(void) { return 0; }
