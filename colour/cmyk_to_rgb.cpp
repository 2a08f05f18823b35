// CMYK rows to RGB, packed in place from the start of the buffer. At 8 bits a
// sample of 255 is no ink; at 16 bits 0 is no ink. The 8-bit conversion adds a
// fixed ink correction, the 16-bit one none.
#include "colour/colour_convert.h"
#include "colour/colour_clamp.h"

namespace {

// Exactly 1/255 in double; the 8-bit ink fractions are formed with it.
constexpr double kInkPerSample8 = 0.00392156862745098;
constexpr float kInkPerSample16 = 0x1p-15f;

// 8 bits: the darkness of one ink under black, 0..255, rounded to single
// precision as it is formed (the sums themselves are double).
float InkDarkness8(float ink, float white, float black) {
  float p = float(double(ink) * double(white) + double(black));
  return p >= 1.0f ? 255.0f : float(double(p) * 255.0);
}

// 16 bits: the same, all in single precision, 0..32768.
float InkDarkness16(float ink, float white, float black) {
  float p = ink * white + black;
  return p >= 1.0f ? kTop16 : p * kTop16;
}

}  // namespace

// Forward pass: output pixel i (bytes 3i..3i+2) never lies after input pixel
// i, and each pixel is read whole before it is written.
void _ConvertCMYK8toRGB24(UInt8* row, SInt32 count) {
  for (SInt32 i = 0; i < count; ++i) {
    const UInt8* in = row + 4 * size_t(i);
    float c = float((255 - in[0]) * kInkPerSample8);
    float m = float((255 - in[1]) * kInkPerSample8);
    float y = float((255 - in[2]) * kInkPerSample8);
    float black = float((255 - in[3]) * kInkPerSample8 + 0.0001);
    float white = float(1.0 - double(black));

    float darkC = InkDarkness8(c, white, black);
    float darkM = InkDarkness8(m, white, black);
    float darkY = InkDarkness8(y, white, black);
    float r1 = float((255.0 - double(darkC)) * 1.15);
    float g1 = float(255.0 - double(darkM));
    float b1 = float((255.0 - double(darkY)) * 0.85);
    float mean = ((g1 + r1) + b1) * 0.33333334f;  // single precision throughout

    float r = float(double(r1) * 0.8 + double(mean) * 0.2);
    float g = float(double(g1) * 0.6 + double(mean) * 0.4);
    float b = float(double(b1) * 0.8 + double(mean) * 0.2);
    UInt8* out = row + 3 * size_t(i);
    out[0] = UInt8(ClampSample(r, 255));
    out[1] = UInt8(ClampSample(g, 255));
    out[2] = UInt8(ClampSample(b, 255));
  }
}

void _ConvertCMYK16toRGB48(UInt16* row, SInt32 count) {
  for (SInt32 i = 0; i < count; ++i) {
    const UInt16* in = row + 4 * size_t(i);
    float c = float(in[0]) * kInkPerSample16;
    float m = float(in[1]) * kInkPerSample16;
    float y = float(in[2]) * kInkPerSample16;
    float black = float(double(in[3]) * 0x1p-15 + 0.001);
    float white = 1.0f - black;

    float r = kTop16 - InkDarkness16(c, white, black);
    float g = kTop16 - InkDarkness16(m, white, black);
    float b = kTop16 - InkDarkness16(y, white, black);
    UInt16* out = row + 3 * size_t(i);
    out[0] = UInt16(ClampSample(r, kHost16BitTop));
    out[1] = UInt16(ClampSample(g, kHost16BitTop));
    out[2] = UInt16(ClampSample(b, kHost16BitTop));
  }
}
