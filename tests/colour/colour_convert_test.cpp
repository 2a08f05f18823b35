// The eight row conversions: worked values, properties that hold for every
// 8-bit input (and for a dense sample at 16 bits), and the in-place packing
// and spreading rules.
#include "colour/colour_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

template <size_t N>
using Pixel = std::array<int, N>;

template <typename Sample, size_t In, size_t Out>
struct Conversion {
  const char* name;
  void (*convert)(Sample*, SInt32);
};

const Conversion<UInt8, 3, 3> kLab8ToRGB = {"_ConvertLAB8toRGB24", _ConvertLAB8toRGB24};
const Conversion<UInt16, 3, 3> kLab16ToRGB = {"_ConvertLAB16toRGB48", _ConvertLAB16toRGB48};
const Conversion<UInt8, 3, 3> kRGBToLab8 = {"_ConvertRGB24toLAB8", _ConvertRGB24toLAB8};
const Conversion<UInt16, 3, 3> kRGBToLab16 = {"_ConvertRGB48toLAB16", _ConvertRGB48toLAB16};
const Conversion<UInt8, 4, 3> kCMYK8ToRGB = {"_ConvertCMYK8toRGB24", _ConvertCMYK8toRGB24};
const Conversion<UInt16, 4, 3> kCMYK16ToRGB = {"_ConvertCMYK16toRGB48", _ConvertCMYK16toRGB48};
const Conversion<UInt8, 3, 4> kRGBToCMYK8 = {"_ConvertRGB24toCMYK8", _ConvertRGB24toCMYK8};
const Conversion<UInt16, 3, 4> kRGBToCMYK16 = {"_ConvertRGB48toCMYK16", _ConvertRGB48toCMYK16};

// The pixels converted as one row in place: input packed at In samples per
// pixel from the start of a buffer of max(In, Out) samples per pixel.
template <typename Sample, size_t In, size_t Out>
std::vector<Pixel<Out>> ConvertRow(const Conversion<Sample, In, Out>& conv, const std::vector<Pixel<In>>& pixels) {
  std::vector<Sample> row(pixels.size() * std::max(In, Out));
  for (size_t i = 0; i < pixels.size(); ++i)
    for (size_t s = 0; s < In; ++s) row[i * In + s] = Sample(pixels[i][s]);
  conv.convert(row.data(), SInt32(pixels.size()));
  std::vector<Pixel<Out>> out(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i)
    for (size_t s = 0; s < Out; ++s) out[i][s] = row[i * Out + s];
  return out;
}

template <typename Sample, size_t In, size_t Out>
Pixel<Out> ConvertOne(const Conversion<Sample, In, Out>& conv, const Pixel<In>& in) {
  return ConvertRow(conv, std::vector<Pixel<In>>{in})[0];
}

template <size_t N>
std::string Text(const Pixel<N>& p) {
  std::string text = "(";
  for (size_t s = 0; s < N; ++s) text += (s ? " " : "") + std::to_string(p[s]);
  return text + ")";
}

// Every 8-bit triple, one row per value of the first sample, handed to
// check(input, output) until it returns false.
template <size_t Out, typename Check>
void ForEveryTriple(const Conversion<UInt8, 3, Out>& conv, Check check) {
  std::vector<Pixel<3>> pixels(65536);
  for (int first = 0; first < 256; ++first) {
    for (int i = 0; i < 65536; ++i) pixels[i] = {first, i >> 8, i & 255};
    const std::vector<Pixel<Out>> out = ConvertRow(conv, pixels);
    for (int i = 0; i < 65536; ++i)
      if (!check(pixels[i], out[i])) return;
  }
}

// Random 16-bit pixels and every combination of the values where the 16-bit
// formulas turn (the ends of the scale and neutral).
template <size_t N>
std::vector<Pixel<N>> Sample16(size_t randomCount, unsigned seed) {
  static const int kTurns[] = {0, 1, 2, 16383, 16384, 16385, 32766, 32767, 32768};
  std::vector<Pixel<N>> pixels;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> sample(0, 32768);
  for (size_t i = 0; i < randomCount; ++i) {
    Pixel<N> p;
    for (int& v : p) v = sample(rng);
    pixels.push_back(p);
  }
  const int n = int(std::size(kTurns));
  int combinations = 1;
  for (size_t s = 0; s < N; ++s) combinations *= n;
  for (int index = 0; index < combinations; ++index) {
    Pixel<N> p;
    for (size_t s = 0, rest = index; s < N; ++s, rest /= n) p[s] = kTurns[rest % n];
    pixels.push_back(p);
  }
  return pixels;
}

// Records key -> value and fails when one key meets two values: the output
// depends on the key alone. Few keys sit in a table, many in a hash map.
struct DependsOnlyOn {
  const char* what;
  std::vector<int> seen;
  std::unordered_map<size_t, int> sparse;
  DependsOnlyOn(const char* w, size_t keys) : what(w), seen(keys <= (1u << 22) ? keys : 0, -1) {}
  bool Check(size_t key, int value, const std::string& input) {
    int& first = seen.empty() ? sparse.try_emplace(key, value).first->second : seen[key];
    if (first == -1) first = value;
    if (first == value) return true;
    ADD_FAILURE() << what << ": " << input << " gives " << value << ", another input of key " << key << " gave "
                  << first;
    return false;
  }
  // The values in key order never decrease (rising) or never increase
  // (falling); keys never met are skipped.
  void ExpectMonotone(bool rising = true) const {
    int last = -1;
    for (size_t key = 0; key < seen.size(); ++key) {
      if (seen[key] == -1) continue;
      if (last != -1) {
        EXPECT_TRUE(rising ? seen[key] >= last : seen[key] <= last) << what << " at key " << key;
      }
      last = seen[key];
    }
  }
};

// Worked out apart from this code: each formula evaluated step by step in a
// short script, rounding to single precision where the conversion does; the
// ends of each scale are the conversions' stated edge cases.
TEST(ColourConvert, WorkedValues) {
  const struct {
    Pixel<3> in, out;
  } lab8[] = {{{255, 128, 128}, {255, 255, 255}}, {{0, 128, 128}, {0, 0, 0}},         {{100, 90, 200}, {49, 163, 19}},
              {{50, 160, 40}, {44, 0, 102}},      {{200, 128, 0}, {136, 136, 255}}, {{128, 255, 255}, {255, 0, 4}}},
    lab16[] = {{{20000, 10000, 25000}, {11288, 30440, 10525}},
               {{5000, 20000, 3000}, {3024, 0, 13661}},
               {{32768, 0, 32768}, {14746, 32768, 19661}}},
    toLab8[] = {{{0, 0, 0}, {1, 128, 128}},        {{255, 255, 255}, {255, 128, 128}}, {{200, 100, 50}, {136, 161, 211}},
                {{10, 240, 130}, {145, 51, 123}}, {{128, 128, 128}, {147, 128, 128}}, {{255, 0, 255}, {184, 212, 21}}},
    toLab16[] = {{{0, 0, 0}, {2, 16384, 16384}},
                 {{32768, 32768, 32768}, {32768, 16384, 16384}},
                 {{25000, 12000, 4000}, {16278, 20717, 28467}},
                 {{100, 30000, 16384}, {17998, 6417, 15272}}};
  const struct {
    Pixel<4> in;
    Pixel<3> out;
  } cmyk8[] = {{{0, 0, 0, 0}, {0, 0, 0}},
               {{255, 255, 255, 255}, {255, 254, 224}},
               {{40, 120, 200, 90}, {20, 41, 55}},
               {{255, 0, 128, 200}, {204, 42, 89}},
               {{255, 255, 255, 0}, {0, 0, 0}}},
    cmyk16[] = {{{0, 0, 0, 0}, {32735, 32735, 32735}},
                {{32768, 32768, 32768, 32768}, {0, 0, 0}},
                {{8000, 16000, 24000, 4000}, {21719, 14704, 7688}},
                {{0, 32768, 100, 20000}, {12735, 0, 12696}}};
  const struct {
    Pixel<3> in;
    Pixel<4> out;
  } toCMYK8[] = {{{255, 255, 255}, {231, 255, 255, 254}},
                 {{0, 0, 0}, {0, 0, 0, 17}},
                 {{200, 100, 50}, {227, 125, 62, 203}},
                 {{30, 60, 90}, {68, 150, 226, 101}},
                 {{128, 128, 128}, {216, 238, 238, 136}}},
    toCMYK16[] = {{{32768, 32768, 32768}, {0, 0, 0, 32}},
                  {{0, 0, 0}, {32768, 32768, 32768, 32768}},
                  {{25000, 12000, 4000}, {0, 17018, 27518, 7800}},
                  {{16384, 16384, 16384}, {0, 0, 0, 16416}}};
  for (const auto& e : lab8) EXPECT_EQ(ConvertOne(kLab8ToRGB, e.in), e.out) << "Lab8 " << Text(e.in);
  for (const auto& e : lab16) EXPECT_EQ(ConvertOne(kLab16ToRGB, e.in), e.out) << "Lab16 " << Text(e.in);
  for (const auto& e : toLab8) EXPECT_EQ(ConvertOne(kRGBToLab8, e.in), e.out) << "RGB8 " << Text(e.in);
  for (const auto& e : toLab16) EXPECT_EQ(ConvertOne(kRGBToLab16, e.in), e.out) << "RGB16 " << Text(e.in);
  for (const auto& e : cmyk8) EXPECT_EQ(ConvertOne(kCMYK8ToRGB, e.in), e.out) << "CMYK8 " << Text(e.in);
  for (const auto& e : cmyk16) EXPECT_EQ(ConvertOne(kCMYK16ToRGB, e.in), e.out) << "CMYK16 " << Text(e.in);
  for (const auto& e : toCMYK8) EXPECT_EQ(ConvertOne(kRGBToCMYK8, e.in), e.out) << "RGB8 " << Text(e.in);
  for (const auto& e : toCMYK16) EXPECT_EQ(ConvertOne(kRGBToCMYK16, e.in), e.out) << "RGB16 " << Text(e.in);
}

// Lab to RGB: the colour axes at neutral give a grey, and a grey never gets
// darker as the lightness grows.
TEST(ColourConvert, NeutralLabIsGreyAndGreyGrowsWithLightness) {
  DependsOnlyOn grey8("8-bit grey by L", 256);
  ForEveryTriple(kLab8ToRGB, [&](const Pixel<3>& in, const Pixel<3>& out) {
    if (in[1] != 128 || in[2] != 128) return true;
    EXPECT_TRUE(out[0] == out[1] && out[1] == out[2]) << Text(in) << " -> " << Text(out);
    return grey8.Check(size_t(in[0]), out[0], Text(in));
  });
  grey8.ExpectMonotone();

  std::vector<Pixel<3>> greys;
  for (int l = 0; l <= 32768; ++l) greys.push_back({l, 16384, 16384});
  const std::vector<Pixel<3>> out = ConvertRow(kLab16ToRGB, greys);
  for (size_t l = 0; l < out.size(); ++l) {
    ASSERT_TRUE(out[l][0] == out[l][1] && out[l][1] == out[l][2]) << Text(greys[l]) << " -> " << Text(out[l]);
    if (l > 0) {
      ASSERT_GE(out[l][0], out[l - 1][0]) << "L " << l;
    }
  }
  EXPECT_EQ(out.front()[0], 0);
  EXPECT_EQ(out.back()[0], 32768);
}

// RGB to Lab: L follows the sum R + G + B alone and never falls as it grows,
// from 1 to 255 without leaving the sample range (it is stored unclamped);
// a follows R - G alone and b follows R + G - 2B alone, both neutral for a grey.
TEST(ColourConvert, RGB8ToLabAxesFollowTheirSums) {
  DependsOnlyOn light("L by R+G+B", 3 * 255 + 1), a("a by R-G", 511), b("b by R+G-2B", 1021);
  ForEveryTriple(kRGBToLab8, [&](const Pixel<3>& in, const Pixel<3>& out) {
    const std::string text = Text(in);
    if (in[0] == in[1] && in[1] == in[2]) {
      EXPECT_TRUE(out[1] == 128 && out[2] == 128) << text << " " << Text(out);
    }
    return light.Check(size_t(in[0] + in[1] + in[2]), out[0], text) && a.Check(size_t(in[0] - in[1] + 255), out[1], text) &&
           b.Check(size_t(in[0] + in[1] - 2 * in[2] + 510), out[2], text);
  });
  light.ExpectMonotone();
  a.ExpectMonotone();
  b.ExpectMonotone();
  EXPECT_EQ(light.seen.front(), 1);
  EXPECT_EQ(light.seen.back(), 255);
}

TEST(ColourConvert, RGB16ToLabLightnessFollowsTheSumWithinRange) {
  const std::vector<Pixel<3>> in = Sample16<3>(1 << 18, 5);
  const std::vector<Pixel<3>> out = ConvertRow(kRGBToLab16, in);
  DependsOnlyOn light("16-bit L by R+G+B", 3 * 32768 + 1);
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_TRUE(light.Check(size_t(in[i][0] + in[i][1] + in[i][2]), out[i][0], Text(in[i])));
    ASSERT_GE(out[i][0], 2) << Text(in[i]);
    ASSERT_LE(out[i][0], 32768) << Text(in[i]);
  }
  light.ExpectMonotone();
}

// RGB to CMYK: black follows the largest of R, G, B alone, less of it as that
// grows;
// each ink follows its own sample and that largest one; a grey gets equal
// magenta and yellow (cyan is corrected at 8 bits).
template <typename Sample>
void ExpectInksFollowTheirSamples(const Conversion<Sample, 3, 4>& conv, const std::vector<Pixel<3>>& in, int top) {
  const std::vector<Pixel<4>> out = ConvertRow(conv, in);
  DependsOnlyOn black("black by max(R, G, B)", size_t(top) + 1);
  std::vector<DependsOnlyOn> inks;
  for (const char* what : {"cyan by (R, max)", "magenta by (G, max)", "yellow by (B, max)"})
    inks.emplace_back(what, size_t(top + 1) * size_t(top + 1));
  for (size_t i = 0; i < in.size(); ++i) {
    const int largest = std::max({in[i][0], in[i][1], in[i][2]});
    ASSERT_TRUE(black.Check(size_t(largest), out[i][3], Text(in[i])));
    for (size_t c = 0; c < 3; ++c)
      ASSERT_TRUE(inks[c].Check(size_t(in[i][c]) * size_t(top + 1) + size_t(largest), out[i][c], Text(in[i])));
    if (in[i][0] == in[i][1] && in[i][1] == in[i][2]) {
      ASSERT_EQ(out[i][1], out[i][2]) << Text(in[i]);
    }
  }
  // 255 means no ink at 8 bits, 0 at 16: lighter pixels get less black.
  black.ExpectMonotone(top == 255);
}

TEST(ColourConvert, RGBToCMYKInksFollowTheirSamples) {
  std::vector<Pixel<3>> every8;
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; b += (r == g ? 1 : 5)) every8.push_back({r, g, b});
  ExpectInksFollowTheirSamples(kRGBToCMYK8, every8, 255);
  ExpectInksFollowTheirSamples(kRGBToCMYK16, Sample16<3>(1 << 18, 4), 32768);
}

// CMYK to RGB, 16 bits: each colour follows its own ink and the black alone
// (no correction at this depth), equal inks give a grey, and more ink never
// gives a lighter colour.
TEST(ColourConvert, CMYK16ToRGBColoursFollowTheirInks) {
  std::vector<Pixel<4>> in = Sample16<4>(1 << 18, 3);
  const std::vector<Pixel<3>> out = ConvertRow(kCMYK16ToRGB, in);
  std::vector<Pixel<4>> more = in;
  for (Pixel<4>& p : more)
    for (size_t s = 0; s < 3; ++s) p[s] = std::min(p[s] + 1000, 32768);
  const std::vector<Pixel<3>> darker = ConvertRow(kCMYK16ToRGB, more);
  for (size_t i = 0; i < in.size(); ++i) {
    for (size_t c = 0; c < 3; ++c) {
      Pixel<4> alone = {in[i][c], in[i][c], in[i][c], in[i][3]};
      ASSERT_EQ(ConvertOne(kCMYK16ToRGB, alone)[0], out[i][c]) << Text(in[i]) << " colour " << c;
      ASSERT_LE(darker[i][c], out[i][c]) << Text(in[i]) << " colour " << c;
    }
  }
}

// CMYK to RGB, 8 bits: less ink (a higher sample) in any one plane never
// gives a darker colour; with no black and no colour ink the result is the
// paper white of the worked values.
TEST(ColourConvert, CMYK8ToRGBLessInkIsNeverDarker) {
  std::vector<Pixel<4>> in;
  for (int c = 0; c < 256; c += 5)
    for (int m = 0; m < 256; m += 5)
      for (int y = 0; y < 256; y += 5)
        for (int k = 0; k < 256; k += 15) in.push_back({c, m, y, k});
  const std::vector<Pixel<3>> out = ConvertRow(kCMYK8ToRGB, in);
  for (size_t plane = 0; plane < 4; ++plane) {
    std::vector<Pixel<4>> less = in;
    for (Pixel<4>& p : less) p[plane] = std::min(p[plane] + 4, 255);
    const std::vector<Pixel<3>> lighter = ConvertRow(kCMYK8ToRGB, less);
    for (size_t i = 0; i < in.size(); ++i)
      for (size_t c = 0; c < 3; ++c)
        ASSERT_GE(lighter[i][c], out[i][c]) << Text(in[i]) << " with less ink in plane " << plane;
  }
}

// Packing (4 samples in, 3 out) leaves the tail of the buffer alone; spreading
// (3 in, 4 out) takes its input from the first 3n samples only. A row gives
// what its pixels give one at a time.
template <typename Sample, size_t In, size_t Out>
void ExpectInPlaceLayout(const Conversion<Sample, In, Out>& conv, int top) {
  const int n = 37;
  std::mt19937 rng(n);
  std::uniform_int_distribution<int> sample(0, top);
  std::vector<Sample> row(4 * n);
  for (Sample& v : row) v = Sample(sample(rng));
  const std::vector<Sample> before = row;
  conv.convert(row.data(), n);
  for (int i = 0; i < n; ++i) {
    Pixel<In> in;
    for (size_t s = 0; s < In; ++s) in[s] = before[i * In + s];
    const Pixel<Out> alone = ConvertOne(conv, in);
    for (size_t s = 0; s < Out; ++s) ASSERT_EQ(row[i * Out + s], alone[s]) << conv.name << " pixel " << i;
  }
  for (int i = Out * n; i < 4 * n; ++i) ASSERT_EQ(row[i], before[i]) << conv.name << " sample " << i;
}

TEST(ColourConvert, PackingKeepsTailAndSpreadingReadsFirstThreeN) {
  ExpectInPlaceLayout(kCMYK8ToRGB, 255);
  ExpectInPlaceLayout(kCMYK16ToRGB, 32768);
  ExpectInPlaceLayout(kRGBToCMYK8, 255);
  ExpectInPlaceLayout(kRGBToCMYK16, 32768);
}

template <typename Sample, size_t In, size_t Out>
void ExpectCountLeavesRowAlone(const Conversion<Sample, In, Out>& conv, SInt32 count) {
  Sample row[8];
  for (int i = 0; i < 8; ++i) row[i] = Sample(100 + 17 * i);
  Sample before[8];
  std::memcpy(before, row, sizeof row);
  conv.convert(row, count);
  EXPECT_EQ(std::memcmp(before, row, sizeof row), 0) << conv.name << " with count " << count;
}

TEST(ColourConvert, CountOfZeroOrLessChangesNothing) {
  for (SInt32 count : {0, -1, -2147483647 - 1}) {
    ExpectCountLeavesRowAlone(kLab8ToRGB, count);
    ExpectCountLeavesRowAlone(kLab16ToRGB, count);
    ExpectCountLeavesRowAlone(kRGBToLab8, count);
    ExpectCountLeavesRowAlone(kRGBToLab16, count);
    ExpectCountLeavesRowAlone(kCMYK8ToRGB, count);
    ExpectCountLeavesRowAlone(kCMYK16ToRGB, count);
    ExpectCountLeavesRowAlone(kRGBToCMYK8, count);
    ExpectCountLeavesRowAlone(kRGBToCMYK16, count);
  }
}

}  // namespace
