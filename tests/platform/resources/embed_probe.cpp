// A module with no code of interest: it exists to carry embedded resources.
extern "C" int ui_embed_probe_marker(void) { return 1; }
