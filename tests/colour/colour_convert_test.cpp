// The eight row conversions against the step-by-step reference: every 8-bit
// input where that is cheap, dense or random samples elsewhere, plus the
// in-place packing and spreading rules.
#include "colour/colour_convert.h"
#include "colour/colour_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using colour_reference::Pixel;
namespace ref = colour_reference;

template <typename Sample, size_t In, size_t Out>
struct Conversion {
  const char* name;
  void (*convert)(Sample*, SInt32);
  Pixel<Out> (*reference)(const Pixel<In>&);
};

constexpr size_t Stride(size_t in, size_t out) { return in > out ? in : out; }

// Converts the pixels as one row in place (input packed at In samples per
// pixel from the start of a buffer of max(In, Out) samples per pixel) and
// reports every pixel whose result differs from the reference; returns the
// number of such pixels.
template <typename Sample, size_t In, size_t Out>
long CountMismatches(const Conversion<Sample, In, Out>& conv, const std::vector<Pixel<In>>& pixels) {
  std::vector<Sample> row(pixels.size() * Stride(In, Out));
  for (size_t i = 0; i < pixels.size(); ++i)
    for (size_t s = 0; s < In; ++s) row[i * In + s] = Sample(pixels[i][s]);
  conv.convert(row.data(), SInt32(pixels.size()));
  long mismatches = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    Pixel<Out> want = conv.reference(pixels[i]);
    Pixel<Out> got;
    for (size_t s = 0; s < Out; ++s) got[s] = row[i * Out + s];
    if (got != want && ++mismatches <= 5) {
      std::string in, w, g;
      for (int v : pixels[i]) in += std::to_string(v) + " ";
      for (int v : want) w += std::to_string(v) + " ";
      for (int v : got) g += std::to_string(v) + " ";
      ADD_FAILURE() << conv.name << " of ( " << in << "): want ( " << w << "), got ( " << g << ")";
    }
  }
  return mismatches;
}

Pixel<3> Lab8(const Pixel<3>& p) { return ref::LabToRGB(p, ref::kLab8); }
Pixel<3> Lab16(const Pixel<3>& p) { return ref::LabToRGB(p, ref::kLab16); }
Pixel<3> ToLab8(const Pixel<3>& p) { return ref::RGBToLab(p, ref::kLab8); }
Pixel<3> ToLab16(const Pixel<3>& p) { return ref::RGBToLab(p, ref::kLab16); }

const Conversion<UInt8, 3, 3> kLab8ToRGB = {"_ConvertLAB8toRGB24", _ConvertLAB8toRGB24, Lab8};
const Conversion<UInt16, 3, 3> kLab16ToRGB = {"_ConvertLAB16toRGB48", _ConvertLAB16toRGB48, Lab16};
const Conversion<UInt8, 3, 3> kRGBToLab8 = {"_ConvertRGB24toLAB8", _ConvertRGB24toLAB8, ToLab8};
const Conversion<UInt16, 3, 3> kRGBToLab16 = {"_ConvertRGB48toLAB16", _ConvertRGB48toLAB16, ToLab16};
const Conversion<UInt8, 4, 3> kCMYK8ToRGB = {"_ConvertCMYK8toRGB24", _ConvertCMYK8toRGB24, ref::CMYK8ToRGB};
const Conversion<UInt16, 4, 3> kCMYK16ToRGB = {"_ConvertCMYK16toRGB48", _ConvertCMYK16toRGB48, ref::CMYK16ToRGB};
const Conversion<UInt8, 3, 4> kRGBToCMYK8 = {"_ConvertRGB24toCMYK8", _ConvertRGB24toCMYK8, ref::RGB8ToCMYK};
const Conversion<UInt16, 3, 4> kRGBToCMYK16 = {"_ConvertRGB48toCMYK16", _ConvertRGB48toCMYK16, ref::RGB16ToCMYK};

// One pixel through the row code, for the worked examples.
template <typename Sample, size_t In, size_t Out>
std::vector<int> ConvertOne(const Conversion<Sample, In, Out>& conv, const std::vector<int>& in) {
  Sample row[4] = {};
  for (size_t s = 0; s < In; ++s) row[s] = Sample(in[s]);
  conv.convert(row, 1);
  return std::vector<int>(row, row + Out);
}

struct Example {
  const char* what;
  std::vector<int> (*run)(const std::vector<int>&);
  std::vector<int> in, out;
};

template <const auto& conv>
std::vector<int> ConvertWith(const std::vector<int>& in) {
  return ConvertOne(conv, in);
}

TEST(ColourConvert, WorkedExamples) {
  const Example examples[] = {
      {"8-bit RGB black to Lab", ConvertWith<kRGBToLab8>, {0, 0, 0}, {1, 128, 128}},
      {"8-bit RGB white to Lab", ConvertWith<kRGBToLab8>, {255, 255, 255}, {255, 128, 128}},
      {"8-bit Lab white to RGB", ConvertWith<kLab8ToRGB>, {255, 128, 128}, {255, 255, 255}},
      {"8-bit Lab black to RGB", ConvertWith<kLab8ToRGB>, {0, 128, 128}, {0, 0, 0}},
      {"16-bit RGB black to Lab", ConvertWith<kRGBToLab16>, {0, 0, 0}, {2, 16384, 16384}},
      {"16-bit RGB white to Lab", ConvertWith<kRGBToLab16>, {32768, 32768, 32768}, {32768, 16384, 16384}},
      {"8-bit CMYK full ink to RGB", ConvertWith<kCMYK8ToRGB>, {0, 0, 0, 0}, {0, 0, 0}},
      {"8-bit CMYK no ink to RGB", ConvertWith<kCMYK8ToRGB>, {255, 255, 255, 255}, {255, 254, 224}},
      {"8-bit RGB white to CMYK", ConvertWith<kRGBToCMYK8>, {255, 255, 255}, {231, 255, 255, 254}},
      {"8-bit RGB black to CMYK", ConvertWith<kRGBToCMYK8>, {0, 0, 0}, {0, 0, 0, 17}},
      {"16-bit CMYK no ink to RGB", ConvertWith<kCMYK16ToRGB>, {0, 0, 0, 0}, {32735, 32735, 32735}},
      {"16-bit CMYK full ink to RGB", ConvertWith<kCMYK16ToRGB>, {32768, 32768, 32768, 32768}, {0, 0, 0}},
      {"16-bit RGB white to CMYK", ConvertWith<kRGBToCMYK16>, {32768, 32768, 32768}, {0, 0, 0, 32}},
      {"16-bit RGB black to CMYK", ConvertWith<kRGBToCMYK16>, {0, 0, 0}, {32768, 32768, 32768, 32768}},
  };
  for (const Example& e : examples) EXPECT_EQ(e.run(e.in), e.out) << e.what;
}

// All 2^24 triples, one row per value of the first sample.
template <typename Sample, size_t Out>
long MismatchesOverAllTriples(const Conversion<Sample, 3, Out>& conv) {
  long mismatches = 0;
  std::vector<Pixel<3>> pixels(65536);
  for (int first = 0; first < 256; ++first) {
    for (int i = 0; i < 65536; ++i) pixels[i] = {first, i >> 8, i & 255};
    mismatches += CountMismatches(conv, pixels);
  }
  return mismatches;
}

TEST(ColourConvert, Lab8ToRGBMatchesReferenceForEveryInput) { EXPECT_EQ(MismatchesOverAllTriples(kLab8ToRGB), 0); }
TEST(ColourConvert, RGB8ToLabMatchesReferenceForEveryInput) { EXPECT_EQ(MismatchesOverAllTriples(kRGBToLab8), 0); }
TEST(ColourConvert, RGB8ToCMYKMatchesReferenceForEveryInput) { EXPECT_EQ(MismatchesOverAllTriples(kRGBToCMYK8), 0); }

// The lightness is stored without clamping; that is safe only because it
// stays within the sample range for every 8-bit input.
TEST(ColourConvert, RGB8ToLabLightnessStaysInRange) {
  double lowest = 1e9, highest = -1e9;
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b) {
        double l = ref::RGBToLabLightness({r, g, b}, ref::kLab8);
        lowest = std::min(lowest, l);
        highest = std::max(highest, l);
      }
  EXPECT_GE(lowest, 1.0);
  EXPECT_LT(highest, 256.0);
}

// 2^32 inputs are too many: every (c, m, y) with a black that varies from
// pixel to pixel, and every black over a coarse grid of the three inks.
TEST(ColourConvert, CMYK8ToRGBMatchesReferenceOnDenseSample) {
  long mismatches = 0;
  std::vector<Pixel<4>> pixels(65536);
  for (int c = 0; c < 256; ++c) {
    for (int i = 0; i < 65536; ++i) {
      int m = i >> 8, y = i & 255;
      pixels[i] = {c, m, y, (c * 131 + m * 71 + y * 29 + ((c ^ m ^ y) << 3)) & 255};
    }
    mismatches += CountMismatches(kCMYK8ToRGB, pixels);
  }
  pixels.clear();
  for (int c = 0; c < 256; c += 15)
    for (int m = 0; m < 256; m += 15)
      for (int y = 0; y < 256; y += 15)
        for (int k = 0; k < 256; ++k) pixels.push_back({c, m, y, k});
  mismatches += CountMismatches(kCMYK8ToRGB, pixels);
  EXPECT_EQ(mismatches, 0);
}

// Values where the 16-bit formulas turn: the ends of the scale and neutral.
const int kSpecial16[] = {0, 1, 2, 16383, 16384, 16385, 32766, 32767, 32768};

template <size_t N>
std::vector<Pixel<N>> Sample16(size_t randomCount, unsigned seed) {
  std::vector<Pixel<N>> pixels;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> sample(0, 32768);
  for (size_t i = 0; i < randomCount; ++i) {
    Pixel<N> p;
    for (int& v : p) v = sample(rng);
    pixels.push_back(p);
  }
  const int n = int(std::size(kSpecial16));
  int combinations = 1;
  for (size_t s = 0; s < N; ++s) combinations *= n;
  for (int index = 0; index < combinations; ++index) {
    Pixel<N> p;
    for (size_t s = 0, rest = index; s < N; ++s, rest /= n) p[s] = kSpecial16[rest % n];
    pixels.push_back(p);
  }
  return pixels;
}

TEST(ColourConvert, SixteenBitConversionsMatchReferenceOnRandomSample) {
  const size_t kRandom = 1 << 20;
  EXPECT_EQ(CountMismatches(kLab16ToRGB, Sample16<3>(kRandom, 1)), 0);
  EXPECT_EQ(CountMismatches(kRGBToLab16, Sample16<3>(kRandom, 2)), 0);
  EXPECT_EQ(CountMismatches(kCMYK16ToRGB, Sample16<4>(kRandom, 3)), 0);
  EXPECT_EQ(CountMismatches(kRGBToCMYK16, Sample16<3>(kRandom, 4)), 0);
}

TEST(ColourConvert, RGB16ToLabLightnessStaysInRange) {
  for (const Pixel<3>& p : Sample16<3>(1 << 18, 5)) {
    double l = ref::RGBToLabLightness(p, ref::kLab16);
    ASSERT_GE(l, 2.0);
    ASSERT_LT(l, 32769.0);
  }
}

// Packing (4 samples in, 3 out) leaves the tail of the buffer alone; spreading
// (3 in, 4 out) takes its input from the first 3n samples only.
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
    Pixel<Out> want = conv.reference(in);
    for (size_t s = 0; s < Out; ++s) ASSERT_EQ(row[i * Out + s], want[s]) << conv.name << " pixel " << i;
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
