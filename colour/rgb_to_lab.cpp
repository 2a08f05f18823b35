// RGB rows to Lab, in place: the inverse approximation of lab_to_rgb.cpp
// (a round trip does not in general give back the same samples).
//
// Every value below is rounded to single precision when it is formed and the
// arithmetic between them is double, except the one sum noted.
#include "colour/colour_convert.h"
#include "colour/colour_clamp.h"

#include <cmath>

namespace {

struct LabFloat {
  float L, a, b;
};

// neutral: the a/b value with no colour; lFactor scales the lightness curve
// to the depth's top sample.
LabFloat RGBToLab(float r, float g, float b, double neutral, double lFactor) {
  float sum = r + g;
  float difference = r - g;
  LabFloat out;
  out.a = float(double(difference) * 0.33333 + neutral);
  out.b = float((double(sum) * 0.5 - double(b)) * 0.83333 + neutral);
  float total = sum + b;  // single precision
  float mean = float((double(total) + 1.0) * kOneThird);
  out.L = float((std::exp(0.8 * std::log(double(mean) + 0.05)) - 0.09102821) * lFactor);
  return out;
}

}  // namespace

// L is stored truncated without clamping: for every input it lies between 1
// and 255 (8 bits) or 2 and 32768 (16 bits).
void _ConvertRGB24toLAB8(UInt8* row, SInt32 count) {
  for (SInt32 i = 0; i < count; ++i) {
    UInt8* p = row + 3 * size_t(i);
    LabFloat c = RGBToLab(p[0], p[1], p[2], 128.0, 3.032);
    p[0] = UInt8(SInt32(c.L));
    p[1] = UInt8(ClampSample(c.a, 255));
    p[2] = UInt8(ClampSample(c.b, 255));
  }
}

void _ConvertRGB48toLAB16(UInt16* row, SInt32 count) {
  for (SInt32 i = 0; i < count; ++i) {
    UInt16* p = row + 3 * size_t(i);
    LabFloat c = RGBToLab(p[0], p[1], p[2], 16384.0, 8.0002901);
    p[0] = UInt16(SInt32(c.L));
    p[1] = UInt16(ClampSample(c.a, kHost16BitTop));
    p[2] = UInt16(ClampSample(c.b, kHost16BitTop));
  }
}
