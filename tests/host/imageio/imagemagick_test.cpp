// Files made by ImageMagick from raw samples are read with the values they
// were made from; files written here are read by ImageMagick with the values
// they were written from. A second, independent view of each convention.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>

#include "host/imageio/image_file.h"
#include "tests/host/imageio/expect.h"
#include "tests/host/imageio/fixtures.h"

namespace {

using imageio::Document;
using imageio::Mode;

// Checks the host's reader and writer against ImageMagick's convert, in both directions. Going in,
// big-endian raw samples are put in a temporary folder, convert turns them into an image, and
// ReadImageFile must give a Document that matches the same samples. Going out, a Document is
// filled and saved with WriteImageFile, convert dumps it back to raw, and FromRawBytes turns the
// dump into samples to compare. The tables kMade and kWritten drive the two parameterised tests;
// float TIFF and min-is-white have tests of their own. Commands go through a POSIX shell, and a
// convert that cannot be run fails the test instead of skipping it.
std::string ConvertProgram() { return access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "convert"; }

// Inside single quotes the shell leaves everything alone except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs convert with the arguments; its messages go to log for the failure text.
::testing::AssertionResult Convert(const std::vector<std::string>& args, const std::string& log) {
  std::string command = Quote(ConvertProgram());
  for (const auto& a : args) command += " " + Quote(a);
  // The redirection stays outside Quote, or the shell would pass it to convert as an argument.
  command += " >" + Quote(log) + " 2>&1";
  // std::system gives a wait status, not the plain exit code; zero still means that the command
  // ran and exited with 0.
  int status = std::system(command.c_str());
  if (status == 0) return ::testing::AssertionSuccess();
  std::vector<uint8_t> text = fixtures::ReadBytes(log);
  return ::testing::AssertionFailure() << command << " failed: " << std::string(text.begin(), text.end());
}

// Raw samples as ImageMagick reads them: big-endian with -endian MSB.
std::vector<uint8_t> RawBytes(const fixtures::Raw& raw) {
  std::vector<uint8_t> bytes;
  // Whole bytes only, so bits must be a multiple of 8. Float samples are bit patterns and go out
  // as four bytes. The 16-bit sample 0x1234 becomes 0x12, 0x34.
  int width = raw.bits / 8;
  for (uint32_t v : raw.v)
    for (int b = width - 1; b >= 0; --b) bytes.push_back(static_cast<uint8_t>(v >> (8 * b)));
  return bytes;
}

// The inverse of RawBytes. The dimensions are only recorded, not checked against the data, and a
// tail shorter than one sample is dropped, so callers compare count() before they index the
// result.
fixtures::Raw FromRawBytes(const std::vector<uint8_t>& bytes, int width, int height, int spp, int bits) {
  fixtures::Raw raw;
  raw.width = width;
  raw.height = height;
  raw.spp = spp;
  raw.bits = bits;
  size_t step = static_cast<size_t>(bits / 8);
  for (size_t i = 0; i + step <= bytes.size(); i += step) {
    uint32_t v = 0;
    // Shift binds tighter than or: 0x12 then 0x34 gives 0x1234.
    for (size_t b = 0; b < step; ++b) v = v << 8 | bytes[i + b];
    raw.v.push_back(v);
  }
  return raw;
}

// Gentle ramps that lossy compression changes little. At 37 x 21 with four planes the largest
// 8-bit value is 90 + 108 + 40 + 5 = 243, so nothing is clipped there.
fixtures::Raw Smooth(int width, int height, int spp, int bits) {
  fixtures::Raw raw;
  raw.width = width;
  raw.height = height;
  raw.spp = spp;
  raw.bits = bits;
  // Valid only for bits below 32. The factor top / 255 below is 1 for 8 bits and 257 for 16, which
  // spreads the same ramp over the wider range.
  uint32_t top = (1u << bits) - 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int s = 0; s < spp; ++s)
        raw.v.push_back(std::min<uint32_t>(top, static_cast<uint32_t>((s * 30 + x * 3 + y * 2 + 5) * (top / 255))));
  return raw;
}

// Six colours fit in a palette without any being merged, so a palette file can be compared
// exactly. Pixels 0 to 5 take entries 0, 1, 2, 4, 5, 1.
fixtures::Raw FewColours(int width, int height) {
  static const uint8_t kColours[6][3] = {{0, 0, 0}, {255, 255, 255}, {200, 30, 40}, {10, 180, 90}, {30, 60, 250}, {128, 128, 0}};
  fixtures::Raw raw;
  raw.width = width;
  raw.height = height;
  raw.spp = 3;
  raw.bits = 8;
  for (int i = 0; i < width * height; ++i)
    for (int s = 0; s < 3; ++s) raw.v.push_back(kColours[(i * 7 / 5) % 6][s]);
  return raw;
}

// Only 0 and 255 occur, so one bit per sample loses nothing.
fixtures::Raw Bilevel(int width, int height) {
  fixtures::Raw raw = fixtures::MakeRaw(width, height, 1, 8, false, 17);
  // The lowest bit decides: 3 becomes 255, 254 becomes 0.
  for (auto& v : raw.v) v = v & 1 ? 255 : 0;
  return raw;
}

struct MadeCase {
  const char* name;
  // The raw data has no header, so the channels this names must equal the spp of the samples.
  const char* rawFormat;  // ImageMagick's raw format: gray, rgb, rgba, cmyk, cmyka
  // A function, so the samples are made when the test runs and not while the table is initialised.
  fixtures::Raw (*raw)();
  // Placed after the input on the command line, so they act on the image already read.
  std::vector<std::string> options;
  // May start with a format prefix, as in PNG8:out.png.
  const char* output;
  Mode mode;
  int extra;
  // Convention handed to the expect helpers. 8-bit CMYK needs "i" because the host has 255 = no
  // ink where ImageMagick has 0; 16-bit CMYK has 0 on both sides and takes "c".
  const char* conv;
  double tolerance;  // in host units
};

// Lossless rows use tolerance 0; the JPEG and Lab rows use smooth content and a small allowance.
// The width of 37 is no multiple of 8, so bilevel rows end in a partly used byte and JPEG blocks
// run past the edge. Three names are also compared in the test body: renaming such a row silently
// drops its extra check.
const MadeCase kMade[] = {
    {"png_grey16", "gray", [] { return fixtures::MakeRaw(37, 21, 1, 16, false, 1); }, {}, "out.png", Mode::grey, 0, "c", 0},
    {"png_rgba8", "rgba", [] { return fixtures::MakeRaw(37, 21, 4, 8, false, 2); }, {}, "out.png", Mode::rgb, 1, "c", 0},
    {"png_palette", "rgb", [] { return FewColours(37, 21); }, {}, "PNG8:out.png", Mode::rgb, 0, "c", 0},
    {"tiff_rgb16_lzw", "rgb", [] { return fixtures::MakeRaw(37, 21, 3, 16, false, 3); }, {"-compress", "lzw"}, "out.tif",
     Mode::rgb, 0, "c", 0},
    {"tiff_rgb8_planes", "rgb", [] { return fixtures::MakeRaw(37, 21, 3, 8, false, 4); }, {"-interlace", "plane"}, "out.tif",
     Mode::rgb, 0, "c", 0},
    {"tiff_grey16_minIsWhite", "gray", [] { return fixtures::MakeRaw(37, 21, 1, 16, false, 5); },
     {"-define", "quantum:polarity=min-is-white"}, "out.tif", Mode::grey, 0, "i", 0},
    {"tiff_bilevel_group4", "gray", [] { return Bilevel(37, 21); }, {"-type", "bilevel", "-compress", "group4"}, "out.tif",
     Mode::grey, 0, "c", 0},
    {"tiff_cmyk8", "cmyk", [] { return fixtures::MakeRaw(37, 21, 4, 8, false, 6); }, {}, "out.tif", Mode::cmyk, 0, "i", 0},
    {"tiff_cmyka16_zip", "cmyka", [] { return fixtures::MakeRaw(37, 21, 5, 16, false, 7); }, {"-compress", "zip"}, "out.tif",
     Mode::cmyk, 1, "c", 0},
    {"tiff_lab8", "rgb", [] { return Smooth(37, 21, 3, 8); }, {"-set", "colorspace", "Lab"}, "out.tif", Mode::lab, 0, "c", 1},
    {"jpeg_grey", "gray", [] { return Smooth(37, 21, 1, 8); }, {"-quality", "95"}, "out.jpg", Mode::grey, 0, "c", 3},
    {"jpeg_rgb", "rgb", [] { return Smooth(37, 21, 3, 8); }, {"-quality", "95"}, "out.jpg", Mode::rgb, 0, "c", 6},
    {"jpeg_cmyk", "cmyk", [] { return Smooth(37, 21, 4, 8); }, {"-quality", "95"}, "out.jpg", Mode::cmyk, 0, "i", 6},
};

class MadeByImageMagick : public ::testing::TestWithParam<MadeCase> {};

TEST_P(MadeByImageMagick, ReadsTheValuesItWasMadeFrom) {
  const MadeCase& c = GetParam();
  fixtures::TempFolder folder;
  fixtures::Raw raw = c.raw();
  ASSERT_TRUE(fixtures::WriteBytes(folder.path("in.raw"), RawBytes(raw)));
  // Size, depth and byte order must come before the raw input, which cannot describe itself, and
  // must agree with RawBytes.
  std::vector<std::string> args = {"-size", std::to_string(raw.width) + "x" + std::to_string(raw.height), "-depth",
                                   std::to_string(raw.bits), "-endian", "MSB",
                                   std::string(c.rawFormat) + ":" + folder.path("in.raw")};
  args.insert(args.end(), c.options.begin(), c.options.end());
  std::string output = c.output;
  // The prefix has to stand before the whole path: PNG8:out.png is passed as PNG8: plus the path
  // in the folder, while the reader gets the path alone.
  size_t colon = output.find(':');
  std::string path = folder.path(colon == std::string::npos ? output : output.substr(colon + 1));
  args.push_back(colon == std::string::npos ? path : output.substr(0, colon + 1) + path);
  ASSERT_TRUE(Convert(args, folder.path("log")));

  Document doc;
  std::string error;
  ASSERT_TRUE(imageio::ReadImageFile(path, doc, error)) << error;
  EXPECT_EQ(doc.mode, c.mode);
  EXPECT_EQ(doc.extraPlanes, c.extra);
  // Fatal, because the samples are compared index by index below.
  ASSERT_EQ(doc.planes(), raw.spp);
  if (c.tolerance == 0) {
    EXPECT_TRUE(expect::SamplesMatch(doc, raw, c.conv));
  } else {
    double worst = 0;
    for (size_t i = 0; i < raw.count(); ++i) {
      // The expected value is in the units of the document's depth. The literal 8 suits the rows
      // with a tolerance, which all start from 8-bit samples.
      double want = doc.depth == 8 ? expect::Host8(raw.v[i], 8, c.conv[0]) : expect::Host16(raw.v[i], c.conv[0]);
      worst = std::max(worst, std::abs(expect::HostSample(doc, i) - want));
    }
    EXPECT_LE(worst, c.tolerance);
  }
  if (std::string(c.name) == "tiff_rgb8_planes") {
    EXPECT_TRUE(doc.file.separatePlanes);
  }
  if (std::string(c.name) == "tiff_grey16_minIsWhite") {
    EXPECT_TRUE(doc.file.minIsWhite);
  }
  if (std::string(c.name) == "png_palette") {
    EXPECT_TRUE(doc.file.palette);
  }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, MadeByImageMagick, ::testing::ValuesIn(kMade),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MadeByImageMagick, FloatTiff) {
  fixtures::TempFolder folder;
  fixtures::Raw raw = fixtures::MakeRaw(37, 21, 1, 32, true, 8);
  // The samples are replaced before they are written, so the same values serve as input and as
  // expectation.
  for (auto& v : raw.v) v = fixtures::FloatBits(expect::Host32(v, 'c'));  // ImageMagick keeps 0..1
  ASSERT_TRUE(fixtures::WriteBytes(folder.path("in.raw"), RawBytes(raw)));
  // The floating-point define comes before the input; after it, the bit patterns would be read as
  // integers.
  ASSERT_TRUE(Convert({"-size", "37x21", "-depth", "32", "-endian", "MSB", "-define", "quantum:format=floating-point",
                       "gray:" + folder.path("in.raw"), "-compress", "zip", folder.path("out.tif")},
                      folder.path("log")));
  Document doc;
  std::string error;
  ASSERT_TRUE(imageio::ReadImageFile(folder.path("out.tif"), doc, error)) << error;
  ASSERT_EQ(doc.depth, 32);
  ASSERT_EQ(doc.samples32.size(), raw.count());
  for (size_t i = 0; i < raw.count(); ++i)
    ASSERT_NEAR(doc.samples32[i], fixtures::AsFloat(raw.v[i]), 1.0 / 65535) << i;  // a 16-bit quantum inside
}

// Our files, read by ImageMagick: its raw output is the file's values.
struct WrittenCase {
  const char* name;
  // The extension alone picks the format: png_rgba16 and tiff_rgb16_alpha fill identical
  // documents.
  const char* file;
  const char* rawFormat;
  int depth;
  Mode mode;
  // Colour planes; with extra they must add up to the channels of rawFormat, as 3 + 1 for rgba.
  int colour;
  int extra;
  // In units of the raw dump, 0..255 or 0..65535, not host units.
  double tolerance;
};

const WrittenCase kWritten[] = {
    {"png_rgba16", "ours.png", "rgba", 16, Mode::rgb, 3, 1, 0},
    {"png_grey8", "ours.png", "gray", 8, Mode::grey, 1, 0, 0},
    {"tiff_cmyk8", "ours.tif", "cmyk", 8, Mode::cmyk, 4, 0, 0},
    {"tiff_cmyk16", "ours.tif", "cmyk", 16, Mode::cmyk, 4, 0, 0},
    {"tiff_rgb16_alpha", "ours.tif", "rgba", 16, Mode::rgb, 3, 1, 0},
    {"jpeg_cmyk", "ours.jpg", "cmyk", 8, Mode::cmyk, 4, 0, 6},
    {"jpeg_rgb", "ours.jpg", "rgb", 8, Mode::rgb, 3, 0, 6},
};

class ReadByImageMagick : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(ReadByImageMagick, SeesTheValuesWritten) {
  const WrittenCase& c = GetParam();
  fixtures::TempFolder folder;
  Document doc;
  std::string error;
  ASSERT_TRUE(imageio::AllocateDocument(doc, 37, 21, c.depth, c.mode, c.colour, c.extra, error)) << error;
  fixtures::Raw smooth = Smooth(37, 21, c.colour + c.extra, 8);
  // The ramp is 8-bit at either depth. For 16 bits it is multiplied by 128 and i % 128 fills the
  // low bits, so lost precision would show; even 255 gives no more than 32767.
  for (size_t i = 0; i < smooth.count(); ++i) {
    if (c.depth == 8) doc.samples8[i] = static_cast<uint8_t>(smooth.v[i]);
    else doc.samples16[i] = static_cast<uint16_t>(smooth.v[i] * 128 + i % 128);
  }
  std::string path = folder.path(c.file);
  ASSERT_TRUE(imageio::WriteImageFile(path, doc, error)) << error;
  std::string out = folder.path("back.raw");
  ASSERT_TRUE(Convert({path, "-depth", std::to_string(c.depth), "-endian", "MSB", std::string(c.rawFormat) + ":" + out},
                      folder.path("log")));
  fixtures::Raw back = FromRawBytes(fixtures::ReadBytes(out), 37, 21, c.colour + c.extra, c.depth);
  // A short or empty dump stops here, before it is compared by index.
  ASSERT_EQ(back.count(), smooth.count());
  double worst = 0;
  for (size_t i = 0; i < back.count(); ++i) {
    // Only the first four planes of a pixel are inks; an extra plane would not be inverted. An
    // 8-bit ink of 5 is expected back as 250.
    bool ink = c.mode == Mode::cmyk && static_cast<int>(i % static_cast<size_t>(back.spp)) < 4;
    double want;
    if (c.depth == 8) want = ink ? 255 - doc.samples8[i] : doc.samples8[i];  // ImageMagick: 0 = no ink
    else want = expect::File16(doc.samples16[i]);
    worst = std::max(worst, std::abs(static_cast<double>(back.v[i]) - want));
  }
  EXPECT_LE(worst, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadByImageMagick, ::testing::ValuesIn(kWritten),
                         [](const auto& info) { return std::string(info.param.name); });

// A min-is-white file keeps its convention through our writer, and
// ImageMagick still sees the same picture.
TEST(ReadByImageMagick, MinIsWhiteKeptAndUnderstood) {
  fixtures::TempFolder folder;
  fixtures::Raw raw = fixtures::MakeRaw(37, 21, 1, 16, false, 9);
  fixtures::TiffRecipe recipe;
  recipe.photometric = PHOTOMETRIC_MINISWHITE;
  ASSERT_TRUE(fixtures::MakeTiff(folder.path("source.tif"), raw, recipe));
  Document doc;
  std::string error;
  ASSERT_TRUE(imageio::ReadImageFile(folder.path("source.tif"), doc, error)) << error;
  ASSERT_TRUE(imageio::WriteImageFile(folder.path("ours.tif"), doc, error)) << error;
  ASSERT_TRUE(Convert({folder.path("ours.tif"), "-depth", "16", "-endian", "MSB", "gray:" + folder.path("back.raw")},
                      folder.path("log")));
  fixtures::Raw back = FromRawBytes(fixtures::ReadBytes(folder.path("back.raw")), 37, 21, 1, 16);
  ASSERT_EQ(back.count(), raw.count());
  // The source stores 0 for white and the gray dump has 65535 for it, so 1000 must come back as
  // 64535. The match is exact: reading and writing may not lose a single 16-bit step.
  for (size_t i = 0; i < raw.count(); ++i) ASSERT_EQ(back.v[i], 65535 - raw.v[i]) << i;
}

}  // namespace
