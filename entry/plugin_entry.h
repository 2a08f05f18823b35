// The entry point and the handlers of the selectors that entry/ itself
// answers; continue and the release of the run's images are the run
// driver's (driver/do_continue.h).
#pragma once
#include "interface/plugin_globals.h"

// The entry point's whole work: keeps the record in the handle of *data,
// dispatches the selector and stores the outcome through result. Nothing thrown
// below it leaves it. The module exports it as `main`.
void PluginEntry(SInt16 selector, FilterRecord* filterRecord, intptr_t* data, SInt16* result);

void InitGlobals(PluginGlobals* globals);
SInt16 DoParameters(PluginGlobals* globals);
SInt16 DoPrepare(PluginGlobals* globals);
SInt16 DoStart(PluginGlobals* globals);
SInt16 DoFinish(PluginGlobals* globals);

// The host's advanceState, or userCanceledErr when the host has none.
SInt16 HostAdvanceState(PluginGlobals* globals);
