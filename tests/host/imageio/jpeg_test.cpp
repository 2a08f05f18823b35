// JPEG files in grey, RGB and CMYK (with and without the APP14 marker that
// says the samples are inverted), made with libjpeg: read into host
// conventions, checked against libjpeg's own decoding, written back.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdlib>

#include "host/imageio/image_file.h"
#include "tests/host/imageio/expect.h"
#include "tests/host/imageio/fixtures.h"

namespace {

using imageio::Document;
using imageio::Mode;

// Makes small JPEGs with libjpeg, reads them as Documents and compares these with what libjpeg
// itself decodes, not with the source pixels, which the first compression has already altered.
// Each Document is then written and read again, and the two Documents may differ only by a second
// compression's loss. Further tests check that the quality option affects the file size and how a
// file with its end cut off is treated. Smooth supplies the pixels, except in the quality test,
// which needs busy content.
struct JpegCase {
  const char* name;
  int colourSpace;
  int spp;
  bool fullChroma;
  bool dropApp14;
  Mode mode;
};

// The two CMYK rows start from the same pixels and differ only in the APP14 marker, which decides
// whether the reader must invert.
const JpegCase kCases[] = {
    {"grey", JCS_GRAYSCALE, 1, false, false, Mode::grey},
    {"rgb_420", JCS_RGB, 3, false, false, Mode::rgb},
    {"rgb_444", JCS_RGB, 3, true, false, Mode::rgb},
    {"cmyk_inverted", JCS_CMYK, 4, false, false, Mode::cmyk},
    {"cmyk_plain", JCS_CMYK, 4, false, true, Mode::cmyk},
};

// Smooth content, so that a second compression stays close to the first.
fixtures::Raw Smooth(int width, int height, int spp) {
  fixtures::Raw raw;
  raw.width = width;
  raw.height = height;
  raw.spp = spp;
  raw.bits = 8;
  // Values are capped at 255. A 37 x 21 image with four planes peaks at 243, but 64 x 48 with
  // three would reach 348 and is flat in its far corner.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int s = 0; s < spp; ++s) raw.v.push_back(static_cast<uint32_t>(std::min(255, s * 30 + x * 3 + y * 2 + 5)));
  return raw;
}

class JpegRoundTrip : public ::testing::TestWithParam<JpegCase> {};

TEST_P(JpegRoundTrip, ReadsHostConventionsAndWritesTheFileBack) {
  const JpegCase& c = GetParam();
  fixtures::TempFolder folder;
  fixtures::Raw raw = Smooth(37, 21, c.spp);
  fixtures::JpegRecipe recipe;
  recipe.colourSpace = c.colourSpace;
  recipe.fullChroma = c.fullChroma;
  recipe.dropApp14 = c.dropApp14;
  std::string source = folder.path("source.jpg");
  ASSERT_TRUE(fixtures::MakeJpeg(source, raw, recipe));
  fixtures::RawJpeg decoded;
  ASSERT_TRUE(fixtures::ReadRawJpeg(source, decoded));
  // Checks the fixture first: if the marker were not as planned, the comparison below would test
  // the wrong convention.
  ASSERT_EQ(decoded.hasApp14, c.colourSpace == JCS_CMYK && !c.dropApp14);

  Document doc;
  std::string error;
  ASSERT_TRUE(imageio::ReadImageFile(source, doc, error)) << error;
  EXPECT_EQ(doc.mode, c.mode);
  EXPECT_EQ(doc.depth, 8);
  EXPECT_EQ(doc.extraPlanes, 0);
  // Without APP14, CMYK samples are stored with 0 = no ink: the host inverts.
  EXPECT_TRUE(expect::SamplesMatch(doc, decoded.raw, c.colourSpace == JCS_CMYK && c.dropApp14 ? "i" : "c"));

  std::string written = folder.path("written.jpg");
  ASSERT_TRUE(imageio::WriteImageFile(written, doc, error)) << error;
  fixtures::RawJpeg back;
  ASSERT_TRUE(fixtures::ReadRawJpeg(written, back));
  EXPECT_EQ(back.raw.spp, c.spp);
  // CMYK is always written with APP14, so its samples are the host's.
  EXPECT_EQ(back.hasApp14, c.colourSpace == JCS_CMYK);
  // Host values are compared, not file samples, so the plain CMYK file can come back with APP14
  // and still match.
  Document again;
  ASSERT_TRUE(imageio::ReadImageFile(written, again, error)) << error;
  ASSERT_EQ(again.samples8.size(), doc.samples8.size());
  // Two limits: the worst difference catches a single bad sample, the mean a small shift spread
  // over the whole image.
  int worst = 0;
  long total = 0;
  for (size_t i = 0; i < doc.samples8.size(); ++i) {
    int difference = std::abs(static_cast<int>(again.samples8[i]) - static_cast<int>(doc.samples8[i]));
    worst = std::max(worst, difference);
    total += difference;
  }
  EXPECT_LE(worst, 8);
  EXPECT_LT(static_cast<double>(total) / static_cast<double>(doc.samples8.size()), 1.5);
  // The writer must keep the chroma layout of the source: luma factor 1 for 4:4:4, 2 for 4:2:0.
  // Grey and CMYK rows have no such choice here.
  if (c.mode == Mode::rgb) {
    EXPECT_EQ(again.file.lumaHSampling, c.fullChroma ? 1 : 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, JpegRoundTrip, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegWrite, QualityChangesTheFile) {
  fixtures::TempFolder folder;
  Document doc;
  std::string error;
  ASSERT_TRUE(imageio::AllocateDocument(doc, 64, 64, 8, Mode::rgb, 3, 0, error)) << error;
  // Neighbouring samples jump widely (0, 138, 25, 163), which leaves plenty of detail for a low
  // quality to discard.
  for (size_t i = 0; i < doc.samples8.size(); ++i) doc.samples8[i] = static_cast<uint8_t>((i * 7919) % 251);
  imageio::WriteOptions low, high;
  low.jpegQuality = 20;
  high.jpegQuality = 98;
  ASSERT_TRUE(imageio::WriteImageFile(folder.path("low.jpg"), doc, error, low)) << error;
  ASSERT_TRUE(imageio::WriteImageFile(folder.path("high.jpg"), doc, error, high)) << error;
  // The high-quality file must be more than twice the size of the low one, so an ignored option
  // fails.
  EXPECT_LT(fixtures::ReadBytes(folder.path("low.jpg")).size() * 2, fixtures::ReadBytes(folder.path("high.jpg")).size());
}

// A JPEG whose only fault is a missing end marker is read whole, with a
// notice (it was refused as truncated); one cut inside its scan stays
// refused.
TEST(JpegEnd, AMissingEndMarkerIsReadWithANotice) {
  fixtures::TempFolder folder;
  const fixtures::Raw raw = Smooth(64, 48, 3);
  fixtures::JpegRecipe recipe;
  recipe.colourSpace = JCS_RGB;
  const std::string whole = folder.path("whole.jpg");
  ASSERT_TRUE(fixtures::MakeJpeg(whole, raw, recipe));
  std::vector<uint8_t> bytes = fixtures::ReadBytes(whole);
  // Makes sure that the last two bytes are the end marker, so that the resize below removes
  // exactly that and no image data.
  ASSERT_EQ(bytes[bytes.size() - 2], 0xFF);
  ASSERT_EQ(bytes.back(), JPEG_EOI);
  Document expected, doc;
  std::string error;
  ASSERT_TRUE(imageio::ReadImageFile(whole, expected, error)) << error;
  std::vector<std::string> notices;
  imageio::ReadOptions options;
  options.notice = [&notices](const std::string& notice) { notices.push_back(notice); };

  bytes.resize(bytes.size() - 2);
  const std::string noEnd = folder.path("no-end.jpg");
  ASSERT_TRUE(fixtures::WriteBytes(noEnd, bytes));
  ASSERT_TRUE(imageio::ReadImageFile(noEnd, doc, error, options)) << error;
  EXPECT_EQ(doc.samples8, expected.samples8);
  // Exactly one notice, word for word; the read of the whole file was given no options and adds
  // none.
  EXPECT_EQ(notices, std::vector<std::string>{"the file ends without its end marker (EOI); the image it holds was read whole"});

  // Another 40 bytes go, this time from the compressed data itself, so pixels are really missing
  // and the read must fail.
  bytes.resize(bytes.size() - 40);
  const std::string cut = folder.path("cut.jpg");
  ASSERT_TRUE(fixtures::WriteBytes(cut, bytes));
  EXPECT_FALSE(imageio::ReadImageFile(cut, doc, error, options));
  EXPECT_NE(error.find("cannot read JPEG: the file is truncated"), std::string::npos) << error;
}

}  // namespace
