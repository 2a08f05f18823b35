// Creation and disposal of named images: where the storage goes (memory, or a
// file when memory is refused or the image is large), what creation refuses,
// how its failures end, and which files disposal deletes.
#include "tests/imagestore/image_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using dogtest::Exists;
using imagetest::ImageFile;
using imagetest::ImageStoreTest;
using imagetest::Storage;

namespace {

bool ReadsAllZero(NamedImage* image) {
  const SInt32 rowBytes = SInt32(image->width) * image->bytesPerPixel;
  std::vector<UInt8> row(static_cast<size_t>(rowBytes));
  for (SInt32 y = 0; y < image->height; ++y) {
    row.assign(row.size(), 0xEE);
    if (GetLine(image, 0, y, rowBytes, row.data()) != noErr) return false;
    for (UInt8 b : row)
      if (b != 0) return false;
  }
  return true;
}

class Lifecycle : public ImageStoreTest, public ::testing::WithParamInterface<Storage> {};

TEST_P(Lifecycle, EachMakeNamesItsImageAndEachTossDeletesItsFile) {
  UseStorage(GetParam());
  const bool file = GetParam() == Storage::kFile;
  struct Case {
    OSErr (*make)(SInt16, SInt16, SInt16, NamedImage**);
    void (*toss)(NamedImage*);
    std::string name;
  };
  const Case cases[] = {
      {MakeImage, TossImage, "BackingStore"},
      {MakeAlphaImage, TossAlphaImage, "AlphaImage"},
      {MakeSelectionImage, TossSelectionImage, "SelectionImage"},
  };
  for (const Case& c : cases) {
    NamedImage* image = nullptr;
    ASSERT_EQ(c.make(7, 5, 2, &image), noErr) << c.name;
    EXPECT_EQ(std::string((const char*)image->name + 1, image->name[0]), c.name);
    EXPECT_EQ(image->forceDisk, 0);
    EXPECT_EQ(image->onDisk, file ? 1 : 0);
    EXPECT_EQ(image->dataHandle != nullptr, !file);
    EXPECT_EQ(image->refNum > 0, file);
    EXPECT_TRUE(ReadsAllZero(image)) << c.name;
    EXPECT_EQ(Exists(ImageFile(c.name)), file) << c.name;
    c.toss(image);
    EXPECT_FALSE(Exists(ImageFile(c.name))) << c.name;
  }
}

TEST_P(Lifecycle, CreationReplacesALeftOverFileOfItsName) {
  UseStorage(GetParam());
  dogtest::WriteFile(ImageFile("BackingStore"), std::string(5000, 'j'));
  NamedImage* image = nullptr;
  ASSERT_EQ(MakeImage(30, 20, 1, &image), noErr);
  if (GetParam() == Storage::kFile) {
    EXPECT_EQ(imagetest::FileSize(ImageFile("BackingStore")), 6 + 600);
    EXPECT_TRUE(ReadsAllZero(image));
  } else {
    EXPECT_FALSE(Exists(ImageFile("BackingStore")));
  }
  TossImage(image);
  EXPECT_FALSE(Exists(ImageFile("BackingStore")));
}

INSTANTIATE_TEST_SUITE_P(NamedImage, Lifecycle, ::testing::Values(Storage::kMemory, Storage::kFile),
                         imagetest::StorageName);

TEST_F(ImageStoreTest, TossWithoutAnImageDeletesOnlyTheLeftOverFileOfThatName) {
  dogtest::WriteFile(ImageFile("AlphaImage"), "left over");
  dogtest::WriteFile(ImageFile("SelectionImage"), "keep");
  dogtest::WriteFile(ImageFile("Other"), "keep");
  TossAlphaImage(nullptr);
  EXPECT_FALSE(Exists(ImageFile("AlphaImage")));
  EXPECT_TRUE(Exists(ImageFile("SelectionImage")));
  EXPECT_TRUE(Exists(ImageFile("Other")));
  TossSelectionImage(nullptr);
  EXPECT_FALSE(Exists(ImageFile("SelectionImage")));
  std::remove(ImageFile("Other").c_str());
  TossImage(nullptr);  // nothing to do
}

TEST_F(ImageStoreTest, ForcedDiskWithMemoryKeepsRowsInMemoryAndOnlyTheHeaderInTheFile) {
  const unsigned char name[] = "\006Forced";
  NamedImage* image = nullptr;
  ASSERT_EQ(MakeNamedImage(name, 1, 8, 2, 1, &image), noErr);
  EXPECT_EQ(image->onDisk, 1);
  ASSERT_NE(image->dataHandle, nullptr);
  const UInt8 row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(PutLine(image, 0, 1, 8, row), noErr);
  UInt8 back[8] = {};
  EXPECT_EQ(GetLine(image, 0, 1, 8, back), noErr);
  EXPECT_EQ(std::memcmp(back, row, 8), 0);
  EXPECT_EQ(imagetest::FileSize(ImageFile("Forced")), 6);
  TossImage(image);
  EXPECT_FALSE(Exists(ImageFile("Forced")));
}

TEST_F(ImageStoreTest, RefusedMemoryFallsBackToAFile) {
  PlatformFaultArm(kPlatformFaultAllocation, 2, false);  // the record, then the memory block
  NamedImage* image = nullptr;
  ASSERT_EQ(MakeSelectionImage(16, 16, 1, &image), noErr);
  EXPECT_EQ(PlatformFaultFiredCount(kPlatformFaultAllocation), 1);
  EXPECT_EQ(image->onDisk, 1);
  EXPECT_EQ(image->dataHandle, nullptr);
  EXPECT_TRUE(ReadsAllZero(image));
  EXPECT_TRUE(Exists(ImageFile("SelectionImage")));
  TossSelectionImage(image);
  EXPECT_FALSE(Exists(ImageFile("SelectionImage")));
}

// Storage sizes near the limits, without making anything large: memory is
// capped at 0 and a folder named "BackingStore" makes the file's creation
// fail, so the status and the count of allocations asked for show what
// creation decided. The 536,870,920-byte threshold itself is not reachable
// with 16-bit sizes (the pixel bytes would have a prime factor above 32767);
// the nearest sizes on each side are.
TEST_F(ImageStoreTest, StorageSizesDecideBetweenMemoryFileAndRefusal) {
  const std::string blocker = ImageFile("BackingStore");
  ASSERT_EQ(mkdir(blocker.c_str(), 0700), 0);
  dogtest::WriteFile(blocker + "/inside", "x");
  PlatformSetTempMemoryLimit(0);

  struct Case {
    SInt16 width, height, bytesPerPixel;
    SInt64 storage;      // height x width x bytes + 6
    OSErr status;        // dupFNErr: accepted, got as far as the file
    long allocations;    // 2: record and memory tried, 1: record only, 0: refused
  };
  const Case cases[] = {
      {16384, 16384, 2, 536870918, dupFNErr, 2},   // largest reachable storage at or below the threshold
      {8069, 13307, 5, 536870921, dupFNErr, 1},    // threshold + 1: straight to a file
      {32767, 32767, 2, 2147352584, dupFNErr, 1},  // largest storage below 2^31
      {32767, 16385, 4, 2147549186, memFullErr, 0},
      {32767, 32767, 3, 3221028873LL, memFullErr, 0},
      {-1, 10, 1, 0, paramErr, 0},
      {10, -1, 1, 0, paramErr, 0},
  };
  for (const Case& c : cases) {
    PlatformFaultReset();
    NamedImage* image = reinterpret_cast<NamedImage*>(1);
    OSErr err = MakeNamedImage(reinterpret_cast<const unsigned char*>("\014BackingStore"), 0, c.width, c.height,
                               c.bytesPerPixel, &image);
    EXPECT_EQ(err, c.status) << c.width << " x " << c.height << " x " << c.bytesPerPixel;
    EXPECT_EQ(PlatformFaultCount(kPlatformFaultAllocation), c.allocations) << c.storage;
    if (c.allocations == 0) {
      EXPECT_EQ(image, nullptr) << "refused images get no record";
    } else {
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->onDisk, 1);
      EXPECT_EQ(image->refNum, -1);
      TossImage(image);  // deletes no folder, closes nothing, frees the record
    }
  }
  EXPECT_TRUE(Exists(blocker + "/inside"));
  std::filesystem::remove_all(blocker);
}

TEST_F(ImageStoreTest, RecordAllocationFailure) {
  UseStorage(Storage::kFile);
  PlatformFaultArm(kPlatformFaultAllocation, 1, false);
  NamedImage* image = reinterpret_cast<NamedImage*>(1);
  EXPECT_EQ(MakeAlphaImage(10, 10, 1, &image), memFullErr);
  EXPECT_EQ(image, nullptr);
  EXPECT_FALSE(Exists(ImageFile("AlphaImage")));
}

// A file image of 1,200,000 pixel bytes takes five writes to make: the header
// at creation, the header again when clearing, and three pieces of zeros.
TEST_F(ImageStoreTest, ClearingFailureIsDiskFullAndDeletesTheFile) {
  struct Case {
    long failingWrite;
    bool persistent;
    OSErr status;
  };
  const Case cases[] = {
      {1, false, noErr},  // the creation's header is written again by the clearing
      {2, false, dskFulErr}, {3, false, dskFulErr}, {5, false, dskFulErr},
      {2, true, dskFulErr},  {6, false, noErr},
  };
  UseStorage(Storage::kFile);
  // The private folder holds one descriptor (its owner's lock) for the
  // process's life: make it first, so that only the images' are counted.
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  ASSERT_EQ(FindFolder(kOnSystemDisk, kTemporaryFolderType, kCreateFolder, &vRefNum, &dirID), noErr);
  const long descriptors = imagetest::OpenDescriptors();
  for (const Case& c : cases) {
    PlatformFaultReset();
    PlatformFaultArm(kPlatformFaultFileWrite, c.failingWrite, c.persistent);
    NamedImage* image = nullptr;
    EXPECT_EQ(MakeImage(1000, 400, 3, &image), c.status) << "write " << c.failingWrite;
    ASSERT_NE(image, nullptr);
    PlatformFaultReset();
    if (c.status == noErr) {
      EXPECT_EQ(imagetest::FileSize(ImageFile("BackingStore")), 1200006);
      EXPECT_TRUE(ReadsAllZero(image));
      EXPECT_EQ(TakeImageRowError(image), noErr);
    } else {
      EXPECT_FALSE(Exists(ImageFile("BackingStore"))) << "write " << c.failingWrite;
      EXPECT_EQ(image->refNum, -1);
    }
    TossImage(image);
    EXPECT_EQ(imagetest::OpenDescriptors(), descriptors) << "write " << c.failingWrite;
  }
}

// Allocations while making a file image: the record, the capped memory
// request, the 512 KiB clearing buffer, then the one-row buffer.
TEST_F(ImageStoreTest, ClearingWithoutTheLargeBufferGoesRowByRow) {
  UseStorage(Storage::kFile);
  PlatformFaultArm(kPlatformFaultAllocation, 3, false);
  NamedImage* image = nullptr;
  ASSERT_EQ(MakeImage(50, 30, 2, &image), noErr);
  EXPECT_EQ(PlatformFaultFiredCount(kPlatformFaultAllocation), 1);
  EXPECT_EQ(imagetest::FileSize(ImageFile("BackingStore")), 6 + 3000);
  EXPECT_TRUE(ReadsAllZero(image));
  TossImage(image);

  // Without even one row the clearing fails, and so does creation.
  PlatformFaultReset();
  PlatformFaultArm(kPlatformFaultAllocation, 3, true);
  EXPECT_EQ(MakeImage(50, 30, 2, &image), dskFulErr);
  ASSERT_NE(image, nullptr);
  EXPECT_FALSE(Exists(ImageFile("BackingStore")));
  PlatformFaultReset();
  TossImage(image);

  // Row by row, a failed write is not the creation's failure but is kept.
  PlatformFaultArm(kPlatformFaultAllocation, 3, false);
  PlatformFaultArm(kPlatformFaultFileWrite, 4, false);  // the third row
  ASSERT_EQ(MakeImage(50, 30, 2, &image), noErr);
  EXPECT_EQ(TakeImageRowError(image), dskFulErr);
  TossImage(image);
}

}  // namespace
