// The 16-bit host scale (0..32768) cannot hold every file value (0..65535):
// a sample handed back unchanged must keep its file value, a changed one
// gets the host formula's value, in every file convention.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include "host/imageio/image_file.h"
#include "tests/host/imageio/expect.h"
#include "tests/host/imageio/fixtures.h"

namespace {

using imageio::Document;

// One row of the round-trip table; it chooses the file to make and the sample conventions to
// expect in it.
struct ValuesCase {
  const char* name;
  bool png;
  int photometric;  // TIFF only
  int spp;
  // One letter per sample of a pixel. SamplesMatch also accepts a single letter for all planes,
  // but the changed-sample loop indexes this string directly, so it needs spp letters.
  const char* conv;
};

const ValuesCase kCases[] = {
    {"tiff_grey_minIsBlack", false, PHOTOMETRIC_MINISBLACK, 1, "c"},
    {"tiff_grey_minIsWhite", false, PHOTOMETRIC_MINISWHITE, 1, "i"},
    {"tiff_cielab", false, PHOTOMETRIC_CIELAB, 3, "css"},
    {"tiff_icclab", false, PHOTOMETRIC_ICCLAB, 3, "ccc"},
    {"tiff_cmyk", false, PHOTOMETRIC_SEPARATED, 4, "cccc"},
    {"png_rgba", true, 0, 4, "cccc"},
};

// Every 16-bit value at least once: an odd multiplier permutes 0..65535.
fixtures::Raw EveryValue(int spp) {
  // With three samples a pixel, each plane also sees every value, since stepping by an odd number
  // permutes 0..65535 again. With four, the planes share the values out between them.
  fixtures::Raw raw;
  raw.width = 256;
  raw.height = 256;
  raw.spp = spp;
  raw.bits = 16;
  size_t count = 256u * 256u * static_cast<size_t>(spp);
  for (size_t i = 0; i < count; ++i) raw.v.push_back(static_cast<uint32_t>((i * 40503u) & 0xFFFFu));
  return raw;
}

// Reads with the fixture readers and not with imageio, so a mistake shared by the host's reader
// and writer cannot cancel out. On failure raw is left as it was.
bool ReadBack(const ValuesCase& c, const std::string& path, fixtures::Raw& raw) {
  if (c.png) {
    fixtures::RawPng png;
    if (!fixtures::ReadRawPng(path, png)) return false;
    raw = png.raw;
    return true;
  }
  fixtures::RawTiff tiff;
  if (!fixtures::ReadRawTiff(path, tiff)) return false;
  raw = tiff.raw;
  return true;
}

class FileValues : public ::testing::TestWithParam<ValuesCase> {};

TEST_P(FileValues, UnchangedSamplesKeepTheirFileValues) {
  const ValuesCase& c = GetParam();
  fixtures::TempFolder folder;
  fixtures::Raw raw = EveryValue(c.spp);
  std::string source = folder.path(c.png ? "source.png" : "source.tif");
  if (c.png) {
    fixtures::PngRecipe recipe;
    recipe.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    ASSERT_TRUE(fixtures::MakePng(source, raw, recipe));
  } else {
    fixtures::TiffRecipe recipe;
    recipe.photometric = c.photometric;
    ASSERT_TRUE(fixtures::MakeTiff(source, raw, recipe));
  }
  Document doc;
  std::string error;
  ASSERT_TRUE(imageio::ReadImageFile(source, doc, error)) << error;
  // Checking the reader first means that a later failure points at writing.
  ASSERT_TRUE(expect::SamplesMatch(doc, raw, c.conv));

  // Unchanged: every file value comes back, although half of them share a
  // host value with a neighbour.
  std::string written = folder.path(c.png ? "same.png" : "same.tif");
  ASSERT_TRUE(imageio::WriteImageFile(written, doc, error)) << error;
  fixtures::Raw back;
  ASSERT_TRUE(ReadBack(c, written, back));
  EXPECT_TRUE(expect::RawEqual(back, raw));

  // Every third sample changed by one step of the host scale.
  std::vector<bool> changed(doc.samples16.size());
  // File values 1 and 2 both become host 1, so the host number alone cannot tell which to write.
  // Changing only some samples puts kept and recomputed values side by side in one file.
  for (size_t i = 0; i < doc.samples16.size(); i += 3) {
    uint16_t& h = doc.samples16[i];
    // Stepping down at 32768 keeps the sample inside the host's range.
    h = static_cast<uint16_t>(h < 32768 ? h + 1 : h - 1);
    changed[i] = true;
  }
  written = folder.path(c.png ? "changed.png" : "changed.tif");
  ASSERT_TRUE(imageio::WriteImageFile(written, doc, error)) << error;
  ASSERT_TRUE(ReadBack(c, written, back));
  // The loop below indexes back.v by raw's count, so the counts have to agree first.
  ASSERT_EQ(back.count(), raw.count());
  for (size_t i = 0; i < raw.count(); ++i) {
    char conv = c.conv[i % static_cast<size_t>(c.spp)];
    if (!changed[i]) {
      ASSERT_EQ(back.v[i], raw.v[i]) << "unchanged sample " << i;
      continue;
    }
    uint32_t host = doc.samples16[i];
    uint32_t canonical = expect::File16(host);
    // Inversion and the sign flip each undo themselves, so this reverses Canonical16. Host 1 gives
    // canonical 2, stored as 65533 in a min-is-white file.
    uint32_t stored = conv == 'i' ? 65535u - canonical : conv == 's' ? canonical ^ 0x8000u : canonical;
    ASSERT_EQ(back.v[i], stored) << "changed sample " << i << " host " << host;
    // Reading the stored value again must give the same host value, so a second round trip does
    // not drift.
    ASSERT_EQ(expect::Host16(back.v[i], conv), host) << "changed sample " << i;
  }
}

// The prefix names this suite Table/FileValues, which keeps it apart from the plain TEST below.
// Case names become part of the test names, so they must be unique and use letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, FileValues, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Floats outside 0..1 reach the host clamped and come back as they were
// unless the host value changed.
TEST(FileValues, FloatsOutsideTheHostRangeComeBack) {
  fixtures::TempFolder folder;
  fixtures::Raw raw = fixtures::MakeRaw(37, 21, 1, 32, true, 21);
  fixtures::TiffRecipe recipe;
  ASSERT_TRUE(fixtures::MakeTiff(folder.path("source.tif"), raw, recipe));
  Document doc;
  std::string error;
  ASSERT_TRUE(imageio::ReadImageFile(folder.path("source.tif"), doc, error)) << error;
  std::vector<float> before = doc.samples32;
  for (size_t i = 0; i < doc.samples32.size(); i += 2) doc.samples32[i] *= 0.5f;
  ASSERT_TRUE(imageio::WriteImageFile(folder.path("written.tif"), doc, error)) << error;
  fixtures::RawTiff back;
  ASSERT_TRUE(fixtures::ReadRawTiff(folder.path("written.tif"), back));
  int outside = 0;
  for (size_t i = 0; i < raw.count(); ++i) {
    float original = fixtures::AsFloat(raw.v[i]);
    outside += original < 0.0f || original > 1.0f;
    // Compares values, not indices: -0.25 arrives as 0 and halving leaves it 0, so the file must
    // still hold -0.25. A 1.5 arrives as 1, becomes 0.5 and is written as 0.5.
    bool changed = doc.samples32[i] != before[i];
    uint32_t want = changed ? fixtures::FloatBits(doc.samples32[i]) : raw.v[i];
    ASSERT_EQ(back.raw.v[i], want) << "sample " << i;
  }
  // Guards against the generator ceasing to produce out-of-range floats, which would let the loop
  // pass without testing them.
  EXPECT_GT(outside, 10);
}

}  // namespace
