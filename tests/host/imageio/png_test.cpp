// PNG files of every colour type and depth, made with libpng: read into
// host conventions, written back, and compared with the stored samples.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>

#include "host/imageio/image_file.h"
#include "tests/host/imageio/expect.h"
#include "tests/host/imageio/fixtures.h"

namespace {

using imageio::Document;
using imageio::Mode;

// colourType, bits and interlace describe the file to make; mode, colour and extra are the layout
// the Document must have after reading, colour planes and further planes counted apart.
struct PngCase {
  const char* name;
  int colourType;
  int bits;
  bool interlace;
  Mode mode;
  int colour;
  int extra;
};

// The default covers grey and palette images: a palette pixel is stored as one index, whatever it
// expands to.
int SamplesOf(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

// Palettes and grey below 8 bits are left out: the reader expands them, so the file written back
// could not equal the source. They have tests of their own below.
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
  // Neither 37 nor 21 is a multiple of 8, so the 8 x 8 pattern of interlaced files is cut at the
  // right and bottom edges.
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
  // PNG defines its alpha as not multiplied into the colours. The kind is looked up only where an
  // extra plane is expected, as the list may be empty otherwise.
  if (c.extra) {
    EXPECT_EQ(doc.extraKinds[0], imageio::ExtraKind::unassociatedAlpha);
  }
  EXPECT_TRUE(expect::SamplesMatch(doc, raw, "c"));

  std::string written = folder.path("written.png");
  ASSERT_TRUE(imageio::WriteImageFile(written, doc, error)) << error;
  fixtures::RawPng back;
  ASSERT_TRUE(fixtures::ReadRawPng(written, back));
  EXPECT_TRUE(expect::RawEqual(back.raw, raw));
  EXPECT_EQ(back.colourType, c.colourType);
  // The write call names no interlacing, so the Document has to carry it over from the source.
  EXPECT_EQ(back.interlace, c.interlace);
}

// Case names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, PngRoundTrip, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngRead, ExpandsSubByteGrey) {
  fixtures::TempFolder folder;
  for (int bits : {1, 2, 4}) {
    SCOPED_TRACE(std::to_string(bits) + "-bit grey");
    // 37 pixels do not fill the last byte of a row: at 1 bit they take 5 bytes with 3 bits unused,
    // at 2 bits 10 bytes with 6 unused, at 4 bits 19 bytes with 4 unused.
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
    // 53 is odd, so no two entries share a value in the same channel, and the channels of an entry
    // differ as well: entry 1 is 53, 124, 195. A wrong index or swapped channels cannot pass.
    for (int i = 0; i < entries; ++i)
      for (int channel = 0; channel < 3; ++channel)
        recipe.palette.push_back(static_cast<uint8_t>((i * 53 + channel * 71) % 256));
    // Only the first half of the entries gets an alpha, as tRNS may be shorter than the palette.
    // With 16 entries the values are 0, 31, 63 and so on to 223; none reaches 255, so listed
    // entries stay distinct from the opaque rest.
    for (int i = 0; i < entries / 2; ++i) recipe.paletteAlpha.push_back(static_cast<uint8_t>(i * 255 / (entries / 2)));
    fixtures::Raw raw = fixtures::MakeRaw(37, 5, 1, bits, false, 9);
    std::string path = folder.path("palette.png");
    ASSERT_TRUE(fixtures::MakePng(path, raw, recipe));
    Document doc;
    std::string error;
    ASSERT_TRUE(imageio::ReadImageFile(path, doc, error)) << error;
    // These two must stop the test on failure: the loop below indexes four samples per pixel.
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
      // The first pixel's own colour is made the transparent one, so at least one pixel matches
      // whatever MakeRaw produced; the count at the end relies on this.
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
        // A pixel is clear only if all its samples match; an RGB pixel that shares just the red
        // value stays opaque.
        for (int s = 0; s < spp; ++s) clear = clear && raw.v[p * static_cast<size_t>(spp) + static_cast<size_t>(s)] == recipe.transparent[s];
        transparentPixels += clear;
        double alpha = expect::HostSample(doc, p * planes + static_cast<size_t>(spp));
        // Full scale of 16-bit samples is 32768 in host terms, not the 65535 of the file.
        ASSERT_EQ(alpha, clear ? 0.0 : (bits == 8 ? 255.0 : 32768.0)) << "pixel " << p;
      }
      EXPECT_GE(transparentPixels, 1);
    }
  }
}

}  // namespace

namespace {

// The IDAT chunks' data of a PNG file, joined.
std::vector<uint8_t> ImageData(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> data;
  // The chunks start after the 8-byte signature, and a chunk takes 12 bytes besides its data:
  // length, type and CRC. IHDR at 8 with 13 bytes of data thus puts the next chunk at 33.
  for (size_t at = 8; at + 12 <= file.size();) {
    const size_t length = size_t(file[at]) << 24 | size_t(file[at + 1]) << 16 | size_t(file[at + 2]) << 8 | file[at + 3];
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0)
      data.insert(data.end(), file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
    at += 12 + length;
  }
  return data;
}

// Images of more than one piece of rows (about a megabyte each), smooth in
// their upper half (so that matches reach back into the piece before, and
// the row changes across to the left half and down the right half, where
// the Paeth filter wins), written at every kind of level and by one or several threads: one
// zlib stream whose checksum holds, and the same samples back through libpng.
TEST(PngWrite, RowPiecesJoinIntoOneZlibStream) {
  fixtures::TempFolder folder;
  struct Shape {
    int width, height, colourType, bits;
  };
  // With a filter byte per row these come to 1092520, 1101100 and 1080900 bytes, little more than
  // one piece. Smaller shapes could fit in a single piece and leave no join to test.
  for (const Shape& shape : {Shape{700, 520, PNG_COLOR_TYPE_RGB, 8}, Shape{500, 1100, PNG_COLOR_TYPE_GRAY, 16},
                             Shape{300, 900, PNG_COLOR_TYPE_RGB_ALPHA, 8}}) {
    const int spp = SamplesOf(shape.colourType);
    fixtures::Raw raw = fixtures::MakeRaw(shape.width, shape.height, spp, shape.bits, false, 5);
    const uint32_t top = (1u << shape.bits) - 1;
    for (int y = 0; y < shape.height / 2; ++y)
      for (int i = 0; i < shape.width * spp; ++i) {
        // All samples of a pixel get the same value. At x = 10, y = 2 in the left half it is 84,
        // with 83 to the left, 47 above and 46 between them: Paeth estimates 83 + 47 - 46 = 84 and
        // picks the nearer 83. In the right half it picks the row above instead, where a filter
        // fixed to one neighbour does well in one half only.
        const uint32_t x = uint32_t(i / spp), left = x < uint32_t(shape.width / 2);
        raw.v[size_t(y) * size_t(shape.width * spp) + size_t(i)] = (left ? uint32_t(y) * 37 + x : x * 37 + uint32_t(y)) % top;
      }
    fixtures::PngRecipe recipe;
    recipe.colourType = shape.colourType;
    const std::string source = folder.path("source.png");
    ASSERT_TRUE(fixtures::MakePng(source, raw, recipe));
    Document doc;
    std::string error;
    ASSERT_TRUE(imageio::ReadImageFile(source, doc, error)) << error;
    for (int level : {0, 1, 2, 6, 9})
      for (int threads : {1, 3}) {
        SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height) + " level " +
                     std::to_string(level) + " threads " + std::to_string(threads));
        imageio::WriteOptions options;
        options.compressionLevel = level;
        options.threads = threads;
        const std::string written = folder.path("written.png");
        ASSERT_TRUE(imageio::WriteImageFile(written, doc, error, options)) << error;
        const std::vector<uint8_t> stream = ImageData(fixtures::ReadBytes(written));
        const size_t rowBytes = size_t(shape.width) * size_t(spp) * size_t(shape.bits / 8);
        std::vector<uint8_t> filtered((rowBytes + 1) * size_t(shape.height));
        uLongf size = uLongf(filtered.size());
        // Z_OK needs the stream to end properly, its checksum to hold and the output to fit the
        // buffer, so a bad join between pieces fails here.
        ASSERT_EQ(uncompress(filtered.data(), &size, stream.data(), uLong(stream.size())), Z_OK);
        // A valid stream with rows missing would also give Z_OK; only the size shows it.
        EXPECT_EQ(size, filtered.size());
        int paethRows = 0;
        // A filtered row starts with its filter type, and 4 is Paeth.
        for (int y = 0; y < shape.height; ++y) paethRows += filtered[size_t(y) * (rowBytes + 1)] == 4;
        if (level >= 4) {
          EXPECT_GT(paethRows, 0);  // the content is made for it: the filter is tried and checked
        }
        // A wrongly filtered row still inflates with a good checksum; only undoing the filters and
        // comparing samples reveals it.
        fixtures::RawPng back;
        ASSERT_TRUE(fixtures::ReadRawPng(written, back));
        EXPECT_TRUE(expect::RawEqual(back.raw, raw));
      }
  }
}

}  // namespace
