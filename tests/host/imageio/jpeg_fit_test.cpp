// Documents that JPEG cannot hold as they are, made to fit: alpha over
// white and 16 bits rounded to 8, against the arithmetic written out here.
#include <gtest/gtest.h>

#include "host/imageio/jpeg_fit.h"
#include "host/imageio/sample_scale.h"

namespace {

using imageio::Document;
using imageio::ExtraKind;
using imageio::Mode;

// One pixel of the document's planes, as file values (0..255 or 0..65535).
Document OnePixel(Mode mode, int depth, int colourPlanes, std::vector<uint32_t> values, int extra, ExtraKind kind) {
  Document d;
  std::string why;
  // EXPECT and not ASSERT, since a fatal assertion cannot return from a function that has a
  // result.
  EXPECT_TRUE(imageio::AllocateDocument(d, 1, 1, depth, mode, colourPlanes, extra, why)) << why;
  // Colour planes come first, then extras; there must be no more values than planes.
  for (size_t i = 0; i < values.size(); ++i) {
    if (depth == 8) d.samples8[i] = static_cast<uint8_t>(values[i]);
    else d.samples16[i] = imageio::FileToHost16(static_cast<uint16_t>(values[i]));
  }
  // A 16-bit document carries the file's own values beside the host samples; an 8-bit one leaves
  // them empty.
  d.fileValues16.clear();
  if (depth == 16) d.fileValues16.assign(values.begin(), values.end());
  for (int i = 0; i < extra; ++i) d.extraKinds[static_cast<size_t>(i)] = kind;
  return d;
}

struct FitCase {
  const char* name;
  Document doc;
  std::vector<uint8_t> expected;
  const char* what;
};

// Blend over white, rounded to nearest. For c = 200, a = 128, top = 255: (25600 + 32385 + 127) /
// 255 = 227.
uint32_t Over(uint32_t c, uint32_t a, uint32_t top) { return (c * uint64_t(a) + uint64_t(top) * (top - a) + top / 2) / top; }
// Rounds to nearest: 32896 gives 128, 257 gives 1.
uint32_t Round8(uint32_t s) { return (s * 255u + 32767u) / 65535u; }

TEST(JpegFit, AlphaOverWhiteAndSixteenBitsRoundedToEight) {
  // The 16-bit alpha row blends at full depth and rounds last. Associated alpha is already
  // multiplied in, so only white is added: 60 + (255 - 100) = 215. With alpha 0 the result is
  // white whatever the colour.
  const FitCase cases[] = {
      {"rgba8", OnePixel(Mode::rgb, 8, 3, {200, 10, 0, 128}, 1, ExtraKind::unassociatedAlpha),
       {uint8_t(Over(200, 128, 255)), uint8_t(Over(10, 128, 255)), uint8_t(Over(0, 128, 255))},
       "alpha composited over white"},
      {"transparent8", OnePixel(Mode::grey, 8, 1, {0, 0}, 1, ExtraKind::unassociatedAlpha), {255},
       "alpha composited over white"},
      {"associated8", OnePixel(Mode::grey, 8, 1, {60, 100}, 1, ExtraKind::associatedAlpha), {215},
       "alpha composited over white"},
      {"grey16", OnePixel(Mode::grey, 16, 1, {32896}, 0, ExtraKind::unspecified), {uint8_t(Round8(32896))},
       "16 bits rounded to 8"},
      {"rgba16", OnePixel(Mode::rgb, 16, 3, {65535, 1000, 40000, 30000}, 1, ExtraKind::unassociatedAlpha),
       {uint8_t(Round8(Over(65535, 30000, 65535))), uint8_t(Round8(Over(1000, 30000, 65535))),
        uint8_t(Round8(Over(40000, 30000, 65535)))},
       "alpha composited over white, 16 bits rounded to 8"},
      // 16-bit CMYK has 0 = no ink, 8-bit 255.
      {"cmyk16", OnePixel(Mode::cmyk, 16, 4, {0, 65535, 32768, 257}, 0, ExtraKind::unspecified),
       {255, 0, uint8_t(255 - Round8(32768)), 254}, "16 bits rounded to 8"},
      {"spot", OnePixel(Mode::grey, 8, 1, {77, 9}, 1, ExtraKind::unspecified), {77}, "extra planes dropped"},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // FitForJpeg changes the document in place, and the cases are const.
    Document doc = c.doc;
    EXPECT_EQ(imageio::FitForJpeg(doc), c.what);
    EXPECT_EQ(doc.depth, 8);
    EXPECT_EQ(doc.extraPlanes, 0);
    EXPECT_EQ(doc.samples8, c.expected);
  }
}

// An empty result means nothing was changed, not that the document fits: 16-bit Lab also gives one
// and keeps its depth.
TEST(JpegFit, LeavesWhatFitsOrCannotFit) {
  Document fits = OnePixel(Mode::rgb, 8, 3, {1, 2, 3}, 0, ExtraKind::unspecified);
  EXPECT_EQ(imageio::FitForJpeg(fits), "");
  EXPECT_EQ(fits.samples8, (std::vector<uint8_t>{1, 2, 3}));
  Document lab = OnePixel(Mode::lab, 16, 3, {1, 2, 3}, 0, ExtraKind::unspecified);
  EXPECT_EQ(imageio::FitForJpeg(lab), "");
  EXPECT_EQ(lab.depth, 16);
}

}  // namespace
