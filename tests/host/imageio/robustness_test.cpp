// Damaged files of each format, by random byte changes and cuts: every read
// ends with a document or a one-line message, never a crash. The sanitizer
// build makes this a memory-safety check of the readers.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <random>

#include "host/imageio/image_file.h"
#include "tests/host/imageio/fixtures.h"

namespace {

// Each seed sends a reader down a different path: 16-bit RGBA with EXIF and text, an interlaced
// 4-bit palette, CMYK with alpha under LZW, tiled float planes, and a CMYK JPEG. They come back as
// bytes, so each round can damage a fresh copy.
std::vector<std::vector<uint8_t>> Seeds(const fixtures::TempFolder& folder) {
  std::vector<std::vector<uint8_t>> seeds;
  fixtures::PngRecipe png;
  png.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  png.exif = fixtures::OrientationExif(6);
  png.texts = {{"Title", "seed"}};
  fixtures::MakePng(folder.path("a.png"), fixtures::MakeRaw(13, 9, 4, 16, false, 1), png);
  // The same recipe goes on, so b.png carries the EXIF block and the text of a.png as well.
  png.colourType = PNG_COLOR_TYPE_PALETTE;
  png.interlace = true;
  // Sixteen RGB entries, one for each 4-bit index; the largest value is 47 * 5 = 235, so none
  // wraps.
  for (int i = 0; i < 16 * 3; ++i) png.palette.push_back(static_cast<uint8_t>(i * 5));
  png.paletteAlpha = {0, 128};
  fixtures::MakePng(folder.path("b.png"), fixtures::MakeRaw(13, 9, 1, 4, false, 2), png);
  fixtures::TiffRecipe tiff;
  tiff.photometric = PHOTOMETRIC_SEPARATED;
  tiff.compression = COMPRESSION_LZW;
  tiff.extraSamples = {EXTRASAMPLE_UNASSALPHA};
  tiff.icc = fixtures::MinimalIcc("CMYK");
  fixtures::MakeTiff(folder.path("c.tif"), fixtures::MakeRaw(13, 9, 5, 16, false, 3), tiff);
  // Start from defaults again, or the CMYK profile and the alpha tag would leak into the RGB file.
  tiff = fixtures::TiffRecipe();
  tiff.photometric = PHOTOMETRIC_RGB;
  // On 21 x 19 pixels this makes 2 x 2 tiles in each plane, and all but the first are partly
  // padding.
  tiff.tile = 16;
  tiff.separate = true;
  tiff.compression = COMPRESSION_ADOBE_DEFLATE;
  fixtures::MakeTiff(folder.path("d.tif"), fixtures::MakeRaw(21, 19, 3, 32, true, 4), tiff);
  fixtures::JpegRecipe jpeg;
  jpeg.colourSpace = JCS_CMYK;
  jpeg.exif = fixtures::OrientationExif(3);
  fixtures::MakeJpeg(folder.path("e.jpg"), fixtures::MakeRaw(17, 11, 4, 8, false, 5), jpeg);
  for (const char* name : {"a.png", "b.png", "c.tif", "d.tif", "e.jpg"}) seeds.push_back(fixtures::ReadBytes(folder.path(name)));
  return seeds;
}

TEST(Robustness, DamagedFilesNeverCrashTheReaders) {
  fixtures::TempFolder folder;
  // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
  std::mt19937 random(2024);
  imageio::ReadOptions options;
  options.maxBytes = 64 << 20;
  int read = 0, refused = 0;
  for (const auto& seed : Seeds(folder)) {
    // The cut below takes a remainder by size - 8, which must not be zero.
    ASSERT_GT(seed.size(), 16u);
    for (int round = 0; round < 300; ++round) {
      std::vector<uint8_t> bytes = seed;
      int changes = 1 + static_cast<int>(random() % 8);
      for (int k = 0; k < changes; ++k) {
        size_t at = random() % bytes.size();
        switch (random() % 3) {
          case 0: bytes[at] = static_cast<uint8_t>(random()); break;
          case 1: bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
          default: bytes[at] = random() % 2 ? 0xFF : 0x00; break;
        }
      }
      // Every fifth round also cuts the file to between 8 and size - 1 bytes: a 100-byte seed
      // keeps 8 to 99.
      if (round % 5 == 0) bytes.resize(8 + random() % (bytes.size() - 8));
      imageio::Document doc;
      std::string error;
      if (imageio::ReadImageMemory(bytes.data(), bytes.size(), "damaged", doc, error, options)) {
        ++read;
        // Damage may still leave a readable file, but then the buffer of its depth must hold
        // exactly the samples its dimensions promise.
        size_t samples = doc.samplesPerRow() * static_cast<size_t>(doc.height);
        size_t held = doc.depth == 8 ? doc.samples8.size() : doc.depth == 16 ? doc.samples16.size() : doc.samples32.size();
        ASSERT_EQ(held, samples);
      } else {
        ++refused;
        ASSERT_FALSE(error.empty());
        ASSERT_EQ(error.find('\n'), std::string::npos) << error;
      }
    }
  }
  EXPECT_GT(refused, 0);
  RecordProperty("read", read);
  RecordProperty("refused", refused);
}

}  // namespace
