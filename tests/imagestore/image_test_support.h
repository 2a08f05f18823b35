// Shared by the image store tests: the image folder, its files, and a reset
// of the platform's switches around each test.
#pragma once
#include "imagestore/named_image.h"
#include "platform/control.h"
#include "platform/files.h"
#include "tests/platform/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace imagetest
