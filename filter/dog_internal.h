// Pieces shared by the two engines of the Difference-of-Gaussians filter: the
// description of one call, the kernels, brightness and colour rebuilding, and
// the stretch arithmetic. Both engines produce the same bits.
#pragma once
#include "filter/dog_filter.h"
#include "platform/types.h"

struct NamedImage;
struct RunContext;

enum {
  kDOGTaps = 15,
  kDOGRadius = 7,
  // Row buffers carry this many spare pixels, zero-filled.
  kDOGRowSlack = 4,
};

// One call of DOG8 or DOG16, settled before any pass runs.
struct DOGJob {
  NamedImage* image;
  RunContext* context;
  SInt32 width;
  SInt32 height;
  SInt32 samplesPerPixel;  // 3 means R, G, B; anything else is one channel
  SInt32 bytesPerSample;   // 1 or 2
  SInt32 rowBytes;         // bytes of one row as read and written
  SInt32 bufferBytes;      // (width + slack) pixels
  double top;              // the stretched range's top, 255 or 32768
  SInt32 clampTop;         // the colour rebuild's upper clamp
  UInt8 showProgress;
  double k1[kDOGTaps];
  double k2[kDOGTaps];
  float g;                 // gain as a fraction
};

// Kernels and gain, in the precision each step is fixed to.
void MakeDOGKernel(float width, double kernel[kDOGTaps]);
float MakeDOGGain(float gainPercent);

// Brightness of 3-sample rows in place: sample x becomes (R + G + B + 1) / 3.
void CompressLine(UInt8* row, SInt32 width);
void CompressLine16_48(UInt16* row, SInt32 width);
// Brightness of a raw row as floats (exact): 3-sample pixels as above, any
// other layout takes the row's first width samples.
void BrightnessToFloat8(const UInt8* row, SInt32 samplesPerPixel, SInt32 width, float* out);
void BrightnessToFloat16(const UInt16* row, SInt32 samplesPerPixel, SInt32 width, float* out);
// Puts each pixel's colour differences (from the unfiltered colour row) back
// around the new brightness. out may be colour itself.
void RebuildColours8(const UInt8* colour, const UInt8* brightness, SInt32 width, UInt8* out);
void RebuildColours16(const UInt16* colour, const UInt16* brightness, SInt32 width, SInt32 top, UInt16* out);

// The measuring pass's fold of one response into the range: M keeps the
// largest; a response that is not at least m (NaN included) replaces m.
static inline void DOGFoldResponse(double response, double* m, double* M) {
  if (response > *M) *M = response;
  if (!(response >= *m)) *m = response;
}

static inline double DOGStretchScale(double m, double M, double top) {
  if (m >= M) return 1.0;
  return (1.0 / (M - m)) * top;
}

// Truncation toward zero as the x86-64 conversion does it: NaN and values
// outside the 32-bit range give 0x80000000, whose low bytes are zero. The
// stored sample is the low byte or the low 16 bits of this.
static inline SInt32 DOGTruncToSInt32(double v) {
  if (v > -2147483649.0 && v < 2147483648.0) return (SInt32)v;
  return (SInt32)0x80000000u;
}

// Responses of the row the window of 15 sample rows is centred on, left to
// right, as the scalar passes sweep it (brightness in the first width samples).
void ReferenceRowResponses(const DOGJob* job, Ptr const slots[kDOGTaps], double* responses);

// The one-row-at-a-time scalar passes (the window of 15 slots).
SInt32 RunDOGReference(const DOGJob* job);
// The vectorised passes over strips of rows, spread over worker threads.
SInt32 RunDOGStrips(const DOGJob* job);
