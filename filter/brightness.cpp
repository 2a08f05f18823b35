// Brightness of colour rows and the rebuilding of colours around a filtered
// brightness, in integer arithmetic where every division truncates.
#include "filter/dog_internal.h"

// In place: pixel x's samples start at 3x >= x, so sample x is written only
// after every pixel that reads it.
void CompressLine(UInt8* row, SInt32 width) {
  for (SInt32 x = 0; x < width; x++) {
    const UInt8* p = row + 3 * x;
    row[x] = (UInt8)((p[0] + p[1] + p[2] + 1) / 3);
  }
}

void CompressLine16_48(UInt16* row, SInt32 width) {
  for (SInt32 x = 0; x < width; x++) {
    const UInt16* p = row + 3 * x;
    row[x] = (UInt16)(((SInt32)p[0] + p[1] + p[2] + 1) / 3);
  }
}

void BrightnessToFloat8(const UInt8* row, SInt32 samplesPerPixel, SInt32 width, float* out) {
  if (samplesPerPixel == 3) {
    for (SInt32 x = 0; x < width; x++) {
      const UInt8* p = row + 3 * x;
      out[x] = (float)((p[0] + p[1] + p[2] + 1) / 3);
    }
  } else {
    for (SInt32 x = 0; x < width; x++) out[x] = (float)row[x];
  }
}

void BrightnessToFloat16(const UInt16* row, SInt32 samplesPerPixel, SInt32 width, float* out) {
  if (samplesPerPixel == 3) {
    for (SInt32 x = 0; x < width; x++) {
      const UInt16* p = row + 3 * x;
      out[x] = (float)(((SInt32)p[0] + p[1] + p[2] + 1) / 3);
    }
  } else {
    for (SInt32 x = 0; x < width; x++) out[x] = (float)row[x];
  }
}

static inline SInt32 Clamp(SInt32 v, SInt32 top) { return v < 0 ? 0 : (v > top ? top : v); }

// With D = (R + G) / 2 - B, H = (R - G) / 2 and E = D / 3 held fixed, the
// pixel is rebuilt around brightness Y; this inverts (R + G + B) / 3.
static inline void RebuildPixel(SInt32 r, SInt32 g, SInt32 b, SInt32 y, SInt32 top, SInt32 result[3]) {
  SInt32 d = (r + g) / 2 - b;
  SInt32 h = (r - g) / 2;
  SInt32 e = d / 3;
  result[0] = Clamp(y + h + e, top);
  result[1] = Clamp(y - h + e, top);
  result[2] = Clamp(y - (2 * d) / 3, top);
}

void RebuildColours8(const UInt8* colour, const UInt8* brightness, SInt32 width, UInt8* out) {
  for (SInt32 x = 0; x < width; x++) {
    SInt32 rebuilt[3];
    RebuildPixel(colour[3 * x], colour[3 * x + 1], colour[3 * x + 2], brightness[x], 255, rebuilt);
    out[3 * x] = (UInt8)rebuilt[0];
    out[3 * x + 1] = (UInt8)rebuilt[1];
    out[3 * x + 2] = (UInt8)rebuilt[2];
  }
}

void RebuildColours16(const UInt16* colour, const UInt16* brightness, SInt32 width, SInt32 top, UInt16* out) {
  for (SInt32 x = 0; x < width; x++) {
    SInt32 rebuilt[3];
    RebuildPixel(colour[3 * x], colour[3 * x + 1], colour[3 * x + 2], brightness[x], top, rebuilt);
    out[3 * x] = (UInt16)rebuilt[0];
    out[3 * x + 1] = (UInt16)rebuilt[1];
    out[3 * x + 2] = (UInt16)rebuilt[2];
  }
}
