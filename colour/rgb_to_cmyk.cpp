// RGB rows to CMYK, spread in place to four samples per pixel: the buffer
// holds 4 x count samples, the input is its first 3 x count. At 8 bits 255 is
// no ink; at 16 bits 0 is no ink.
//
// Single precision throughout, except the steps marked "double".
#include "colour/colour_convert.h"
#include "colour/colour_clamp.h"

#include <algorithm>

namespace {

// The single-precision value nearest 1/255.
constexpr float kInkPerSample8 = 0.003921568859368563f;
constexpr float kInkPerSample16 = 0x1p-15f;
// Black generation keeps 40/43 of the common ink; cyan is lightened by 10/11.
constexpr double kBlackShare = 0.9302325581395349;
constexpr double kCyanCorrection = 0.9090909090909091;

}  // namespace

// Backward pass: output pixel i (samples 4i..4i+3) never covers the input of
// an earlier pixel, and each pixel is read whole before it is written.
void _ConvertRGB24toCMYK8(UInt8* row, SInt32 count) {
  if (count <= 0) return;  // count - 1 must not wrap
  for (SInt32 i = count - 1; i >= 0; --i) {
    const UInt8* in = row + 3 * size_t(i);
    float cr = float(255 - in[0]) * kInkPerSample8;
    float cg = float(255 - in[1]) * kInkPerSample8;
    float cb = float(255 - in[2]) * kInkPerSample8;
    float common = std::min(std::min(cg, cr), cb);
    float black = float(double(common) * kBlackShare + 0.0001);  // double
    float inv = 1.0f / (1.0f - black);

    float c = float(double((1.0f - (cr - black) * inv) * 255.0f) * kCyanCorrection);  // last product double
    float m = (1.0f - (cg - black) * inv) * 255.0f;
    float y = (1.0f - (cb - black) * inv) * 255.0f;
    float k = (1.0f - black) * 255.0f;
    UInt8* out = row + 4 * size_t(i);
    out[0] = UInt8(ClampSample(c, 255));
    out[1] = UInt8(ClampSample(m, 255));
    out[2] = UInt8(ClampSample(y, 255));
    out[3] = UInt8(ClampSample(k, 255));
  }
}

void _ConvertRGB48toCMYK16(UInt16* row, SInt32 count) {
  if (count <= 0) return;
  for (SInt32 i = count - 1; i >= 0; --i) {
    const UInt16* in = row + 3 * size_t(i);
    float cr = float(kHost16BitTop - in[0]) * kInkPerSample16;
    float cg = float(kHost16BitTop - in[1]) * kInkPerSample16;
    float cb = float(kHost16BitTop - in[2]) * kInkPerSample16;
    float black = float(double(std::min(std::min(cg, cr), cb)) + 0.001);  // double
    float inv = 1.0f / (1.0f - black);

    UInt16* out = row + 4 * size_t(i);
    out[0] = UInt16(ClampSample((cr - black) * inv * kTop16, kHost16BitTop));
    out[1] = UInt16(ClampSample((cg - black) * inv * kTop16, kHost16BitTop));
    out[2] = UInt16(ClampSample((cb - black) * inv * kTop16, kHost16BitTop));
    out[3] = UInt16(ClampSample(black * kTop16, kHost16BitTop));
  }
}
