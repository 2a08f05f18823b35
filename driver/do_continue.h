// What the entry point asks of the run driver: the continue selector and the
// release of the run's images.
#pragma once
#include "interface/plugin_globals.h"

// One step of the run per call: a row of the import, the processing step, or
// a row of the export; once the run is over it empties the rectangles.
// Returns the run's result.
SInt16 DoContinue(PluginGlobals* globals);

// Frees the alpha, working and selection images that the record holds, in
// this order, and sets their fields to null; safe on any record. Every
// release of the run's images goes through it.
void ReleaseRunImages(PluginGlobals* globals);
