// Writes the seed corpus of every fuzz target: small image files of many
// shapes made by the host's own writers, preferences files of telling sizes,
// script files, and item texts. (The resource seeds are compiled tables,
// made by the build.) Usage: make_seeds FOLDER; each target gets FOLDER/NAME.
#include "host/imageio/image_file.h"
#include "tests/host/imageio/fixtures.h"
#include "tests/random_images.h"

#include <png.h>
#include <tiffio.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using imageio::Document;
using imageio::Mode;

// The string goes out by its length and in binary mode, so seeds with NUL bytes inside, such as
// the preferences blocks, reach the file whole.
bool Save(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return bool(out);
}

// One pixel layout: depth is the bits per sample, and colour plus extra is the number of planes.
// So rgba8 is 3 colour planes and 1 extra, all of 8 bits.
struct Shape {
  const char* name;
  Mode mode;
  int depth;
  int colour;
  int extra;
};

// Each shape in every format that takes it (a writer refuses what its format
// cannot hold).
const Shape kShapes[] = {
    {"grey8", Mode::grey, 8, 1, 0},      {"grey16", Mode::grey, 16, 1, 0},  {"greyalpha8", Mode::grey, 8, 1, 1},
    {"rgb8", Mode::rgb, 8, 3, 0},        {"rgba8", Mode::rgb, 8, 3, 1},     {"rgba16", Mode::rgb, 16, 3, 1},
    {"cmyk8", Mode::cmyk, 8, 4, 0},      {"cmyk16", Mode::cmyk, 16, 4, 0},  {"lab8", Mode::lab, 8, 3, 0},
    {"lab16", Mode::lab, 16, 3, 0},      {"multi8", Mode::multichannel, 8, 2, 0},
    {"grey32", Mode::grey, 32, 1, 0},    {"rgb32", Mode::rgb, 32, 3, 0},
};

int WriteImages(const std::string& folder) {
  int written = 0;
  for (const Shape& s : kShapes) {
    Document doc;
    std::string why;
    // A shape that cannot be allocated is passed over and does not count.
    if (!imageio::AllocateDocument(doc, 9, 7, s.depth, s.mode, s.colour, s.extra, why)) continue;
    // One kind for each extra plane; with extra 0 the list stays empty.
    doc.extraKinds.assign(size_t(s.extra), imageio::ExtraKind::unassociatedAlpha);
    // The seed depends on the shape alone, for instance 8 + 3 * 7 + 1 * 31 = 60 for rgba8.
    fixtures::FillRandom(doc, unsigned(s.depth + s.colour * 7 + s.extra * 31));
    doc.meta.texts.push_back({"Comment", "seed", false, false, "", ""});
    // target is the folder of the fuzz target, which main has to make first, and extension is the
    // one the file gets: rgba8 becomes FOLDER/tiff/rgba8.tif for the TIFF target.
    const struct {
      const char* target;
      const char* extension;
    } formats[] = {{"png", "png"}, {"tiff", "tif"}, {"jpeg", "jpg"}};
    for (const auto& f : formats) {
      imageio::WriteOptions options;
      options.compressionLevel = 6;
      // A refusal is expected here and is no error: the file is not counted, and the reason is
      // printed only when DOG_SEEDS_VERBOSE is set, to whatever value.
      if (imageio::WriteImageFile(folder + "/" + f.target + "/" + s.name + "." + f.extension, doc, why, options))
        ++written;
      else if (std::getenv("DOG_SEEDS_VERBOSE"))
        std::fprintf(stderr, "%s\n", why.c_str());
    }
  }
  return written;
}

// Layouts the host never writes but reads: made with the libraries directly.
int WriteLibraryImages(const std::string& folder) {
  using fixtures::Raw;
  int written = 0;
  // Neither 13 samples of 1 bit nor 9 samples of 4 bits fill whole bytes, so the rows of bits1 and
  // bits4 end in padding bits that a reader has to skip.
  const Raw grey8 = fixtures::MakeRaw(11, 6, 1, 8, false, 1), rgb8 = fixtures::MakeRaw(11, 6, 3, 8, false, 2);
  const Raw rgba16 = fixtures::MakeRaw(7, 5, 4, 16, false, 3), bits1 = fixtures::MakeRaw(13, 4, 1, 1, false, 4);
  const Raw bits4 = fixtures::MakeRaw(9, 5, 1, 4, false, 5), floats = fixtures::MakeRaw(6, 4, 1, 32, true, 6);
  const Raw cmyk = fixtures::MakeRaw(8, 5, 4, 8, false, 7), separate = fixtures::MakeRaw(9, 7, 3, 16, false, 8);

  // Sixteen entries, so that every 4-bit sample of bits4 has a colour; the last one is (240, 240,
  // 7). The alpha list is shorter on purpose of the format: PNG treats entries past its end as
  // opaque.
  fixtures::PngRecipe palette;
  palette.colourType = PNG_COLOR_TYPE_PALETTE;
  for (int i = 0; i < 16; ++i) palette.palette.insert(palette.palette.end(), {uint8_t(i * 16), uint8_t(255 - i), 7});
  palette.paletteAlpha = {0, 128, 255};
  written += fixtures::MakePng(folder + "/png/palette.png", bits4, palette);
  // Many optional parts in one file, so that a single seed leads the fuzzer to the code for each.
  // Orientation 6 is a quarter turn, which swaps width and height.
  fixtures::PngRecipe interlaced;
  interlaced.colourType = PNG_COLOR_TYPE_RGB;
  interlaced.interlace = true;
  interlaced.transparentColour = true;
  interlaced.transparent[0] = 3;
  interlaced.icc = fixtures::MinimalIcc("RGB ");
  interlaced.exif = fixtures::OrientationExif(6);
  interlaced.ppmX = interlaced.ppmY = 2835;
  interlaced.texts = {{"Title", "seed"}};
  written += fixtures::MakePng(folder + "/png/interlaced.png", rgb8, interlaced);
  fixtures::PngRecipe bilevel;
  bilevel.colourType = PNG_COLOR_TYPE_GRAY;
  written += fixtures::MakePng(folder + "/png/bits1.png", bits1, bilevel);
  fixtures::PngRecipe rgba;
  rgba.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  written += fixtures::MakePng(folder + "/png/rgba16.png", rgba16, rgba);

  // The tile is larger than the 11 by 6 image, so one tile holds all of it and the rest is
  // padding. Predictor 2 stores differences between neighbouring samples.
  fixtures::TiffRecipe tiled;
  tiled.tile = 16;
  tiled.compression = COMPRESSION_ADOBE_DEFLATE;
  tiled.predictor = 2;
  written += fixtures::MakeTiff(folder + "/tiff/tiled.tif", grey8, tiled);
  // Each colour has its own strips of 2 rows, and as 7 rows do not divide by 2, the last strip of
  // each holds a single row. The samples have 16 bits, so the byte order matters for them too, not
  // just for the tags.
  fixtures::TiffRecipe planes;
  planes.photometric = PHOTOMETRIC_RGB;
  planes.separate = true;
  planes.compression = COMPRESSION_LZW;
  planes.bigEndian = true;
  planes.rowsPerStrip = 2;
  written += fixtures::MakeTiff(folder + "/tiff/separate.tif", separate, planes);
  // Sample 0 means white here, the reverse of the bilevel PNG above made from the same samples.
  fixtures::TiffRecipe whiteIsZero;
  whiteIsZero.photometric = PHOTOMETRIC_MINISWHITE;
  whiteIsZero.compression = COMPRESSION_PACKBITS;
  written += fixtures::MakeTiff(folder + "/tiff/bits1.tif", bits1, whiteIsZero);
  // Predictor 3 is defined for floating-point samples only, hence the 32-bit float image.
  fixtures::TiffRecipe floatRecipe;
  floatRecipe.predictor = 3;
  floatRecipe.compression = COMPRESSION_ADOBE_DEFLATE;
  written += fixtures::MakeTiff(folder + "/tiff/float.tif", floats, floatRecipe);
  // Orientation 3 is a half turn, which keeps width and height, unlike the quarter turns in the
  // PNG and JPEG seeds.
  fixtures::TiffRecipe inks;
  inks.photometric = PHOTOMETRIC_SEPARATED;
  inks.inkSet = 1;
  inks.xResolution = inks.yResolution = 300;
  inks.orientation = 3;
  written += fixtures::MakeTiff(folder + "/tiff/cmyk.tif", cmyk, inks);
  // Associated alpha means colours already multiplied by it, while WriteImages marks its extra
  // planes as unassociated.
  fixtures::TiffRecipe alpha;
  alpha.photometric = PHOTOMETRIC_RGB;
  alpha.extraSamples = {EXTRASAMPLE_ASSOCALPHA};
  written += fixtures::MakeTiff(folder + "/tiff/associated.tif", rgba16, alpha);
  fixtures::TiffRecipe colourMap;
  colourMap.photometric = PHOTOMETRIC_PALETTE;
  // A TIFF colour map lists all reds, then all greens, then all blues, so the channel is the outer
  // loop. The largest entry is 15 * 4000 + 2 * 100 = 60200, within 16 bits.
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 16; ++i) colourMap.colourMap.push_back(uint16_t(i * 4000 + c * 100));
  written += fixtures::MakeTiff(folder + "/tiff/palette.tif", bits4, colourMap);
  fixtures::TiffRecipe jpegInTiff;
  jpegInTiff.photometric = PHOTOMETRIC_RGB;
  jpegInTiff.jpegYCbCr = true;
  written += fixtures::MakeTiff(folder + "/tiff/jpeg.tif", fixtures::MakeRaw(16, 16, 3, 8, false, 9), jpegInTiff);

  // The APP14 marker tells a reader how the four inks were coded; without it the reader must
  // settle that by itself.
  fixtures::JpegRecipe plainCmyk;
  plainCmyk.colourSpace = 4;
  plainCmyk.dropApp14 = true;
  written += fixtures::MakeJpeg(folder + "/jpeg/cmyk-no-app14.jpg", cmyk, plainCmyk);
  fixtures::JpegRecipe tagged;
  tagged.colourSpace = 2;
  tagged.fullChroma = true;
  tagged.exif = fixtures::OrientationExif(8);
  tagged.icc = fixtures::MinimalIcc("RGB ");
  tagged.densityUnit = 1;
  tagged.xDensity = tagged.yDensity = 72;
  tagged.comment = "seed";
  written += fixtures::MakeJpeg(folder + "/jpeg/tagged.jpg", rgb8, tagged);
  return written;
}

// Writes one complete file and cuts or lengthens it at telling places. The layout is a numeric
// block of 1024 bytes, 48 string blocks of 1024 bytes each and, from 50176 on, a second numeric
// block of 3072 bytes.
void WritePreferences(const std::string& folder) {
  const size_t kLayout = 53248;
  // Zeros, so a string block that is not filled below starts with NUL and is read as no text.
  std::string full(kLayout, '\0');
  for (size_t i = 0; i < 1024; ++i) full[i] = char(i * 7);
  const float values[] = {6.0f, 1.0f / 72.0f};
  std::memcpy(&full[8], &values[0], 4);
  std::memcpy(&full[12], &values[1], 4);
  const char path[] = "/home/user/record.txt";
  // sizeof takes in the closing NUL, which ends the text inside its block.
  std::memcpy(&full[1024 * 3], path, sizeof path);
  std::memset(&full[1024 * 5], 'x', 1024);  // a block without a NUL
  for (size_t i = 50176; i < kLayout; ++i) full[i] = char(i * 13);
  Save(folder + "/full", full);
  // Bytes past the layout, which preferences_fuzz.cpp expects to survive the write.
  Save(folder + "/long", full + std::string(3000, 'T'));
  Save(folder + "/numeric-only", full.substr(0, 1024));
  // Shorter than the first numeric block, so no string is read at all.
  Save(folder + "/short", full.substr(0, 700));
  // 30000 bytes hold the numeric block, 28 whole string blocks and 304 bytes of the next one.
  Save(folder + "/cut-in-strings", full.substr(0, 30000));
  // Every string block is whole, but only 824 bytes of the second numeric block are there.
  Save(folder + "/cut-in-second-block", full.substr(0, 51000));
  Save(folder + "/empty", "");
}

void WriteScripts(const std::string& folder) {
  Save(folder + "/dog", R"({"values": [{"key": "DOGa", "type": "float", "value": 1.5},
{"key": "DOGb", "type": "float", "value": 4}, {"key": "DOGc", "type": "float", "value": 100}]})");
  Save(folder + "/kinds", R"({"values": [{"key": "cnt ", "type": "integer", "value": -3},
{"key": "flag", "type": "boolean", "value": true}, {"key": "Pth ", "type": "text", "value": "/home/me/r.txt"},
{"key": "unCd", "type": "enumerated", "enumType": "UniT", "value": 6},
{"key": "rBut", "type": "enumerated", "enumType": "rBxx", "value": "abcd"}]})");
  // DOGa and DOGb come twice, as the last value in range wins. 4.0000001 rounds to 4 when narrowed
  // to float, and -0.0 differs from 0 only in its sign bit, which the playback target's memcmp
  // sees.
  Save(folder + "/edges", R"({"values": [{"key": "DOGa", "type": "float", "value": "nan"},
{"key": "DOGb", "type": "float", "value": "inf"}, {"key": "DOGc", "type": "integer", "value": 200},
{"key": "DOGa", "type": "float", "value": 4.0000001}, {"key": "DOGb", "type": "float", "value": -0.0}]})");
  Save(folder + "/empty", R"({"values": []})");
}

void WriteDecimals(const std::string& folder) {
  // Besides plain numbers there are malformed texts, more digits than a float holds, the largest
  // finite float, and 1e-45, which rounds to the smallest one above zero.
  const char* texts[] = {"1.5", "-0.25", "3.5e-4", "1e38", "12345678901234567890", "1.2.3", "  7,5 ", "-e-",
                         "0.000001", "99999.9", "3.4028235e38", "1e-45"};
  int n = 0;
  for (const char* t : texts) {
    // The first byte is the number of decimal places, 0 to 6: text8 asks for 1 place. It is built
    // by count because for text0 and text7 it is a NUL, which a C string would lose.
    Save(folder + "/text" + std::to_string(n), std::string(1, char(n % 7)) + t);
    ++n;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds FOLDER\n");
    return 2;
  }
  const std::string root = argv[1];
  // The empty name comes first, since the root must exist before its subfolders. A folder that is
  // already there makes mkdir fail harmlessly, so its result is not looked at.
  for (const char* target : {"", "/png", "/tiff", "/jpeg", "/preferences", "/playback", "/decimal_text"})
    mkdir((root + target).c_str(), 0755);
  const int images = WriteImages(root) + WriteLibraryImages(root);
  WritePreferences(root + "/preferences");
  WriteScripts(root + "/playback");
  WriteDecimals(root + "/decimal_text");
  std::printf("seeds: %d image files, preferences, scripts and texts in %s\n", images, root.c_str());
  // Only the image count decides the exit status.
  return images > 0 ? 0 : 1;
}
