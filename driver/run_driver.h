// The run driver's own steps, shared between its files.
#pragma once
#include "driver/run_layout.h"

struct PluginGlobals;
struct RunContext;

// The first row transfer error that any of the run's images has met since the
// last check (clearing them all); 0 when every transfer succeeded.
OSErr TakeRunRowErrors(PluginGlobals* globals);

// The context of the processing step: sizes, planes, the host's block, and
// the selection: the host's mask when some byte of it is below 128, else one
// made from transparency when the import whitened pixels. Preferences are
// left zero.
void BuildRunContext(PluginGlobals* globals, const RunLayout* layout, RunContext* context);

// The processing step: preferences, settings, descriptors, hooks.
SInt16 ProcessingStep(PluginGlobals* globals, const RunLayout* layout);
