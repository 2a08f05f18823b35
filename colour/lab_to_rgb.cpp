// Lab rows to RGB, in place. Lab here is a lightness on a power curve plus two
// colour-difference axes offset to a neutral value; not colorimetric.
//
// Every value below is rounded to single precision when it is formed and the
// arithmetic between them is double; the results must match bit for bit.
#include "colour/colour_convert.h"
#include "colour/colour_clamp.h"

#include <cmath>

namespace {

struct RGBFloat {
  float r, g, b;
};

// neutral: the a/b value with no colour; yFactor scales the lightness curve
// to the depth's top sample.
RGBFloat LabToRGB(double L, double a, double b, double neutral, double yFactor) {
  float y = float((std::exp(1.28 * std::log(L + 0.05)) - 0.216113355) * yFactor);
  float aa = float((a - neutral) * 3.0);
  float bb = float((b - neutral) * 1.2);
  RGBFloat out;
  out.r = float(double(aa) * 0.5 + double(y) + double(bb) * kOneThird + 0.5);
  out.g = float(double(aa) * -0.5 + double(y) + double(bb) * kOneThird + 0.5);
  out.b = float(double(y) + double(bb) * -kTwoThirds + 0.5);
  return out;
}

}  // namespace

void _ConvertLAB8toRGB24(UInt8* row, SInt32 count) {
  for (SInt32 i = 0; i < count; ++i) {
    UInt8* p = row + 3 * size_t(i);
    RGBFloat c = LabToRGB(p[0], p[1], p[2], 128.0, 0.21190331370015586);
    p[0] = UInt8(ClampSample(c.r, 255));
    p[1] = UInt8(ClampSample(c.g, 255));
    p[2] = UInt8(ClampSample(c.b, 255));
  }
}

void _ConvertLAB16toRGB48(UInt16* row, SInt32 count) {
  for (SInt32 i = 0; i < count; ++i) {
    UInt16* p = row + 3 * size_t(i);
    RGBFloat c = LabToRGB(p[0], p[1], p[2], 16384.0, 0.054410153680922994);
    p[0] = UInt16(ClampSample(c.r, kHost16BitTop));
    p[1] = UInt16(ClampSample(c.g, kHost16BitTop));
    p[2] = UInt16(ClampSample(c.b, kHost16BitTop));
  }
}
