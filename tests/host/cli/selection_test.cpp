// The host's selection: bounds of a mask and the output blended through it.
#include "host/cli/mask_levels.h"
#include "host/core/mask_blend.h"

#include <gtest/gtest.h>

namespace {

using imageio::Document;
using imageio::Mode;

// Makes an RGB document with every sample at the same level, given as a fraction of full scale.
// One helper serves all three depths: a loop over an empty sample vector does nothing. EXPECT is
// used because ASSERT returns without a value and does not compile in a function that returns a
// Document.
Document Filled(int depth, int extra, int width, int height, double value) {
  Document d;
  std::string why;
  EXPECT_TRUE(imageio::AllocateDocument(d, width, height, depth, Mode::rgb, 3, extra, why));
  for (auto& s : d.samples8) s = uint8_t(value * 255);
  // Full scale at 16 bits is 32768 here, not 65535, so 1.0 gives 32768 and 0.5 gives 16384.
  for (auto& s : d.samples16) s = uint16_t(value * 32768);
  for (auto& s : d.samples32) s = float(value);
  return d;
}

TEST(MaskBounds, SmallestRectangleOfTheSelectedPixels) {
  std::vector<uint8_t> mask(6 * 4, 0);
  // A mask with nothing selected gives no rectangle at all, so callers must test the result before
  // using it.
  EXPECT_FALSE(hostcore::MaskBounds(mask, 6, 4).has_value());
  // A weight of 1 already counts as selected. The two pixels are at row 1, column 2 and at row 3,
  // column 4; bottom and right are one past the last of them, hence 4 and 5.
  mask[1 * 6 + 2] = 1;
  mask[3 * 6 + 4] = 200;
  const Rect r = *hostcore::MaskBounds(mask, 6, 4);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.bottom, 4);
  EXPECT_EQ(r.right, 5);
}

// Each mask weight at each depth: the formula's exact integer results.
TEST(MaskBlend, ColourSamplesFollowTheWeightsExtraPlanesAndOutsideStayAsGiven) {
  struct Case {
    uint8_t m;
    uint32_t filtered, original, expected;  // 8-bit
    uint32_t filtered16, original16, expected16;
  };
  // Expected values follow (filtered * m + original * (255 - m) + 127) / 255 in whole numbers,
  // where 127 rounds to nearest. For m = 128 with 200 over 10 that is 26997 / 255 = 105. For m = 1
  // with 32768 over 0 it is 32895 / 255 = 129. Weights 0 and 255 must give back one side exactly.
  const Case cases[] = {
      {0, 200, 10, 10, 30000, 100, 100},
      {255, 200, 10, 200, 30000, 100, 30000},
      {128, 200, 10, (200 * 128 + 10 * 127 + 127) / 255, 32768, 0, (32768 * 128 + 127) / 255},
      {1, 255, 0, 1, 32768, 0, (32768 + 127) / 255},
      {254, 0, 255, 1, 0, 32768, (32768 + 127) / 255},
  };
  for (const Case& c : cases) {
    Document original8 = Filled(8, 1, 3, 2, 0), filtered8 = Filled(8, 1, 3, 2, 0);
    Document original16 = Filled(16, 1, 3, 2, 0), filtered16 = Filled(16, 1, 3, 2, 0);
    for (size_t i = 0; i < original8.samples8.size(); ++i) {
      // Samples are interleaved, three colours and then the extra plane, so every fourth one is
      // extra. It gets 77 and 99 so that the two sources can be told apart.
      const bool extra = i % 4 == 3;
      original8.samples8[i] = uint8_t(extra ? 77 : c.original);
      filtered8.samples8[i] = uint8_t(extra ? 99 : c.filtered);
      original16.samples16[i] = uint16_t(extra ? 77 : c.original16);
      filtered16.samples16[i] = uint16_t(extra ? 99 : c.filtered16);
    }
    const std::vector<uint8_t> mask(6, c.m);
    // The order is top, left, bottom, right. Column 0 has the same mask weight as the others, so
    // only the rectangle can keep it from being blended.
    const Rect rect{0, 1, 2, 3};  // columns 1 and 2 only
    hostcore::BlendThroughMask(original8, mask, rect, &filtered8);
    hostcore::BlendThroughMask(original16, mask, rect, &filtered16);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        for (int p = 0; p < 4; ++p) {
          const size_t i = size_t((y * 3 + x) * 4 + p);
          SCOPED_TRACE(testing::Message() << "m " << int(c.m) << " x " << x << " plane " << p);
          if (p == 3) {  // the extra plane keeps the plug-in's value
            EXPECT_EQ(filtered8.samples8[i], 99);
            EXPECT_EQ(filtered16.samples16[i], 99);
          } else if (x == 0) {  // outside the rectangle: as the plug-in left it
            EXPECT_EQ(filtered8.samples8[i], c.filtered);
            EXPECT_EQ(filtered16.samples16[i], c.filtered16);
          } else {
            EXPECT_EQ(filtered8.samples8[i], c.expected);
            EXPECT_EQ(filtered16.samples16[i], c.expected16);
          }
        }
  }
}

TEST(MaskBlend, FloatSamplesUseTheSameWeights) {
  Document original = Filled(32, 0, 1, 1, 0.25), filtered = Filled(32, 0, 1, 1, 1.0);
  // 51 / 255 is 0.2, so 1.0 over 0.25 gives 0.2 + 0.25 * 0.8 = 0.4.
  const std::vector<uint8_t> mask(1, 51);  // a fifth
  hostcore::BlendThroughMask(original, mask, Rect{0, 0, 1, 1}, &filtered);
  for (float s : filtered.samples32) EXPECT_FLOAT_EQ(s, 0.25f * 0.8f + 0.2f);
}

}  // namespace

// Brightness of coloured masks: ImageMagick 6.9's -colorspace Gray gives
// 54, 182, 18 and 142 for these (within one step: it rounds at 16 bits
// and again at 8); alpha scales the level.
TEST(MaskLevels, BrightnessAsGreyConversionTimesAlpha) {
  Document rgb;
  std::string why;
  ASSERT_TRUE(imageio::AllocateDocument(rgb, 4, 1, 8, Mode::rgb, 3, 0, why));
  // One pixel each of pure red, green and blue shows the weight of each channel, and the fourth
  // mixes them. Green, for example, weighs about 0.715, and 0.715 * 255 is about 182.
  rgb.samples8 = {255, 0, 0, 0, 255, 0, 0, 0, 255, 100, 150, 200};
  std::vector<uint8_t> levels;
  ASSERT_TRUE(filterhost::MaskLevels(rgb, &levels, &why)) << why;
  const int imageMagick[] = {54, 182, 18, 142};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(levels[size_t(i)], imageMagick[i], 1) << i;

  Document greyAlpha;
  ASSERT_TRUE(imageio::AllocateDocument(greyAlpha, 2, 1, 8, Mode::grey, 1, 1, why));
  greyAlpha.samples8 = {200, 128, 200, 0};
  ASSERT_TRUE(filterhost::MaskLevels(greyAlpha, &levels, &why)) << why;
  // 200 * 128 / 255 is about 100.4, so 100; alpha 0 gives 0 whatever the grey is. The vector still
  // held four levels from the first mask, so it must also shrink to two.
  EXPECT_EQ(levels, (std::vector<uint8_t>{100, 0}));

  Document lab;
  ASSERT_TRUE(imageio::AllocateDocument(lab, 1, 1, 8, Mode::lab, 3, 0, why));
  // Lab is a mode that MaskLevels does not turn into levels; it reports this by returning false.
  EXPECT_FALSE(filterhost::MaskLevels(lab, &levels, &why));
}
