// A plain per-pixel reference for the row conversions, written out step by
// step: doubles everywhere, Single() wherever a value is rounded to single
// precision when it is formed, float variables where a step is computed in
// single precision. The tests compare the in-place row code with it.
#pragma once
#include <array>
#include <cmath>

namespace colour_reference {

template <size_t N>
using Pixel = std::array<int, N>;

inline double Single(double x) { return double(float(x)); }

// Below 0 or NaN: 0; above top: top; otherwise truncated toward zero.
inline int Clamp(double v, int top) {
  // The range checks come before the cast because converting NaN or an out-of-range double to int
  // is undefined. NaN needs its own test, since both comparisons are false for it.
  if (std::isnan(v) || v < 0.0) return 0;
  if (v > top) return top;
  return int(std::trunc(v));
}

const double kThird = 0.3333333333333333;
const double kTwoThirds = 0.6666666666666666;

// What differs between the two depths, so that one set of Lab formulas serves both. neutral is the
// a and b sample of a grey.
struct LabScale {
  double neutral;
  double lightFactor;  // Lab -> RGB
  double labFactor;    // RGB -> Lab
  int top;
};
const LabScale kLab8 = {128.0, 0.21190331370015586, 3.032, 255};
const LabScale kLab16 = {16384.0, 0.054410153680922994, 8.0002901, 32768};

// The 0.05 keeps the logarithm finite at L 0. At 8 bits (200, 128, 0) gives y about 187, a 0 and b
// -153.6: red and green truncate to 136, and blue, near 290, clamps to 255.
inline Pixel<3> LabToRGB(const Pixel<3>& lab, const LabScale& s) {
  double y = Single((std::exp(1.28 * std::log(lab[0] + 0.05)) - 0.216113355) * s.lightFactor);
  double a = Single((lab[1] - s.neutral) * 3.0);
  double b = Single((lab[2] - s.neutral) * 1.2);
  double r = Single(((a * 0.5 + y) + b * kThird) + 0.5);
  double g = Single(((a * -0.5 + y) + b * kThird) + 0.5);
  double bl = Single((y + b * -kTwoThirds) + 0.5);
  return {Clamp(r, s.top), Clamp(g, s.top), Clamp(bl, s.top)};
}

// The lightness before truncation, for checking its stated range.
inline double RGBToLabLightness(const Pixel<3>& rgb, const LabScale& s) {
  double sum = Single(double(rgb[0]) + rgb[1]);
  double sumAll = double(float(sum) + float(rgb[2]));
  // The added 1 lifts black off zero: its mean of 0.333 ends as a lightness of about 1.13 at 8
  // bits and 2.99 at 16.
  double mean = Single((sumAll + 1.0) * kThird);
  return Single((std::exp(0.8 * std::log(mean + 0.05)) - 0.09102821) * s.labFactor);
}

inline Pixel<3> RGBToLab(const Pixel<3>& rgb, const LabScale& s) {
  double sum = Single(double(rgb[0]) + rgb[1]);
  double diff = Single(double(rgb[0]) - rgb[1]);
  double a = Single(diff * 0.33333 + s.neutral);
  double b = Single((sum * 0.5 - rgb[2]) * 0.83333 + s.neutral);
  double light = RGBToLabLightness(rgb, s);
  // Lightness is truncated but not clamped, unlike a and b; 8-bit white reaches about 255.3 and
  // becomes 255.
  return {int(std::trunc(light)), Clamp(a, s.top), Clamp(b, s.top)};
}

inline Pixel<3> CMYK8ToRGB(const Pixel<4>& cmyk) {
  const double perSample = 0.00392156862745098;
  double ink[3];
  // A high 8-bit sample means little ink: 255 gives 0, and 0 gives 1.
  for (int i = 0; i < 3; ++i) ink[i] = Single((255 - cmyk[i]) * perSample);
  double k = Single((255 - cmyk[3]) * perSample + 0.0001);
  double w = Single(1 - k);
  double dark[3];
  for (int i = 0; i < 3; ++i) {
    double p = Single(ink[i] * w + k);
    dark[i] = p >= 1 ? 255.0 : Single(p * 255);
  }
  // Blank paper (four samples of 255) gives about 293.2, 254.97 and 216.7 here, with mean 254.97,
  // so the result is (255, 254, 224).
  double r1 = Single((255 - dark[0]) * 1.15);
  double g1 = Single(255 - dark[1]);
  double b1 = Single((255 - dark[2]) * 0.85);
  // The grouping matters: each single-precision addition rounds, so adding blue earlier could
  // change the last bit.
  float meanF = (float(g1) + float(r1));
  meanF = meanF + float(b1);
  meanF = meanF * 0.33333334f;
  double mean = meanF;
  return {Clamp(Single(r1 * 0.8 + mean * 0.2), 255), Clamp(Single(g1 * 0.6 + mean * 0.4), 255),
          Clamp(Single(b1 * 0.8 + mean * 0.2), 255)};
}

inline Pixel<3> CMYK16ToRGB(const Pixel<4>& cmyk) {
  const float scale = 1.0f / 32768.0f;
  // At 16 bits 0 means no ink, the reverse of 8 bits. The 0.001 darkens even blank paper by 32.8,
  // leaving 32735.
  float k = float(cmyk[3] * (1.0 / 32768.0) + 0.001);
  float w = 1.0f - k;
  Pixel<3> out;
  for (int i = 0; i < 3; ++i) {
    float ink = float(cmyk[i]) * scale;
    float inkTimesWhite = ink * w;
    float p = inkTimesWhite + k;
    float dark = p >= 1.0f ? 32768.0f : p * 32768.0f;
    float rest = 32768.0f - dark;
    out[i] = Clamp(rest, 32768);
  }
  return out;
}

inline Pixel<4> RGB8ToCMYK(const Pixel<3>& rgb) {
  const float perSample = float(1.0 / 255.0);
  float ink[3];
  for (int i = 0; i < 3; ++i) ink[i] = float(255 - rgb[i]) * perSample;
  float k0 = ink[0];
  if (ink[1] < k0) k0 = ink[1];
  if (ink[2] < k0) k0 = ink[2];
  // The factor holds k to about 0.93 even for black, so 1 - k stays above zero for the division.
  float k = float(double(k0) * (40.0 / 43.0) + 0.0001);
  float oneMinusK = 1.0f - k;
  float inv = 1.0f / oneMinusK;
  float out[3];
  for (int i = 0; i < 3; ++i) {
    float t = (ink[i] - k) * inv;
    // Turns ink back into a sample where 255 means none.
    out[i] = (1.0f - t) * 255.0f;
  }
  double cyan = Single(double(out[0]) * (10.0 / 11.0));
  float kOut = oneMinusK * 255.0f;
  return {Clamp(cyan, 255), Clamp(out[1], 255), Clamp(out[2], 255), Clamp(kOut, 255)};
}

inline Pixel<4> RGB16ToCMYK(const Pixel<3>& rgb) {
  const float scale = 1.0f / 32768.0f;
  float ink[3];
  for (int i = 0; i < 3; ++i) ink[i] = float(32768 - rgb[i]) * scale;
  float k0 = ink[0];
  if (ink[1] < k0) k0 = ink[1];
  if (ink[2] < k0) k0 = ink[2];
  float k = float(double(k0) + 0.001);
  // Black makes k 1.001, so ink - k and 1 - k are both negative and t still comes out near 1.
  float inv = 1.0f / (1.0f - k);
  Pixel<4> result;
  for (int i = 0; i < 3; ++i) {
    float t = (ink[i] - k) * inv;
    // For a grey of 16384 each ink lies 0.001 below k, so t is negative and clamps to 0, leaving
    // only black, 16416.
    result[i] = Clamp(t * 32768.0f, 32768);
  }
  result[3] = Clamp(k * 32768.0f, 32768);
  return result;
}

}  // namespace colour_reference
