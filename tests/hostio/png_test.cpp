// PNG files of every colour type and depth, made with libpng: read into
// host conventions, written back, and compared with the stored samples.
#include <gtest/gtest.h>
#include <png.h>

#include "host/imageio/image_file.h"
#include "hostio/expect.h"
#include "hostio/fixtures.h"

namespace {

using imageio::Document;
using imageio::Mode;

// One row of the round-trip table. colourType, bits and interlace describe the file to make; mode,
// bits, colour and extra are the layout the document read from it must have. An RGB file with
// alpha, for example, expects Mode::rgb with 3 colour planes and 1 extra plane.
struct PngCase {
  const char* name;
  int colourType;
  int bits;
  bool interlace;
  Mode mode;
  int colour;
  int extra;
};

// Samples stored per pixel in the file. Grey takes the default, and so would a palette type, whose
// pixel is a single index.
int SamplesOf(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

// Only types and depths that survive a round trip unchanged belong here, because the test expects
// the written file to have the source's colour type. Palettes and grey below 8 bits are expanded
// on reading and have their own tests below.
const PngCase kCases[] = {
    {"grey8", PNG_COLOR_TYPE_GRAY, 8, false, Mode::grey, 1, 0},
    {"grey16", PNG_COLOR_TYPE_GRAY, 16, false, Mode::grey, 1, 0},
    {"greyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, Mode::grey, 1, 1},
    {"greyAlpha16_interlaced", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, Mode::grey, 1, 1},
    {"rgb8_interlaced", PNG_COLOR_TYPE_RGB, 8, true, Mode::rgb, 3, 0},
    {"rgb16", PNG_COLOR_TYPE_RGB, 16, false, Mode::rgb, 3, 0},
    {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, Mode::rgb, 3, 1},
    {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, Mode::rgb, 3, 1},
};

class PngRoundTrip : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngRoundTrip, ReadsHostConventionsAndWritesTheFileBack) {
  const PngCase& c = GetParam();
  fixtures::TempFolder folder;
  fixtures::Raw raw = fixtures::MakeRaw(37, 21, SamplesOf(c.colourType), c.bits, false, 11);
  fixtures::PngRecipe recipe;
  recipe.colourType = c.colourType;
  recipe.interlace = c.interlace;
  std::string source = folder.path("source.png");
  ASSERT_TRUE(fixtures::MakePng(source, raw, recipe));

  Document doc;
  std::string error;
  ASSERT_TRUE(imageio::ReadImageFile(source, doc, error)) << error;
  EXPECT_TRUE(expect::LayoutIs(doc, c.mode, c.bits, c.colour, c.extra));
  // extraKinds is looked at only when an extra plane is expected, as the cases without alpha give
  // no first entry to rely on.
  if (c.extra) {
    EXPECT_EQ(doc.extraKinds[0], imageio::ExtraKind::unassociatedAlpha);
  }
  EXPECT_TRUE(expect::SamplesMatch(doc, raw, "c"));

  std::string written = folder.path("written.png");
  ASSERT_TRUE(imageio::WriteImageFile(written, doc, error)) << error;
  // Read back through the fixture rather than ReadImageFile, so a mistake shared by the host's
  // reader and writer cannot cancel itself out.
  fixtures::RawPng back;
  ASSERT_TRUE(fixtures::ReadRawPng(written, back));
  EXPECT_TRUE(expect::RawEqual(back.raw, raw));
  EXPECT_EQ(back.colourType, c.colourType);
  EXPECT_EQ(back.interlace, c.interlace);
}

// The case names become part of the test names, where googletest accepts no spaces or punctuation
// other than the underscore, and no duplicates.
INSTANTIATE_TEST_SUITE_P(Table, PngRoundTrip, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngRead, ExpandsSubByteGrey) {
  fixtures::TempFolder folder;
  for (int bits : {1, 2, 4}) {
    SCOPED_TRACE(std::to_string(bits) + "-bit grey");
    fixtures::Raw raw = fixtures::MakeRaw(37, 5, 1, bits, false, 5);
    fixtures::PngRecipe recipe;
    recipe.colourType = PNG_COLOR_TYPE_GRAY;
    std::string path = folder.path("grey.png");
    ASSERT_TRUE(fixtures::MakePng(path, raw, recipe));
    Document doc;
    std::string error;
    ASSERT_TRUE(imageio::ReadImageFile(path, doc, error)) << error;
    EXPECT_EQ(doc.depth, 8);
    EXPECT_TRUE(expect::SamplesMatch(doc, raw, "c"));
  }
}

// A palette with partial transparency becomes RGB with an alpha plane; the
// file written back holds the expanded colours.
TEST(PngRead, ExpandsPaletteWithTransparency) {
  fixtures::TempFolder folder;
  for (int bits : {4, 8}) {
    SCOPED_TRACE(std::to_string(bits) + "-bit palette");
    int entries = 1 << bits;
    fixtures::PngRecipe recipe;
    recipe.colourType = PNG_COLOR_TYPE_PALETTE;
    // 53 is odd, so within a channel no two of the up to 256 entries share a value, and a wrong
    // index shows in the colours. Entry 3 is 159, 230, 45.
    for (int i = 0; i < entries; ++i)
      for (int channel = 0; channel < 3; ++channel)
        recipe.palette.push_back(static_cast<uint8_t>((i * 53 + channel * 71) % 256));
    // Only the first half of the entries get an alpha; PNG lets the list be shorter than the
    // palette and treats the rest as opaque. With 4 bits the eight values run 0, 31, 63 up to 223,
    // and entries 8 to 15 must read as 255.
    for (int i = 0; i < entries / 2; ++i) recipe.paletteAlpha.push_back(static_cast<uint8_t>(i * 255 / (entries / 2)));
    fixtures::Raw raw = fixtures::MakeRaw(37, 5, 1, bits, false, 9);
    std::string path = folder.path("palette.png");
    ASSERT_TRUE(fixtures::MakePng(path, raw, recipe));
    Document doc;
    std::string error;
    ASSERT_TRUE(imageio::ReadImageFile(path, doc, error)) << error;
    // These two are assertions because the loop below steps through samples8 four bytes a pixel.
    ASSERT_EQ(doc.mode, Mode::rgb);
    ASSERT_EQ(doc.extraPlanes, 1);
    for (size_t p = 0; p < raw.count(); ++p) {
      uint32_t index = raw.v[p];
      for (size_t channel = 0; channel < 3; ++channel)
        ASSERT_EQ(doc.samples8[4 * p + channel], recipe.palette[3 * index + channel]) << "pixel " << p;
      uint8_t alpha = index < recipe.paletteAlpha.size() ? recipe.paletteAlpha[index] : 255;
      ASSERT_EQ(doc.samples8[4 * p + 3], alpha) << "pixel " << p;
    }
    std::string written = folder.path("written.png");
    ASSERT_TRUE(imageio::WriteImageFile(written, doc, error)) << error;
    fixtures::RawPng back;
    ASSERT_TRUE(fixtures::ReadRawPng(written, back));
    EXPECT_EQ(back.colourType, PNG_COLOR_TYPE_RGB_ALPHA);
    for (size_t i = 0; i < doc.samples8.size(); ++i) ASSERT_EQ(back.raw.v[i], doc.samples8[i]);
  }
}

// A transparent colour (tRNS of grey or RGB) becomes an alpha plane.
TEST(PngRead, TransparentColourBecomesAlpha) {
  fixtures::TempFolder folder;
  for (int bits : {8, 16}) {
    for (int type : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB}) {
      SCOPED_TRACE(std::to_string(bits) + "-bit colour type " + std::to_string(type));
      int spp = SamplesOf(type);
      fixtures::Raw raw = fixtures::MakeRaw(37, 5, spp, bits, false, 13);
      fixtures::PngRecipe recipe;
      recipe.colourType = type;
      recipe.transparentColour = true;
      // The transparent colour is taken from the first pixel, so at least that pixel has to come
      // out clear.
      for (int s = 0; s < spp; ++s) recipe.transparent[s] = static_cast<uint16_t>(raw.v[static_cast<size_t>(s)]);
      std::string path = folder.path("trns.png");
      ASSERT_TRUE(fixtures::MakePng(path, raw, recipe));
      Document doc;
      std::string error;
      ASSERT_TRUE(imageio::ReadImageFile(path, doc, error)) << error;
      ASSERT_EQ(doc.extraPlanes, 1);
      ASSERT_EQ(doc.depth, bits);
      size_t planes = static_cast<size_t>(spp + 1);
      int transparentPixels = 0;
      for (size_t p = 0; p < raw.count() / static_cast<size_t>(spp); ++p) {
        bool clear = true;
        // A pixel is clear only if all its samples match; an RGB pixel that shares just its red
        // with the transparent colour stays opaque.
        for (int s = 0; s < spp; ++s) clear = clear && raw.v[p * static_cast<size_t>(spp) + static_cast<size_t>(s)] == recipe.transparent[s];
        transparentPixels += clear;
        // Alpha follows the colour samples of its pixel: for RGB, pixel 2 has it at 2 * 4 + 3 =
        // 11.
        double alpha = expect::HostSample(doc, p * planes + static_cast<size_t>(spp));
        // Opaque is 32768 at 16 bits, not 65535, since host samples of that depth run from 0 to
        // 32768.
        ASSERT_EQ(alpha, clear ? 0.0 : (bits == 8 ? 255.0 : 32768.0)) << "pixel " << p;
      }
      EXPECT_GE(transparentPixels, 1);
    }
  }
}

}  // namespace
