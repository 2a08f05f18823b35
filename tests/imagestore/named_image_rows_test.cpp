// Row transfers of named images, memory and file images alike: zeros after
// creation, clipping at the row's end, requests outside the image, and the
// errors that file transfers remember.
#include "tests/imagestore/image_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

using imagetest::ImageStoreTest;
using imagetest::Storage;

namespace {

class RowTransfer : public imagetest::ImageStoreTest, public ::testing::WithParamInterface<Storage> {
 protected:
  static constexpr SInt16 kWidth = 40, kHeight = 4, kBytesPerPixel = 3;
  static constexpr SInt32 kRowBytes = kWidth * kBytesPerPixel;  // 120
  NamedImage* image = nullptr;

  void SetUp() override {
    ImageStoreTest::SetUp();
    UseStorage(GetParam());
    ASSERT_EQ(MakeImage(kWidth, kHeight, kBytesPerPixel, &image), noErr);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->onDisk, GetParam() == Storage::kFile ? 1 : 0);
  }
  void TearDown() override {
    TossImage(image);
    ImageStoreTest::TearDown();
  }

  std::vector<UInt8> ReadAll() {
    std::vector<UInt8> all(size_t(kRowBytes) * kHeight, 0xEE);
    for (SInt32 y = 0; y < kHeight; ++y) EXPECT_EQ(GetLine(image, 0, y, kRowBytes, &all[size_t(y) * kRowBytes]), noErr);
    return all;
  }
  // Rows of distinct bytes: row y, byte i holds y * 50 + i (mod 256).
  std::vector<UInt8> FillRows() {
    std::vector<UInt8> all(size_t(kRowBytes) * kHeight);
    for (size_t i = 0; i < all.size(); ++i) all[i] = UInt8((i / kRowBytes) * 50 + i % kRowBytes);
    for (SInt32 y = 0; y < kHeight; ++y) EXPECT_EQ(PutLine(image, 0, y, kRowBytes, &all[size_t(y) * kRowBytes]), noErr);
    return all;
  }
};

TEST_P(RowTransfer, FreshImageIsZeroAndKeepsItsSizes) {
  EXPECT_EQ(ReadAll(), std::vector<UInt8>(size_t(kRowBytes) * kHeight, 0));
  NamedImageInfo info;
  GetImageData(image, &info);
  EXPECT_EQ(info.bytesPerPixel, kBytesPerPixel);
  EXPECT_EQ(info.width, kWidth);
  EXPECT_EQ(info.height, kHeight);
  if (GetParam() == Storage::kFile) {
    const std::string path = imagetest::ImageFile("BackingStore");
    EXPECT_EQ(imagetest::FileSize(path), 6 + kRowBytes * kHeight);
    const std::string bytes = dogtest::ReadFile(path);
    SInt16 header[3];
    std::memcpy(header, bytes.data(), 6);
    EXPECT_EQ(header[0], kBytesPerPixel);
    EXPECT_EQ(header[1], kWidth);
    EXPECT_EQ(header[2], kHeight);
  }
}

// A request on a 120-byte row of a 4-row image and how many bytes it moves.
struct Request {
  const char* what;
  SInt32 x, y, n;
  SInt32 moved;
};
const Request kRequests[] = {
    {"whole row", 0, 2, 120, 120},
    {"100 bytes at column 50 are cut to 70", 50, 1, 100, 70},
    {"the last byte", 119, 3, 5, 1},
    {"a count near the 32-bit limit", 10, 0, INT32_MAX, 110},
    {"column offset equal to the row size", 120, 0, 10, 0},
    {"negative column offset", -1, 0, 10, 0},
    {"row -1", 0, -1, 120, 0},
    {"row height", 0, 4, 120, 0},
    {"no bytes", 0, 0, 0, 0},
    {"a negative count", 0, 0, -5, 0},
};

TEST_P(RowTransfer, GetLineCopiesTheClippedPartAndLeavesTheRestOfTheBuffer) {
  const std::vector<UInt8> rows = FillRows();
  for (const Request& r : kRequests) {
    std::vector<UInt8> buffer(200, 0xEE);
    EXPECT_EQ(GetLine(image, r.x, r.y, r.n, buffer.data()), noErr) << r.what;
    std::vector<UInt8> expected(200, 0xEE);
    if (r.moved > 0) std::memcpy(expected.data(), &rows[size_t(r.y) * kRowBytes + size_t(r.x)], size_t(r.moved));
    EXPECT_EQ(buffer, expected) << r.what;
  }
}

TEST_P(RowTransfer, PutLineWritesTheClippedPartAndNothingElse) {
  std::vector<UInt8> model = FillRows();
  const std::vector<UInt8> source(200, 0x55);
  for (const Request& r : kRequests) {
    EXPECT_EQ(PutLine(image, r.x, r.y, r.n, source.data()), noErr) << r.what;
    if (r.moved > 0) std::memset(&model[size_t(r.y) * kRowBytes + size_t(r.x)], 0x55, size_t(r.moved));
    EXPECT_EQ(ReadAll(), model) << r.what;
  }
  EXPECT_EQ(TakeImageRowError(image), noErr);
}

TEST_P(RowTransfer, RowsRewrittenInPlaceInAnyOrder) {
  std::vector<UInt8> model = FillRows();
  for (SInt32 y : {3, 0, 2, 1}) {
    std::vector<UInt8> row(kRowBytes);
    ASSERT_EQ(GetLine(image, 0, y, kRowBytes, row.data()), noErr);
    for (UInt8& b : row) b = UInt8(255 - b);
    ASSERT_EQ(PutLine(image, 0, y, kRowBytes, row.data()), noErr);
    std::memcpy(&model[size_t(y) * kRowBytes], row.data(), kRowBytes);
  }
  EXPECT_EQ(ReadAll(), model);
}

// Memory images hand out their rows' bytes, the same bytes that GetLine and
// PutLine move; file images and rows outside the image give none.
TEST_P(RowTransfer, RowAddressesOfMemoryImagesOnly) {
  std::vector<UInt8> model = FillRows();
  EXPECT_EQ(ImageRowAddress(image, -1), nullptr);
  EXPECT_EQ(ImageRowAddress(image, kHeight), nullptr);
  EXPECT_EQ(ImageRowAddress(nullptr, 0), nullptr);
  for (SInt32 y = 0; y < kHeight; ++y) {
    Ptr row = ImageRowAddress(image, y);
    if (GetParam() == Storage::kFile) {
      EXPECT_EQ(row, nullptr);
      continue;
    }
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::memcmp(row, &model[size_t(y) * kRowBytes], kRowBytes), 0);
    row[kRowBytes - 1] = UInt8(y + 1);
    model[size_t(y + 1) * kRowBytes - 1] = UInt8(y + 1);
  }
  EXPECT_EQ(ReadAll(), model);
}

INSTANTIATE_TEST_SUITE_P(NamedImage, RowTransfer, ::testing::Values(Storage::kMemory, Storage::kFile),
                         imagetest::StorageName);

// A failed transfer of a file image is returned and the first one is kept
// for the run to report; taking it clears it.
TEST_F(ImageStoreTest, FileRowErrorsAreRemembered) {
  UseStorage(Storage::kFile);
  NamedImage* image = nullptr;
  ASSERT_EQ(MakeImage(10, 3, 1, &image), noErr);
  const UInt8 row[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  PlatformFaultArm(kPlatformFaultFileWrite, 1, false);
  EXPECT_EQ(PutLine(image, 0, 1, 10, row), dskFulErr);
  EXPECT_EQ(PutLine(image, 0, 2, 10, row), noErr);

  // Cut the file after row 0: a later read fails differently, and the first
  // error stays the one reported.
  ASSERT_EQ(SetEOF(image->refNum, 6 + 10), noErr);
  UInt8 back[10];
  EXPECT_NE(GetLine(image, 0, 2, 10, back), noErr);
  EXPECT_EQ(TakeImageRowError(image), dskFulErr);
  EXPECT_EQ(TakeImageRowError(image), noErr);
  EXPECT_EQ(GetLine(image, 0, 0, 10, back), noErr);
  EXPECT_EQ(TakeImageRowError(image), noErr);
  EXPECT_NE(GetLine(image, 0, 2, 10, back), noErr);
  EXPECT_NE(TakeImageRowError(image), noErr);
  TossImage(image);
}

TEST_F(ImageStoreTest, MemoryTransfersTouchNoFileAndNeverFail) {
  NamedImage* image = nullptr;
  ASSERT_EQ(MakeImage(10, 3, 1, &image), noErr);
  ASSERT_EQ(image->onDisk, 0);
  EXPECT_EQ(image->refNum, -1);
  PlatformFaultArm(kPlatformFaultFileWrite, 1, true);
  const UInt8 row[10] = {};
  EXPECT_EQ(PutLine(image, 0, 0, 10, row), noErr);
  EXPECT_EQ(PlatformFaultCount(kPlatformFaultFileWrite), 0);
  EXPECT_EQ(TakeImageRowError(image), noErr);
  TossImage(image);
}

}  // namespace
