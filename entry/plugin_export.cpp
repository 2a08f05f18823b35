// The module's one exported symbol. The interface calls it `main` with C
// linkage, a name that C++ reserves for the program's own entry, so the
// function carries another name and the assembler label gives it `main`.
#include "entry/plugin_entry.h"

extern "C" __attribute__((visibility("default"))) void PluginMain(SInt16 selector, FilterRecord* filterRecord,
                                                                  intptr_t* data, SInt16* result) __asm__("main");

void PluginMain(SInt16 selector, FilterRecord* filterRecord, intptr_t* data, SInt16* result) {
  PluginEntry(selector, filterRecord, data, result);
}
