// What a whole run must give, built plainly: the document's colour planes
// taken out per pixel (transparent pixels white), converted to RGB, filtered
// by DOG8 or DOG16 as a whole image, converted back and put together with
// the untouched extra planes. Used to check the driver's wiring of rows,
// modes and hooks, not the filter's arithmetic.
#pragma once
#include "tests/driver/test_host.h"

namespace testhost {

// Colour planes of a mode as the host's rows hold them; 0 for modes the
// plug-in refuses.
SInt32 HostColourPlanes(SInt16 imageMode, SInt32 planes);
bool HeldAsRGB(SInt16 imageMode);
bool Multichannel(SInt16 imageMode);

// The document after a successful run with these settings (already held to
// their ranges). Only the filter rectangle changes.
Document ExpectedRun(const Document& source, const Rect& filterRect, float w1, float w2, float gain);

// Sets the first extra sample of every pixel whose (x + y) is a multiple of
// period to 0: fully transparent.
void MakeTransparentPixels(Document* doc, SInt32 period);

}  // namespace testhost
