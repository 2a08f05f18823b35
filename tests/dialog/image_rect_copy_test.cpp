// Rectangle copy between named images: one table of pixel conversions over
// the six formats, then the geometry (clipping, zero fill, placement) and the
// unknown-format rule, on memory and file images.
#include "dialog/image_rect_copy.h"
#include "imagestore/named_image.h"
#include "platform/control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Samples of one pixel row, whatever the format; encoded by the format's depth.
using Samples = std::vector<double>;

// Checks CopyImageRect by writing known rows into one named image, copying a rectangle and reading
// the other image back. Rows pass through Encode and Decode, which turn plain numbers into a
// format's bytes and back, so one table can describe conversions between all the formats. Formats
// are named by their bytes per pixel: 1, 2 and 4 are grey with 8-bit, 16-bit and float samples,
// and 3, 6 and 12 are the same depths in RGB. The geometry tests run twice, once on memory images
// and once on file images.
int SampleBytes(SInt16 bpp) { return (bpp == 1 || bpp == 3) ? 1 : (bpp == 2 || bpp == 6) ? 2 : 4; }

// Nothing is clamped here: samples for the integer formats must already be in range. Negative,
// oversized and NaN samples belong to the float formats only.
std::vector<UInt8> Encode(SInt16 bpp, const Samples& samples) {
  const int sb = SampleBytes(bpp);
  std::vector<UInt8> bytes(samples.size() * sb);
  for (size_t i = 0; i < samples.size(); ++i) {
    if (sb == 1) bytes[i] = UInt8(samples[i]);
    if (sb == 2) { UInt16 v = UInt16(samples[i]); memcpy(&bytes[i * 2], &v, 2); }
    if (sb == 4) { float v = float(samples[i]); memcpy(&bytes[i * 4], &v, 4); }
  }
  return bytes;
}

Samples Decode(SInt16 bpp, const std::vector<UInt8>& bytes) {
  const int sb = SampleBytes(bpp);
  Samples samples(bytes.size() / sb);
  for (size_t i = 0; i < samples.size(); ++i) {
    if (sb == 1) samples[i] = bytes[i];
    // memcpy is used because the byte vector promises no alignment or type for wider samples.
    if (sb == 2) { UInt16 v; memcpy(&v, &bytes[i * 2], 2); samples[i] = v; }
    if (sb == 4) { float v; memcpy(&v, &bytes[i * 4], 4); samples[i] = v; }
  }
  return samples;
}

NamedImage* Make(const char* name, SInt16 width, SInt16 height, SInt16 bpp) {
  Str255 pname;
  // Image names are counted strings, so the length goes in the first byte and the terminator is
  // not copied.
  pname[0] = UInt8(strlen(name));
  memcpy(pname + 1, name, pname[0]);
  NamedImage* image = nullptr;
  EXPECT_EQ(MakeNamedImage(pname, 0, width, height, bpp, &image), noErr);
  return image;
}

std::vector<UInt8> ReadRow(NamedImage* image, SInt32 y) {
  // Filled with 0xEE beforehand, so that bytes GetLine did not write stand out instead of passing
  // for zeros.
  std::vector<UInt8> row(size_t(image->width) * image->bytesPerPixel, 0xEE);
  GetLine(image, 0, y, SInt32(row.size()), row.data());
  return row;
}

void WriteRow(NamedImage* image, SInt32 y, const std::vector<UInt8>& row) {
  PutLine(image, 0, y, SInt32(row.size()), row.data());
}

// The sample counts must agree: in and out describe the same number of pixels, each with the
// channels of its own format.
struct Conversion {
  const char* what;
  SInt16 from;
  Samples in;  // one or more pixels
  SInt16 to;
  Samples out;
};

const float kNaN = std::nanf("");

// S is the sum of a pixel's three channels, and integer results are truncated. The factors differ
// by pair: white becomes 32767 from 8-bit grey (255 x 128.5 = 32767.5), 32642 from 8-bit RGB (765
// x 42.67) and 32768 from float. Black float RGB gives 42 in 16-bit grey because of the 1 in
// (S+1)/3: 1/3 x 32768/255 = 42.8.
const Conversion kConversions[] = {
    {"grey8 to rgb8 repeats the grey", 1, {0, 77, 255}, 3, {0, 0, 0, 77, 77, 77, 255, 255, 255}},
    {"rgb8 to grey8 is (S+1)/3", 3, {10, 20, 31, 255, 255, 255, 0, 0, 1}, 1, {20, 255, 0}},
    {"grey16 to grey8 at the top and middle", 2, {32768, 16384, 128}, 1, {255, 127, 0}},
    {"grey8 to grey16 is v x 128.5", 1, {255, 1, 0}, 2, {32767, 128, 0}},
    {"grey8 to float is plain", 1, {7, 255}, 4, {7, 255}},
    {"float to grey8 clamps and truncates", 4, {-3.5, 300, 12.9, kNaN, 255}, 1, {0, 255, 12, 0, 255}},
    {"grey16 to float is v x 255/32768", 2, {32768, 16384, 1}, 4, {255, 127.5, 0.007781982421875}},
    {"float to grey16 scales by 32768/255", 4, {255, 127.5, -1, 1000, kNaN}, 2, {32768, 16384, 0, 32768, 0}},
    {"rgb8 to grey16 uses 42.67", 3, {255, 255, 255, 1, 1, 1}, 2, {32642, 128}},
    {"rgb8 to float grey is S/3", 3, {10, 20, 31}, 4, {float(61.0 / 3.0)}},
    {"rgb16 to grey8 is S/385.5", 6, {32768, 32768, 32768, 128, 128, 129, 128, 128, 130}, 1, {255, 0, 1}},
    {"rgb16 to grey16 is (S+1)/3", 6, {1, 1, 2, 32768, 32768, 32768}, 2, {1, 32768}},
    {"rgb16 to float grey", 6, {32768, 32768, 32768}, 4, {255}},
    {"float rgb to grey8 via (S+1)/3", 12, {1, 1, 2, -5, -5, -5, 300, 300, 300}, 1, {1, 0, 255}},
    {"float rgb to grey16 clamps", 12, {255, 255, 255, 0, 0, 0, -2, 0, 0}, 2, {32768, 42, 0}},
    {"float rgb to float grey", 12, {1, 2, 4}, 4, {float(7.0 / 3.0)}},
    {"grey16 to rgb8 converts then repeats", 2, {32768}, 3, {255, 255, 255}},
    {"grey8 to rgb16", 1, {2}, 6, {257, 257, 257}},
    {"float grey to rgb8", 4, {99.9}, 3, {99, 99, 99}},
    {"rgb8 to rgb16 per channel", 3, {255, 0, 100}, 6, {32767, 0, 12850}},
    {"rgb16 to rgb8 per channel", 6, {32768, 0, 16384}, 3, {255, 0, 127}},
    {"rgb8 to float rgb", 3, {1, 2, 3}, 12, {1, 2, 3}},
    {"float rgb to rgb16", 12, {255, 0, 300}, 6, {32768, 0, 32768}},
    {"rgb16 to float rgb", 6, {16384, 0, 32768}, 12, {127.5, 0, 255}},
};

class RectCopy : public ::testing::Test {
 protected:
  // The armed fault and the memory limit outlive a single test, so both are reset before and after
  // each one.
  void SetUp() override { PlatformFaultReset(), PlatformSetTempMemoryLimit(-1); }
  void TearDown() override { PlatformFaultReset(), PlatformSetTempMemoryLimit(-1); }
};

TEST_F(RectCopy, ConvertsEveryPairOfFormatsByItsRule) {
  for (const Conversion& c : kConversions) {
    SCOPED_TRACE(c.what);
    const int fromChannels = (c.from == 3 || c.from == 6 || c.from == 12) ? 3 : 1;
    // Nine RGB samples make an image three pixels wide.
    const SInt16 width = SInt16(c.in.size() / fromChannels);
    NamedImage* src = Make("Src", width, 1, c.from);
    NamedImage* dst = Make("Dst", width, 1, c.to);
    WriteRow(src, 0, Encode(c.from, c.in));
    Rect r = {0, 0, 1, width};
    EXPECT_EQ(CopyImageRect(src, dst, &r, Point{0, 0}), noErr);
    Samples got = Decode(c.to, ReadRow(dst, 0));
    ASSERT_EQ(got.size(), c.out.size());
    // Both sides are narrowed to float, since values such as 61/3 are exact in neither type and
    // would differ as doubles.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(float(got[i]), float(c.out[i])) << "sample " << i;
    TossNamedImage((ConstStr255Param) "\3Src", src);
    TossNamedImage((ConstStr255Param) "\3Dst", dst);
  }
}

// Every 16-bit value, in both 16-bit formats and into both 8-bit ones, as
// trunc(v x 255/32767) pinned at 255: the preview's narrowing of a 16-bit
// document takes its samples from a table made by the rule.
TEST_F(RectCopy, EverySixteenBitValueNarrowsByTheRule) {
  const SInt16 width = 4096;
  // 32768 already gives 255.008, and everything above it is pinned, so 65535 gives 255 too.
  auto rule = [](UInt32 v) { return UInt8(std::min(255.0, std::trunc(double(v) * 0.007782101167315175))); };
  for (SInt16 from : {SInt16(2), SInt16(6)})
    for (SInt16 to : {SInt16(1), SInt16(3)}) {
      if (from == 6 && to == 1) continue;  // grey from a sum, covered above
      SCOPED_TRACE(testing::Message() << from << " to " << to);
      const int channels = from == 6 ? 3 : 1;
      // Enough rows to hold all 65536 values: 17 rows of 4096 samples for grey, 6 rows of 12288
      // for RGB. The surplus wraps round to 0.
      const SInt16 height = SInt16(65536 / (width * channels) + 1);
      NamedImage* src = Make("Src", width, height, from);
      NamedImage* dst = Make("Dst", width, height, to);
      Samples in(size_t(width) * channels);
      for (SInt32 y = 0; y < height; ++y) {
        // The count runs on from row to row, so each value turns up at a predictable place.
        for (size_t i = 0; i < in.size(); ++i) in[i] = double((y * in.size() + i) % 65536);
        WriteRow(src, y, Encode(from, in));
      }
      Rect r = {0, 0, height, width};
      ASSERT_EQ(CopyImageRect(src, dst, &r, Point{0, 0}), noErr);
      for (SInt32 y = 0; y < height; ++y) {
        const std::vector<UInt8> got = ReadRow(dst, y);
        for (size_t x = 0; x < size_t(width); ++x)
          for (int c = 0; c < to; ++c) {
            // A grey source has one value per pixel, which all the destination's channels must
            // repeat; an RGB source has its own value for each channel.
            const UInt32 v = UInt32((y * in.size() + x * channels + (channels == 3 ? c : 0)) % 65536);
            ASSERT_EQ(got[x * to + c], rule(v)) << "value " << v;
          }
      }
      TossNamedImage((ConstStr255Param) "\3Src", src);
      TossNamedImage((ConstStr255Param) "\3Dst", dst);
    }
}

// A 6 x 4 grey source whose pixel (x, y) holds 10 y + x + 1, so that zero
// means "not copied"; destinations start filled with 0xEE.
class RectGeometry : public RectCopy, public ::testing::WithParamInterface<bool> {
 protected:
  NamedImage* src = nullptr;
  // Stays null until a test calls MakeDestination, which is how TearDown knows whether there is
  // one to toss.
  NamedImage* dst = nullptr;
  void SetUp() override {
    RectCopy::SetUp();
    // The limit comes after the base reset, which would undo it, and before Make, which settles
    // where the image is stored. It stays in force for the destination as well.
    if (GetParam()) PlatformSetTempMemoryLimit(0);  // file images
    src = Make("Src", 6, 4, 1);
    // Without this check the file run could silently repeat the memory run.
    ASSERT_EQ(src->onDisk, GetParam() ? 1 : 0);
    for (SInt32 y = 0; y < 4; ++y) {
      std::vector<UInt8> row(6);
      // The values run from 1 to 36, so neither the zero fill nor the 0xEE background can be
      // mistaken for a source pixel.
      for (int x = 0; x < 6; ++x) row[x] = UInt8(10 * y + x + 1);
      WriteRow(src, y, row);
    }
  }
  void MakeDestination(SInt16 width, SInt16 height, SInt16 bpp) {
    dst = Make("Dst", width, height, bpp);
    for (SInt32 y = 0; y < height; ++y) WriteRow(dst, y, std::vector<UInt8>(size_t(width) * bpp, 0xEE));
  }
  void TearDown() override {
    // Both images are tossed while the limit they were made under still holds.
    TossNamedImage((ConstStr255Param) "\3Src", src);
    if (dst) TossNamedImage((ConstStr255Param) "\3Dst", dst);
    RectCopy::TearDown();
  }
};

// Row 1 from column 2 gives 13 to 16. The eight columns beyond the edge are written as zeros, not
// left at 0xEE.
TEST_P(RectGeometry, PastTheRightEdgeReadsZeros) {
  MakeDestination(12, 1, 1);
  Rect r = {1, 2, 2, 14};  // 12 wide, 8 of them past the source's edge
  EXPECT_EQ(CopyImageRect(src, dst, &r, Point{0, 0}), noErr);
  EXPECT_EQ(ReadRow(dst, 0), (std::vector<UInt8>{13, 14, 15, 16, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_P(RectGeometry, RowsAboveTheSourceAreZeroAndConverted) {
  MakeDestination(2, 4, 3);
  // Rows -2 and -1 do not exist in the source, so destination rows 0 and 1 become zero, and source
  // rows 0 and 1 land in rows 2 and 3.
  Rect r = {-2, 4, 2, 6};
  EXPECT_EQ(CopyImageRect(src, dst, &r, Point{0, 0}), noErr);
  EXPECT_EQ(ReadRow(dst, 0), std::vector<UInt8>(6, 0));
  EXPECT_EQ(ReadRow(dst, 1), std::vector<UInt8>(6, 0));
  EXPECT_EQ(ReadRow(dst, 2), (std::vector<UInt8>{5, 5, 5, 6, 6, 6}));
  EXPECT_EQ(ReadRow(dst, 3), (std::vector<UInt8>{15, 15, 15, 16, 16, 16}));
}

TEST_P(RectGeometry, ANarrowDestinationTakesWhatFitsAtItsPosition) {
  MakeDestination(4, 3, 1);
  Rect r = {0, 0, 4, 6};
  // Column 0 and row 0 of the destination lie before the position and keep their background;
  // source columns 3 to 5 do not fit and are dropped.
  EXPECT_EQ(CopyImageRect(src, dst, &r, Point{1, 1}), noErr);  // v 1, h 1
  EXPECT_EQ(ReadRow(dst, 0), (std::vector<UInt8>{0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(ReadRow(dst, 1), (std::vector<UInt8>{0xEE, 1, 2, 3}));
  EXPECT_EQ(ReadRow(dst, 2), (std::vector<UInt8>{0xEE, 11, 12, 13}));  // rows 2, 3 dropped
}

TEST_P(RectGeometry, EmptyRectanglesWriteNothing) {
  MakeDestination(6, 4, 3);
  // No height, a bottom above the top, and no width. Each succeeds, and unlike an area outside the
  // source it does not even write zeros.
  for (Rect r : {Rect{2, 0, 2, 6}, Rect{3, 0, 1, 6}, Rect{0, 3, 4, 3}}) {
    EXPECT_EQ(CopyImageRect(src, dst, &r, Point{0, 0}), noErr);
    for (SInt32 y = 0; y < 4; ++y) EXPECT_EQ(ReadRow(dst, y), std::vector<UInt8>(18, 0xEE));
  }
}

// The parameter is false for memory images and true for file images, and the names make that
// visible in the results.
INSTANTIATE_TEST_SUITE_P(Storage, RectGeometry, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

TEST_F(RectCopy, UnknownFormatsAreRefusedUnlessBothAreTheSame) {
  NamedImage* rgb = Make("Rgb", 4, 1, 3);
  NamedImage* odd = Make("Odd", 4, 1, 5);
  NamedImage* odd2 = Make("Odd2", 4, 1, 5);
  // Four pixels of five bytes each.
  std::vector<UInt8> bytes(20);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = UInt8(i + 1);
  WriteRow(odd, 0, bytes);
  // The background shows below that a refused copy leaves the destination untouched.
  WriteRow(rgb, 0, std::vector<UInt8>(12, 0xEE));
  Rect r = {0, 0, 1, 4}, empty = {0, 0, 0, 4};
  EXPECT_EQ(CopyImageRect(odd, rgb, &r, Point{0, 0}), unknownPixelFormatErr);
  EXPECT_EQ(CopyImageRect(rgb, odd, &r, Point{0, 0}), unknownPixelFormatErr);
  EXPECT_EQ(ReadRow(rgb, 0), std::vector<UInt8>(12, 0xEE));
  // An empty rectangle gets the error even for two images of the same unknown format, although the
  // next line copies that very pair.
  EXPECT_EQ(CopyImageRect(odd, odd2, &empty, Point{0, 0}), unknownPixelFormatErr);
  EXPECT_EQ(CopyImageRect(odd, odd2, &r, Point{0, 0}), noErr);
  // Between like formats the bytes arrive unchanged, so the format need not be understood.
  EXPECT_EQ(ReadRow(odd2, 0), bytes);
  TossNamedImage((ConstStr255Param) "\3Rgb", rgb);
  TossNamedImage((ConstStr255Param) "\3Odd", odd);
  TossNamedImage((ConstStr255Param) "\4Odd2", odd2);
}

TEST_F(RectCopy, NoRowBufferIsMemoryFull) {
  NamedImage* a = Make("A", 4, 1, 1);
  NamedImage* b = Make("B", 4, 1, 3);
  WriteRow(b, 0, std::vector<UInt8>(12, 0xEE));
  // Armed only after the images exist and the row is written, so that the allocation to fail is
  // the one made by the copy.
  PlatformFaultArm(kPlatformFaultAllocation, 1, false);
  Rect r = {0, 0, 1, 4};
  EXPECT_EQ(CopyImageRect(a, b, &r, Point{0, 0}), memFullErr);
  // The failure comes before any pixel is written.
  EXPECT_EQ(ReadRow(b, 0), std::vector<UInt8>(12, 0xEE));
  TossNamedImage((ConstStr255Param) "\1A", a);
  TossNamedImage((ConstStr255Param) "\1B", b);
}

}  // namespace
