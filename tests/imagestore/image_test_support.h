// Shared by the image store tests: the image folder, its files, and a reset
// of the platform's switches around each test; and, for the filter's tests,
// a plug-in image put into a named image.
#pragma once
#include "imagestore/named_image.h"
#include "platform/control.h"
#include "platform/files.h"
#include "tests/filter/reference_dog.h"
#include "tests/platform/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace imagetest {

inline std::string ImageFolder() {
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  if (FindFolder(kOnSystemDisk, kTemporaryFolderType, kCreateFolder, &vRefNum, &dirID) != noErr) return "";
  return dogtest::PathOfFolder(vRefNum, dirID);
}

inline std::string ImageFile(const std::string& name) { return ImageFolder() + "/" + name; }

inline long FileSize(const std::string& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : long(size);
}

// Descriptors open in this process, to see that failures close what they open.
inline long OpenDescriptors() {
  long n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd"); it != std::filesystem::directory_iterator();
       ++it)
    ++n;
  return n;
}

enum class Storage { kMemory, kFile };

inline const char* StorageName(const ::testing::TestParamInfo<Storage>& info) {
  return info.param == Storage::kMemory ? "Memory" : "File";
}

// Clears the fault switch and the memory cap before and after each test;
// a file image is forced by refusing all temporary memory.
class ImageStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    PlatformFaultReset();
    PlatformSetTempMemoryLimit(-1);
  }
  static void UseStorage(Storage storage) { PlatformSetTempMemoryLimit(storage == Storage::kFile ? 0 : -1); }
};

// Writes every row of image into named, which has its size and depth.
inline void PutImageRows(NamedImage* named, const RefImage& image) {
  std::vector<uint8_t> row(size_t(image.width) * size_t(image.samplesPerPixel) * size_t(image.bytesPerSample));
  for (int y = 0; y < image.height; y++) {
    for (int i = 0; i < image.width * image.samplesPerPixel; i++) {
      if (image.bytesPerSample == 1) {
        row[size_t(i)] = uint8_t(image.at(y, i));
      } else {
        const uint16_t v = uint16_t(image.at(y, i));
        std::memcpy(&row[2 * size_t(i)], &v, 2);
      }
    }
    PutLine(named, 0, y, (SInt32)row.size(), row.data());
  }
}

}  // namespace imagetest
