// The Difference-of-Gaussians filter: rewrites a named image in place with the
// stretched difference of two 15-tap Gaussian blurs.
#pragma once
#include "platform/types.h"

struct NamedImage;
struct RunContext;

// 8-bit images (1 or 3 samples per pixel, size from the image itself). With
// showProgress set, progress is reported and a cancel is honoured.
// Returns 0, -128 when cancelled or narrower than 15 pixels, -108 when a
// buffer cannot be had (the image is then untouched).
SInt32 DOG8(NamedImage* image, RunContext* context, float w1, float w2, float G, UInt8 showProgress);

// 16-bit images on the 0..32768 scale; size and planes come from the context.
// Always reports progress and honours a cancel. Results as DOG8.
SInt32 DOG16(NamedImage* image, RunContext* context, float w1, float w2, float G);
