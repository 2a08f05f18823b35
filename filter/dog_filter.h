// The Difference-of-Gaussians filter: rewrites a named image in place with the
// stretched difference of two 15-tap Gaussian blurs.
#pragma once
#include "platform/types.h"

struct NamedImage;
struct RunContext;

// The narrowest image the filter runs on, in pixels; DOG8 and DOG16 end
// narrower ones as cancelled.
enum { kDOGMinWidth = 15 };

// 8-bit images (1 or 3 samples per pixel, size from the image itself). With
// showProgress set, progress is reported and a cancel is honoured.
// Returns 0, -128 when cancelled or narrower than 15 pixels, -108 when a
// buffer cannot be had (the image is then untouched).
SInt32 DOG8(NamedImage* image, RunContext* context, float w1, float w2, float G, UInt8 showProgress);

// 16-bit images on the 0..32768 scale; size and planes come from the context.
// Always reports progress and honours a cancel. Results as DOG8.
SInt32 DOG16(NamedImage* image, RunContext* context, float w1, float w2, float G);

// How DOG8 and DOG16 run. The defaults serve every caller; tests and the
// benchmark change them to pin an engine or a thread count.
struct DOGEngineSettings {
  UInt8 usePlain;              // 1: the scalar window passes
  SInt32 threads;              // 0: PlatformMaxWorkerThreads()
  SInt32 minPixelsPerThread;   // fewer threads for smaller images
  SInt32 stripRows;            // output rows per worker job, 0: default
  SInt32 stripsInFlight;       // strips computed ahead at most, 0: default
  SInt32 refusedWorkerStarts;  // tests: the last this many workers fail to start, as a refused thread
};
extern DOGEngineSettings gDOGEngine;
