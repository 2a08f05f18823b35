// What users expect to keep: ICC profile, resolution, orientation and texts,
// through a round trip in each format and across formats.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <cmath>

#include "host/imageio/exif.h"
#include "host/imageio/image_file.h"
#include "tests/host/imageio/fixtures.h"

namespace {

using imageio::Document;
using imageio::ResolutionUnit;

const std::string kDescription = "Harbour at dawn";

// Key and value must match in one and the same entry. Other texts and repeated keys are passed
// over, so a reader may add entries without failing the tests.
bool HasText(const Document& doc, const std::string& key, const std::string& value) {
  for (const auto& t : doc.meta.texts)
    if (t.key == key && t.value == value) return true;
  return false;
}

TEST(Metadata, TiffKeepsProfileResolutionOrientationAndTexts) {
  fixtures::TempFolder folder;
  fixtures::TiffRecipe recipe;
  recipe.photometric = PHOTOMETRIC_RGB;
  recipe.icc = fixtures::MinimalIcc("RGB ");
  // The two axes differ so that swapped or copied values show up.
  recipe.xResolution = 300;
  recipe.yResolution = 150;
  recipe.resolutionUnit = RESUNIT_INCH;
  recipe.orientation = ORIENTATION_RIGHTTOP;
  recipe.description = kDescription;
  ASSERT_TRUE(fixtures::MakeTiff(folder.path("source.tif"), fixtures::MakeRaw(9, 7, 3, 8, false, 1), recipe));
  Document doc;
  std::string error;
  ASSERT_TRUE(imageio::ReadImageFile(folder.path("source.tif"), doc, error)) << error;
  EXPECT_EQ(doc.meta.icc, recipe.icc);
  EXPECT_TRUE(doc.meta.resolution.present);
  EXPECT_EQ(doc.meta.resolution.x, 300);
  EXPECT_EQ(doc.meta.resolution.y, 150);
  EXPECT_EQ(doc.meta.resolution.unit, ResolutionUnit::inch);
  EXPECT_EQ(doc.meta.orientation, ORIENTATION_RIGHTTOP);
  EXPECT_TRUE(HasText(doc, "Description", kDescription));

  ASSERT_TRUE(imageio::WriteImageFile(folder.path("written.tif"), doc, error)) << error;
  // The written file is read with the fixture, not with ReadImageFile, so that an error made alike
  // in reader and writer cannot cancel itself out.
  fixtures::RawTiff back;
  ASSERT_TRUE(fixtures::ReadRawTiff(folder.path("written.tif"), back));
  EXPECT_EQ(back.icc, recipe.icc);
  EXPECT_EQ(back.xResolution, 300);
  EXPECT_EQ(back.yResolution, 150);
  EXPECT_EQ(back.resolutionUnit, RESUNIT_INCH);
  EXPECT_EQ(back.orientation, ORIENTATION_RIGHTTOP);
  EXPECT_EQ(back.description, kDescription);
}

TEST(Metadata, PngKeepsProfileResolutionExifAndTexts) {
  fixtures::TempFolder folder;
  fixtures::PngRecipe recipe;
  recipe.colourType = PNG_COLOR_TYPE_GRAY;
  recipe.icc = fixtures::MinimalIcc("GRAY");
  // 300 and 150 dots per inch as whole pixels per metre: 300 / 0.0254 = 11811.02 and 150 / 0.0254
  // = 5905.5, rounded up to 5906.
  recipe.ppmX = 11811;
  recipe.ppmY = 5906;
  // PNG has no orientation field, so the 6 expected in doc.meta.orientation can only come out of
  // this Exif block.
  recipe.exif = fixtures::OrientationExif(6);
  recipe.texts = {{"Title", "Pier"}, {"Author", "Someone"}};
  ASSERT_TRUE(fixtures::MakePng(folder.path("source.png"), fixtures::MakeRaw(9, 7, 1, 8, false, 1), recipe));
  Document doc;
  std::string error;
  ASSERT_TRUE(imageio::ReadImageFile(folder.path("source.png"), doc, error)) << error;
  EXPECT_EQ(doc.meta.icc, recipe.icc);
  EXPECT_EQ(doc.meta.resolution.unit, ResolutionUnit::metre);
  EXPECT_EQ(doc.meta.resolution.x, 11811);
  EXPECT_EQ(doc.meta.orientation, 6);
  EXPECT_TRUE(HasText(doc, "Title", "Pier"));

  ASSERT_TRUE(imageio::WriteImageFile(folder.path("written.png"), doc, error)) << error;
  fixtures::RawPng back;
  ASSERT_TRUE(fixtures::ReadRawPng(folder.path("written.png"), back));
  EXPECT_EQ(back.icc, recipe.icc);
  EXPECT_EQ(back.ppmX, 11811u);
  EXPECT_EQ(back.ppmY, 5906u);
  EXPECT_EQ(back.ppmUnit, PNG_RESOLUTION_METER);
  EXPECT_EQ(imageio::ExifOrientation(back.exif), 6);
  // The texts are compared as a whole: one that is lost, changed or added by the writer fails
  // here.
  EXPECT_EQ(back.texts, recipe.texts);
}

TEST(Metadata, JpegKeepsProfileExifDensityAndComment) {
  fixtures::TempFolder folder;
  fixtures::JpegRecipe recipe;
  recipe.colourSpace = JCS_RGB;
  recipe.icc = fixtures::MinimalIcc("RGB ");
  recipe.exif = fixtures::OrientationExif(3);
  // Unit 1 is dots per inch in a JFIF header, hence ResolutionUnit::inch after reading.
  recipe.densityUnit = 1;
  recipe.xDensity = 240;
  recipe.yDensity = 240;
  recipe.comment = "taken at noon";
  ASSERT_TRUE(fixtures::MakeJpeg(folder.path("source.jpg"), fixtures::MakeRaw(16, 16, 3, 8, false, 1), recipe));
  Document doc;
  std::string error;
  ASSERT_TRUE(imageio::ReadImageFile(folder.path("source.jpg"), doc, error)) << error;
  EXPECT_EQ(doc.meta.icc, recipe.icc);
  EXPECT_EQ(doc.meta.orientation, 3);
  EXPECT_EQ(doc.meta.resolution.unit, ResolutionUnit::inch);
  EXPECT_EQ(doc.meta.resolution.x, 240);
  // A JPEG comment marker carries no key; the reader files it under "Comment", and the writer must
  // turn that entry back into a marker.
  EXPECT_TRUE(HasText(doc, "Comment", recipe.comment));

  ASSERT_TRUE(imageio::WriteImageFile(folder.path("written.jpg"), doc, error)) << error;
  fixtures::RawJpeg back;
  ASSERT_TRUE(fixtures::ReadRawJpeg(folder.path("written.jpg"), back));
  EXPECT_EQ(back.icc, recipe.icc);
  EXPECT_TRUE(back.hasExif);
  EXPECT_EQ(back.densityUnit, 1);
  EXPECT_EQ(back.xDensity, 240);
  // hasExif only tells that a block is there, so a second reading checks the orientation and the
  // comment in the written file.
  Document again;
  ASSERT_TRUE(imageio::ReadImageFile(folder.path("written.jpg"), again, error)) << error;
  EXPECT_EQ(again.meta.orientation, 3);
  EXPECT_TRUE(HasText(again, "Comment", recipe.comment));
}

// TIFF -> PNG -> TIFF and PNG -> JPEG: the profile travels unchanged, the
// resolution in each format's unit, the orientation through Exif where the
// format has no tag of its own.
TEST(Metadata, SurvivesChangesOfFormat) {
  fixtures::TempFolder folder;
  fixtures::TiffRecipe recipe;
  recipe.photometric = PHOTOMETRIC_RGB;
  recipe.icc = fixtures::MinimalIcc("RGB ");
  // No unit is set in this recipe; the 11811 expected below holds only if these values count as
  // dots per inch.
  recipe.xResolution = 300;
  recipe.yResolution = 300;
  recipe.orientation = ORIENTATION_LEFTBOT;
  ASSERT_TRUE(fixtures::MakeTiff(folder.path("a.tif"), fixtures::MakeRaw(9, 7, 3, 8, false, 1), recipe));
  Document doc;
  std::string error;
  ASSERT_TRUE(imageio::ReadImageFile(folder.path("a.tif"), doc, error)) << error;
  ASSERT_TRUE(imageio::WriteImageFile(folder.path("b.png"), doc, error)) << error;
  fixtures::RawPng png;
  ASSERT_TRUE(fixtures::ReadRawPng(folder.path("b.png"), png));
  EXPECT_EQ(png.icc, recipe.icc);
  EXPECT_EQ(png.ppmX, 11811u);  // 300 / 0.0254, rounded
  // The TIFF recipe gives no Exif, only the orientation tag, so the PNG writer has to build a
  // block around the value.
  EXPECT_EQ(imageio::ExifOrientation(png.exif), ORIENTATION_LEFTBOT);

  // From here on the chain uses what was read from the PNG, not the first document; anything the
  // PNG failed to carry is missing in the TIFF and the JPEG too.
  Document fromPng;
  ASSERT_TRUE(imageio::ReadImageFile(folder.path("b.png"), fromPng, error)) << error;
  EXPECT_EQ(fromPng.meta.orientation, ORIENTATION_LEFTBOT);
  ASSERT_TRUE(imageio::WriteImageFile(folder.path("c.tif"), fromPng, error)) << error;
  fixtures::RawTiff tiff;
  ASSERT_TRUE(fixtures::ReadRawTiff(folder.path("c.tif"), tiff));
  EXPECT_EQ(tiff.icc, recipe.icc);
  EXPECT_EQ(tiff.orientation, ORIENTATION_LEFTBOT);
  // Pixels per metre become pixels per centimetre: 11811 / 100 = 118.11, and 118.11 * 2.54 =
  // 299.9994. The rounding to whole pixels per metre stays in the value, hence the tolerance.
  EXPECT_EQ(tiff.resolutionUnit, RESUNIT_CENTIMETER);
  EXPECT_NEAR(tiff.xResolution * 2.54, 300.0, 0.01);

  ASSERT_TRUE(imageio::WriteImageFile(folder.path("d.jpg"), fromPng, error)) << error;
  fixtures::RawJpeg jpeg;
  ASSERT_TRUE(fixtures::ReadRawJpeg(folder.path("d.jpg"), jpeg));
  EXPECT_EQ(jpeg.icc, recipe.icc);
  EXPECT_EQ(jpeg.densityUnit, 1);
  // JPEG densities are whole numbers. 11811 * 0.0254 = 299.9994 must be rounded, since cutting it
  // off would give 299.
  EXPECT_EQ(jpeg.xDensity, 300);
  Document fromJpeg;
  ASSERT_TRUE(imageio::ReadImageFile(folder.path("d.jpg"), fromJpeg, error)) << error;
  EXPECT_EQ(fromJpeg.meta.orientation, ORIENTATION_LEFTBOT);
}

// Exif blocks as files carry them: either byte order, the tag among others,
// damaged blocks read as no orientation.
TEST(Metadata, ExifOrientationInBothByteOrders) {
  std::vector<uint8_t> big = fixtures::OrientationExif(5);
  EXPECT_EQ(imageio::ExifOrientation(big), 5);
  // Byte order mark, 42, and the IFD at offset 8 with two entries of 12 bytes. Orientation is the
  // second, so the search must step over Make, and its value 7 is a 16-bit number with the low
  // byte first.
  std::vector<uint8_t> little = {'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0,
                                 0x0F, 0x01, 2, 0, 4, 0, 0, 0, 'A', 'B', 'C', 0,  // Make
                                 0x12, 0x01, 3, 0, 1, 0, 0, 0, 7, 0, 0, 0,        // Orientation
                                 0, 0, 0, 0};
  EXPECT_EQ(imageio::ExifOrientation(little), 7);
  // Header, entry count and one entry take 8 + 2 + 12 = 22 bytes, so 15 cannot hold a whole entry.
  // The answer is 0, no orientation, not a read past the end.
  std::vector<uint8_t> cut(big.begin(), big.begin() + 15);
  EXPECT_EQ(imageio::ExifOrientation(cut), 0);
  std::vector<uint8_t> farOffset = big;
  // Bytes 4 to 7 hold the IFD offset, high byte first, so byte 7 is its lowest.
  farOffset[7] = 200;  // IFD beyond the block
  EXPECT_EQ(imageio::ExifOrientation(farOffset), 0);
  Document doc;
  // Orientation 1 is the normal one and this document has no Exif of its own, so there is nothing
  // to write.
  doc.meta.orientation = 1;
  EXPECT_TRUE(imageio::ExifForOutput(doc).empty());
  doc.meta.orientation = 8;
  EXPECT_EQ(imageio::ExifOrientation(imageio::ExifForOutput(doc)), 8);
  // The block says 7 and the document says 2. The document's value must win, or an orientation
  // changed after reading would be undone by the old block.
  doc.meta.exif = little;
  doc.meta.orientation = 2;
  EXPECT_EQ(imageio::ExifOrientation(imageio::ExifForOutput(doc)), 2);
}

}  // namespace
