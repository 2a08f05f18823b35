// The hooks through which the run driver reaches the Difference-of-Gaussians
// filter: its settings, its parameter handle and its processing at 8 and 16
// bits.
#pragma once
#include "platform/types.h"

struct NamedImage;
struct RunContext;
struct SPSettings;

// The last-used values of a first run, before any preferences file: the
// settings' defaults.
void StartLastUsedValues(RunContext* context);

// Names the three float inputs, with the last-used values as defaults.
SInt32 GetDefaultSettings(RunContext* context, SPSettings* block);

// A 2-byte handle holding 0 in *parameterHandle; memFullErr when it cannot be
// made.
SInt32 GetParameters(NamedImage* image, RunContext* context, Handle* parameterHandle, SPSettings* block,
                     UInt8 skipDialog);

// Filter the working copy with the block's values held to their ranges.
// userCanceledErr when the user cancelled (the dialog or the filter) or the
// image is narrower than the filter.
SInt32 ProcessImage(NamedImage* image, RunContext* context, Handle parameterHandle, SPSettings* block,
                    UInt8 skipDialog);
SInt32 ProcessImage16_48(NamedImage* image, RunContext* context, Handle parameterHandle, SPSettings* block,
                         UInt8 skipDialog);
