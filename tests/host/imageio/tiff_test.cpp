// TIFF files of every mode, depth, layout and extra-plane count, made with
// libtiff: read into host conventions, written back, and compared with the
// file's own samples and tags, exactly.
#include <gtest/gtest.h>
#include <tiffio.h>

#include "host/imageio/image_file.h"
#include "tests/host/imageio/expect.h"
#include "tests/host/imageio/fixtures.h"

namespace {

using imageio::Document;
using imageio::Mode;

// One row of the table: how to make the file, and what the document must look like after reading.
// In each row spp equals colour plus extra.
struct TiffCase {
  const char* name;
  int spp;
  int bits;
  bool isFloat;
  fixtures::TiffRecipe recipe;
  Mode mode;
  int colour;
  int extra;
  const char* conv;  // per file sample, see expect.h
};

// The base of the table's recipes. The helpers below take a recipe by value and return the changed
// copy, so they nest in any order without touching a shared one.
fixtures::TiffRecipe Recipe(int photometric, int compression = COMPRESSION_NONE, bool separate = false) {
  fixtures::TiffRecipe recipe;
  recipe.photometric = photometric;
  recipe.compression = compression;
  recipe.separate = separate;
  return recipe;
}

// The extras are listed in file order, after the colour samples. Undeclared samples are a case of
// their own and do not go through here.
fixtures::TiffRecipe WithExtras(fixtures::TiffRecipe recipe, std::vector<uint16_t> extras) {
  recipe.extraSamples = std::move(extras);
  return recipe;
}

// TIFF requires tile sides to be multiples of 16, so this is the smallest tile.
fixtures::TiffRecipe Tiled(fixtures::TiffRecipe recipe) {
  recipe.tile = 16;
  return recipe;
}

// In TIFF, 2 is horizontal differencing and 3 is the floating-point predictor, so 3 belongs only
// with float samples.
fixtures::TiffRecipe Predicted(fixtures::TiffRecipe recipe, int predictor) {
  recipe.predictor = predictor;
  return recipe;
}

// The names hold NULs between them, so a caller must build the string with an explicit length;
// from a bare literal it would end after the first ink.
fixtures::TiffRecipe Inks(fixtures::TiffRecipe recipe, int inkSet, std::string names) {
  recipe.inkSet = inkSet;
  recipe.inkNames = std::move(names);
  return recipe;
}

fixtures::TiffRecipe BigEndian(fixtures::TiffRecipe recipe) {
  recipe.bigEndian = true;
  return recipe;
}

const uint16_t kUnassociated = EXTRASAMPLE_UNASSALPHA;
const uint16_t kAssociated = EXTRASAMPLE_ASSOCALPHA;
const uint16_t kUnspecified = EXTRASAMPLE_UNSPECIFIED;

// Each name ends with a NUL, the last one with the literal's own.
const char kSixInks[] = "Cyan\0Magenta\0Yellow\0Black\0Orange\0Green";

// The conversion letters follow the file's convention, not only its mode. Min-is-white grey and
// 8-bit CMYK use i, while 16-bit CMYK uses c. CIELAB stores a and b as signed numbers, hence s for
// those two, while ICCLAB stores them unsigned with an offset and uses c throughout. Multichannel
// rows give a single letter however many samples they have. A file with separated photometric
// counts as CMYK only with four inks, plus declared extras; the undeclared fifth sample makes it
// multichannel.
const TiffCase kCases[] = {
    {"grey8", 1, 8, false, Recipe(PHOTOMETRIC_MINISBLACK), Mode::grey, 1, 0, "c"},
    {"grey8_minIsWhite_lzw", 1, 8, false, Recipe(PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW), Mode::grey, 1, 0, "i"},
    {"grey16_deflate_predictor", 1, 16, false, Predicted(Recipe(PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE), 2),
     Mode::grey, 1, 0, "c"},
    {"grey16_minIsWhite_bigEndian", 1, 16, false, BigEndian(Recipe(PHOTOMETRIC_MINISWHITE)), Mode::grey, 1, 0, "i"},
    {"grey32_float", 1, 32, true, Recipe(PHOTOMETRIC_MINISBLACK), Mode::grey, 1, 0, "c"},
    {"greyAlpha8", 2, 8, false, WithExtras(Recipe(PHOTOMETRIC_MINISBLACK), {kUnassociated}), Mode::grey, 1, 1, "cc"},
    {"greyAlpha16_minIsWhite", 2, 16, false, WithExtras(Recipe(PHOTOMETRIC_MINISWHITE), {kUnassociated}), Mode::grey, 1,
     1, "ic"},
    {"rgb8_packbits", 3, 8, false, Recipe(PHOTOMETRIC_RGB, COMPRESSION_PACKBITS), Mode::rgb, 3, 0, "ccc"},
    {"rgb16_lzw_predictor", 3, 16, false, Predicted(Recipe(PHOTOMETRIC_RGB, COMPRESSION_LZW), 2), Mode::rgb, 3, 0, "ccc"},
    {"rgb32_float_predictor3", 3, 32, true, Predicted(Recipe(PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE), 3), Mode::rgb,
     3, 0, "ccc"},
    {"rgba8_associated", 4, 8, false, WithExtras(Recipe(PHOTOMETRIC_RGB), {kAssociated}), Mode::rgb, 3, 1, "cccc"},
    {"rgba16_separate", 4, 16, false, WithExtras(Recipe(PHOTOMETRIC_RGB, COMPRESSION_NONE, true), {kUnassociated}),
     Mode::rgb, 3, 1, "cccc"},
    {"rgba32_float_separate", 4, 32, true, WithExtras(Recipe(PHOTOMETRIC_RGB, COMPRESSION_NONE, true), {kUnassociated}),
     Mode::rgb, 3, 1, "cccc"},
    {"rgb16_two_extras_zstd", 5, 16, false, WithExtras(Recipe(PHOTOMETRIC_RGB, COMPRESSION_ZSTD), {kUnassociated, kUnspecified}),
     Mode::rgb, 3, 2, "ccccc"},
    {"rgb8_tiled", 3, 8, false, Tiled(Recipe(PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE)), Mode::rgb, 3, 0, "ccc"},
    {"rgba8_tiled_separate", 4, 8, false, Tiled(WithExtras(Recipe(PHOTOMETRIC_RGB, COMPRESSION_LZMA, true), {kUnassociated})),
     Mode::rgb, 3, 1, "cccc"},
    {"cmyk8", 4, 8, false, Recipe(PHOTOMETRIC_SEPARATED), Mode::cmyk, 4, 0, "iiii"},
    {"cmyk16_lzw", 4, 16, false, Recipe(PHOTOMETRIC_SEPARATED, COMPRESSION_LZW), Mode::cmyk, 4, 0, "cccc"},
    {"cmykAlpha8_separate", 5, 8, false, WithExtras(Recipe(PHOTOMETRIC_SEPARATED, COMPRESSION_NONE, true), {kUnassociated}),
     Mode::cmyk, 4, 1, "iiiic"},
    {"cmyk16_tiled", 4, 16, false, Tiled(Recipe(PHOTOMETRIC_SEPARATED)), Mode::cmyk, 4, 0, "cccc"},
    {"cielab8", 3, 8, false, Recipe(PHOTOMETRIC_CIELAB), Mode::lab, 3, 0, "css"},
    {"cielab16", 3, 16, false, Recipe(PHOTOMETRIC_CIELAB, COMPRESSION_ADOBE_DEFLATE), Mode::lab, 3, 0, "css"},
    {"cielabAlpha16_separate", 4, 16, false, WithExtras(Recipe(PHOTOMETRIC_CIELAB, COMPRESSION_NONE, true), {kUnassociated}),
     Mode::lab, 3, 1, "cssc"},
    {"icclab8", 3, 8, false, Recipe(PHOTOMETRIC_ICCLAB), Mode::lab, 3, 0, "ccc"},
    {"icclab16", 3, 16, false, Recipe(PHOTOMETRIC_ICCLAB), Mode::lab, 3, 0, "ccc"},
    {"multichannel8_six_inks", 6, 8, false,
     Inks(Recipe(PHOTOMETRIC_SEPARATED), INKSET_MULTIINK, std::string(kSixInks, sizeof kSixInks)),
     Mode::multichannel, 6, 0, "c"},
    {"multichannel16_two_inks_separate", 2, 16, false, Inks(Recipe(PHOTOMETRIC_SEPARATED, COMPRESSION_NONE, true), INKSET_MULTIINK, ""),
     Mode::multichannel, 2, 0, "c"},
    {"multichannel16_cmyk_and_spot", 5, 16, false, Recipe(PHOTOMETRIC_SEPARATED, COMPRESSION_LZW), Mode::multichannel, 5, 0, "c"},
    {"multichannel8_undeclared_samples", 3, 8, false, Recipe(PHOTOMETRIC_MINISBLACK), Mode::multichannel, 3, 0, "c"},
};

class TiffRoundTrip : public ::testing::TestWithParam<TiffCase> {};

// Each case makes two trips: file to document, checked against the generated samples, then
// document to a new file, checked against the first file's samples and tags. Reading the new file
// again then shows that nothing drifts.
TEST_P(TiffRoundTrip, ReadsHostConventionsAndWritesTheFileBack) {
  const TiffCase& c = GetParam();
  fixtures::TempFolder folder;
  // Neither 37 nor 21 is a multiple of 16, so tiled cases get 3 x 2 tiles with part-filled ones at
  // the right and bottom edges.
  fixtures::Raw raw = fixtures::MakeRaw(37, 21, c.spp, c.bits, c.isFloat, 7);
  std::string source = folder.path("source.tif");
  ASSERT_TRUE(fixtures::MakeTiff(source, raw, c.recipe));

  Document doc;
  std::string error;
  ASSERT_TRUE(imageio::ReadImageFile(source, doc, error)) << error;
  EXPECT_TRUE(expect::LayoutIs(doc, c.mode, c.bits, c.colour, c.extra));
  EXPECT_TRUE(expect::SamplesMatch(doc, raw, c.conv));
  // The second bound keeps the index inside the recipe's list if a row ever names more extra
  // planes than it declares kinds.
  for (int i = 0; i < c.extra && i < static_cast<int>(c.recipe.extraSamples.size()); ++i) {
    imageio::ExtraKind want = c.recipe.extraSamples[static_cast<size_t>(i)] == kAssociated ? imageio::ExtraKind::associatedAlpha
                              : c.recipe.extraSamples[static_cast<size_t>(i)] == kUnassociated ? imageio::ExtraKind::unassociatedAlpha
                                                                                             : imageio::ExtraKind::unspecified;
    EXPECT_EQ(doc.extraKinds[static_cast<size_t>(i)], want) << "extra plane " << i;
  }

  std::string written = folder.path("written.tif");
  ASSERT_TRUE(imageio::WriteImageFile(written, doc, error)) << error;
  fixtures::RawTiff back;
  ASSERT_TRUE(fixtures::ReadRawTiff(written, back));
  // This is exact equality, also at 16 bits, where the host scale has fewer steps than the file.
  // Host samples alone could not pass it; the original file values have to survive the document.
  EXPECT_TRUE(expect::RawEqual(back.raw, raw));
  // The tags must return as they were, so a min-is-white file is written min-is-white again
  // although the document holds it in the host's sense.
  EXPECT_EQ(back.photometric, c.recipe.photometric);
  EXPECT_EQ(back.planar, c.recipe.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  EXPECT_EQ(back.compression, c.recipe.compression);
  // Checked only when the recipe asks for a predictor; otherwise the writer's choice is left open.
  if (c.recipe.predictor) {
    EXPECT_EQ(back.predictor, c.recipe.predictor);
  }
  // For the five-sample CMYK and spot case this list is empty, so the writer must not declare the
  // fifth sample as an extra.
  EXPECT_EQ(back.extraSamples, c.recipe.extraSamples);
  EXPECT_EQ(back.sampleFormat, c.isFloat ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
  if (c.recipe.inkSet) {
    EXPECT_EQ(back.inkSet, c.recipe.inkSet);
  }

  // All sample vectors are compared whatever the depth, so one that the depth leaves unused must
  // agree as well. The ink names are compared here, between documents, and not in the raw file.
  Document again;
  ASSERT_TRUE(imageio::ReadImageFile(written, again, error)) << error;
  EXPECT_EQ(again.samples8, doc.samples8);
  EXPECT_EQ(again.samples16, doc.samples16);
  EXPECT_EQ(again.fileValues16, doc.fileValues16);
  EXPECT_EQ(again.samples32, doc.samples32);
  EXPECT_EQ(again.fileValues32, doc.fileValues32);
  EXPECT_EQ(again.meta.inkNames, doc.meta.inkNames);
}

// The case name becomes part of the test name, so googletest needs it unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, TiffRoundTrip, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Sub-byte samples and palettes become 8-bit documents.
TEST(TiffRead, ExpandsSubByteGreyAndPalettes) {
  fixtures::TempFolder folder;
  std::string error;
  for (int bits : {1, 2, 4}) {
    for (int photometric : {PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_MINISWHITE}) {
      SCOPED_TRACE(std::to_string(bits) + "-bit photometric " + std::to_string(photometric));
      // With 37 samples no row ends on a byte boundary: at 1 bit it takes 37 bits in 5 bytes and
      // leaves 3 bits of padding. A reader that ran rows together would fail from the second row
      // on.
      fixtures::Raw raw = fixtures::MakeRaw(37, 5, 1, bits, false, static_cast<uint32_t>(bits));
      std::string path = folder.path("bits.tif");
      ASSERT_TRUE(fixtures::MakeTiff(path, raw, Recipe(photometric, COMPRESSION_PACKBITS)));
      Document doc;
      ASSERT_TRUE(imageio::ReadImageFile(path, doc, error)) << error;
      EXPECT_EQ(doc.depth, 8);
      EXPECT_TRUE(expect::SamplesMatch(doc, raw, photometric == PHOTOMETRIC_MINISWHITE ? "i" : "c"));
    }
  }
  for (int bits : {4, 8}) {
    SCOPED_TRACE(std::to_string(bits) + "-bit palette");
    int entries = 1 << bits;
    fixtures::TiffRecipe recipe = Recipe(PHOTOMETRIC_PALETTE, COMPRESSION_LZW);
    // TIFF stores a colour map as all reds, then all greens, then all blues, in 16 bits.
    // Multiplying by 257 spreads a byte over that range, so 255 becomes 65535. Green entry 2 is
    // (74 + 91) % 256 = 165, stored as 42405.
    for (int channel = 0; channel < 3; ++channel)
      for (int i = 0; i < entries; ++i) recipe.colourMap.push_back(static_cast<uint16_t>(((i * 37 + channel * 91) % 256) * 257));
    fixtures::Raw raw = fixtures::MakeRaw(37, 5, 1, bits, false, 3);
    std::string path = folder.path("palette.tif");
    ASSERT_TRUE(fixtures::MakeTiff(path, raw, recipe));
    Document doc;
    ASSERT_TRUE(imageio::ReadImageFile(path, doc, error)) << error;
    ASSERT_EQ(doc.mode, Mode::rgb);
    ASSERT_EQ(doc.colourPlanes, 3);
    // The document interleaves its channels while the map keeps them apart. Index 5 of a 4-bit
    // palette has its green at 16 + 5 = 21, and dividing by 257 gives the exact byte back.
    for (size_t p = 0; p < raw.count(); ++p)
      for (int channel = 0; channel < 3; ++channel)
        ASSERT_EQ(doc.samples8[3 * p + static_cast<size_t>(channel)],
                  recipe.colourMap[static_cast<size_t>(channel * entries) + raw.v[p]] / 257)
            << "pixel " << p;
  }
}

// JPEG-compressed YCbCr TIFF: decoded as RGB, written back losslessly.
TEST(TiffRead, JpegCompressedYCbCrBecomesRgb) {
  fixtures::TempFolder folder;
  fixtures::Raw raw;
  raw.width = 48;
  raw.height = 32;
  raw.spp = 3;
  raw.bits = 8;
  // A gentle ramp keeps the JPEG loss small. Values run from 40 to 40 + 60 + 94 + 31 = 225, so
  // none clips at either end.
  for (int y = 0; y < raw.height; ++y)
    for (int x = 0; x < raw.width; ++x)
      for (int s = 0; s < 3; ++s) raw.v.push_back(static_cast<uint32_t>(40 + s * 30 + x * 2 + y));
  fixtures::TiffRecipe recipe = Recipe(PHOTOMETRIC_RGB);
  recipe.jpegYCbCr = true;
  std::string path = folder.path("jpeg.tif");
  ASSERT_TRUE(fixtures::MakeTiff(path, raw, recipe));
  Document doc;
  std::string error;
  ASSERT_TRUE(imageio::ReadImageFile(path, doc, error)) << error;
  ASSERT_EQ(doc.mode, Mode::rgb);
  ASSERT_EQ(doc.samples8.size(), raw.count());
  int worst = 0;
  for (size_t i = 0; i < raw.count(); ++i)
    worst = std::max(worst, std::abs(static_cast<int>(doc.samples8[i]) - static_cast<int>(raw.v[i])));
  // JPEG is lossy, so the decoded samples need only be near the originals; a swapped channel or a
  // missing colour conversion would go far beyond this.
  EXPECT_LE(worst, 12);
  std::string written = folder.path("written.tif");
  ASSERT_TRUE(imageio::WriteImageFile(written, doc, error)) << error;
  fixtures::RawTiff back;
  ASSERT_TRUE(fixtures::ReadRawTiff(written, back));
  EXPECT_EQ(back.photometric, PHOTOMETRIC_RGB);
  EXPECT_EQ(back.compression, COMPRESSION_ADOBE_DEFLATE);  // lossy compressions are not repeated
  // The comparison is with the document and not with the ramp: the loss happened before reading,
  // and writing must add none.
  for (size_t i = 0; i < raw.count(); ++i) ASSERT_EQ(back.raw.v[i], doc.samples8[i]);
}

}  // namespace

// Uncompressed rows that are document rows are read straight into the
// document: in strips, and by rows from a strip too large to read whole.
TEST(TiffRead, PlainRowsReadIntoTheDocument) {
  // A shape sets how the rows fall into strips; the pixels are plain 8-bit min-is-black grey in
  // both, which needs no conversion.
  struct Shape {
    const char* name;
    int width, height, rowsPerStrip;
  };
  // Fifty rows in strips of 7 make seven full strips and a last one of a single row, so a reader
  // must not assume full strips. The second shape is 4200 * 4000 = 16.8 million bytes in one
  // strip.
  const Shape shapes[] = {{"strips of 7 rows", 301, 50, 7}, {"one strip of 17 MB", 4200, 4000, 4000}};
  fixtures::TempFolder folder;
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    fixtures::Raw raw = fixtures::MakeRaw(shape.width, shape.height, 1, 8, false, 11);
    fixtures::TiffRecipe recipe = Recipe(PHOTOMETRIC_MINISBLACK);
    recipe.rowsPerStrip = shape.rowsPerStrip;
    const std::string path = folder.path("plain.tif");
    ASSERT_TRUE(fixtures::MakeTiff(path, raw, recipe));
    Document doc;
    std::string error;
    ASSERT_TRUE(imageio::ReadImageFile(path, doc, error)) << error;
    EXPECT_TRUE(expect::SamplesMatch(doc, raw, "c"));
  }
}
