// Moving one row between the host's buffers and the run's named images, and
// the selection derived from a transparency plane.
#pragma once
#include "driver/run_layout.h"

struct PluginGlobals;
struct RunContext;

// Import of row layout->row from the host's inData (rewritten in place):
// extra planes to the alpha image, fully transparent pixels whitened, Lab and
// CMYK converted to RGB, colour planes to the working copy, the mask row to the
// selection image.
void ImportRow(PluginGlobals* globals, const RunLayout* layout);

// Export of row layout->row into the host's outData: the working copy's row
// converted back to the document's mode with the extra planes put back.
void ExportRow(PluginGlobals* globals, const RunLayout* layout);

// Gives the context a selection made from the first extra plane (the alpha
// image itself for 8-bit samples). Leaves the context without a selection when
// the image for it cannot be made.
void SelectionFromTransparency(PluginGlobals* globals, const RunLayout* layout, RunContext* context);
