// Conversions a user expects instead of refusals: alpha and 16 bits into
// JPEG (or --strict's refusal), palettes and 1-bit greys said on stderr.
#include "tests/host/cli/filterhost_process.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "host/imageio/jpeg_fit.h"
#include "host/imageio/sample_scale.h"

namespace {

using namespace filterhost_process;

// Grey, so that JPEG's chroma subsampling does not blur the comparison.
Document GreyAlpha16(int width, int height) {
  Document d;
  std::string why;
  EXPECT_TRUE(imageio::AllocateDocument(d, width, height, 16, Mode::grey, 1, 1, why)) << why;
  d.extraKinds[0] = imageio::ExtraKind::unassociatedAlpha;
  for (size_t i = 0; i < d.samples16.size(); ++i) d.samples16[i] = uint16_t((i * 997) % 32769);
  return d;
}

int LargestDifference(const Document& a, const Document& b) {
  EXPECT_EQ(a.samples8.size(), b.samples8.size());
  int largest = 0;
  for (size_t i = 0; i < a.samples8.size() && i < b.samples8.size(); ++i)
    largest = std::max(largest, std::abs(int(a.samples8[i]) - int(b.samples8[i])));
  return largest;
}

// The JPEG holds what the PNG of the same run holds, composited and
// rounded (within JPEG's own loss at quality 100).
TEST_F(FilterhostProcess, AlphaAndSixteenBitsIntoJpegAreConvertedWithANotice) {
  Write("in.png", GreyAlpha16(24, 16));
  const ChildResult png = Run({"--quiet", "in.png", "out.png"});
  ASSERT_EQ(png.status, 0) << png.errors;
  const ChildResult jpeg = Run({"--quiet", "--quality", "100", "in.png", "out.jpg"});
  ASSERT_EQ(jpeg.status, 0) << jpeg.errors;
  EXPECT_NE(jpeg.errors.find("written as JPEG with alpha composited over white, 16 bits rounded to 8"),
            std::string::npos)
      << jpeg.errors;
  Document reference = Read("out.png");
  ASSERT_EQ(imageio::FitForJpeg(reference), "alpha composited over white, 16 bits rounded to 8");
  EXPECT_LE(LargestDifference(Read("out.jpg"), reference), 6);

  const ChildResult strict = Run({"--quiet", "--strict", "in.png", "strict.jpg"});
  EXPECT_EQ(strict.status, 2);
  EXPECT_NE(strict.errors.find("JPEG holds 8-bit grey, RGB or CMYK images"), std::string::npos) << strict.errors;
  EXPECT_FALSE(Exists(Path("strict.jpg")));
}

// Files of other writers: a palette PNG and a 1-bit TIFF (ImageMagick).
TEST_F(FilterhostProcess, PalettesAndOneBitGreysAreWrittenDeeperWithANotice) {
  const struct {
    const char* input;
    std::vector<std::string> make;
    const char* notice;
  } cases[] = {
      {"palette.png", {"-size", "32x20", "gradient:red-blue", "-colors", "8", "PNG8:palette.png"},
       "palette.png: a palette image; written as RGB"},
      {"bilevel.tif", {"-size", "32x20", "gradient:", "-monochrome", "-depth", "1", "bilevel.tif"},
       "bilevel.tif: a 1-bit grey image; written as 8-bit grey"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ASSERT_EQ(RunChild("/usr/bin/convert", c.make, env, dir).status, 0);
    const ChildResult r = Run({"--quiet", c.input, std::string("out-") + c.input});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.errors.find(c.notice), std::string::npos) << r.errors;
  }
}

// A rectangle reaching past the image filters its part inside, as that
// part given alone does, with a notice.
TEST_F(FilterhostProcess, RectanglesPastTheImageAreClipped) {
  Write("in.png", Rgb8(20, 9, 4));
  const ChildResult clipped = Run({"--quiet", "--rect", "10,3,30,40", "in.png", "clipped.png"});
  ASSERT_EQ(clipped.status, 0) << clipped.errors;
  EXPECT_NE(clipped.errors.find("in.png: --rect 10,3,30,40 reaches past the image of 20 x 9 pixels; filtering "
                                "10,3,10,6"),
            std::string::npos)
      << clipped.errors;
  ASSERT_EQ(Run({"--quiet", "--rect", "10,3,10,6", "in.png", "inside.png"}).status, 0);
  EXPECT_EQ(Slurp(Path("clipped.png")), Slurp(Path("inside.png")));
}

// Every kind of mask with the same levels selects as the 8-bit grey mask.
TEST_F(FilterhostProcess, MasksOfEveryKindSelectAsTheirLevels) {
  constexpr int kWidth = 20, kHeight = 9;
  Write("in.png", Rgb8(kWidth, kHeight, 5));
  std::string why;
  auto make = [&](int depth, Mode mode, int colour, int extra, auto sample) {
    Document d;
    EXPECT_TRUE(imageio::AllocateDocument(d, kWidth, kHeight, depth, mode, colour, extra, why)) << why;
    if (extra) d.extraKinds[0] = imageio::ExtraKind::unassociatedAlpha;
    const int planes = colour + extra;
    for (int p = 0; p < kWidth * kHeight; ++p)
      for (int k = 0; k < planes; ++k) {
        const uint8_t level = uint8_t((p * 29) % 256);
        const size_t i = size_t(p * planes + k);
        if (depth == 8) d.samples8[i] = sample(level, k);
        else d.samples16[i] = imageio::FileToHost16(uint16_t(sample(level, k) * 257));
      }
    return d;
  };
  auto level = [](uint8_t m, int) { return m; };
  Write("grey8.png", make(8, Mode::grey, 1, 0, level));
  Write("grey16.png", make(16, Mode::grey, 1, 0, level));
  // White under the level as alpha.
  Write("greyalpha.png", make(8, Mode::grey, 1, 1, [](uint8_t m, int k) { return k == 0 ? uint8_t(255) : m; }));
  Write("rgb.png", make(8, Mode::rgb, 3, 0, level));
  Write("rgb16.png", make(16, Mode::rgb, 3, 0, level));
  ASSERT_EQ(Run({"--quiet", "--mask", "grey8.png", "in.png", "reference.png"}).status, 0);
  for (const char* mask : {"grey16.png", "greyalpha.png", "rgb.png", "rgb16.png"}) {
    SCOPED_TRACE(mask);
    const ChildResult r = Run({"--quiet", "--mask", mask, "in.png", "out.png"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(Slurp(Path("out.png")), Slurp(Path("reference.png")));
  }
}

}  // namespace
