// Failures under file images: a row that cannot be stored ends the run with
// the file's error once the phase or filter pass is over, and images that
// cannot be made end it at once. Nothing is left in the image folder.
#include <dirent.h>
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "tests/driver/reference_run.h"
#include "tests/driver/test_host.h"
#include "interface/plugin_globals.h"
#include "platform/control.h"
#include "platform/files.h"

using namespace testhost;

namespace {

// Files in this process's image folder.
int ImageFiles() {
  SInt16 vRefNum;
  SInt32 dirID;
  if (FindFolder(kOnSystemDisk, kTemporaryFolderType, kCreateFolder, &vRefNum, &dirID) != noErr) return -1;
  FSSpec fsSpec;
  FSMakeFSSpec(vRefNum, dirID, (ConstStr255Param) "\x01x", &fsSpec);
  char path[1024];
  if (!PlatformPathOfFSSpec(&fsSpec, path, sizeof path)) return -1;
  std::string folder(path);
  folder.erase(folder.rfind('/'));
  int count = 0;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return -1;
  while (dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') count++;
  closedir(dir);
  return count;
}

class RowErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformFaultReset();
    PlatformSetTempMemoryLimit(0);  // every image in a file
  }
  void TearDown() override {
    PlatformFaultReset();
    PlatformSetTempMemoryLimit(-1);
  }
  static Options Played() {
    Options o;
    o.advanceState = false;
    o.playback = true;
    o.items = {FloatItem("DOGa", 1), FloatItem("DOGb", 4), FloatItem("DOGc", 100)};
    return o;
  }
  // One continue call, with the rows it asks for, in which the nth allocation
  // fails; fired tells whether the call made that many.
  static SInt16 ContinueWithAllocationFailing(Host& host, long nth, bool* fired) {
    host.Deliver();
    PlatformFaultReset();
    PlatformFaultArm(kPlatformFaultAllocation, nth, false);
    const SInt16 result = host.Call(filterSelectorContinue);
    *fired = PlatformFaultFiredCount(kPlatformFaultAllocation) > 0;
    PlatformFaultReset();
    return result;
  }
  PrefsFolder prefs;
};

TEST_F(RowErrorTest, FileImagesGiveTheSameResult) {
  Document doc = RandomDocument(plugInModeRGBColor, 8, 4, 20, 6, 3);
  doc.mask.assign(120, 9);
  Host onDisk(doc, Played());
  ASSERT_EQ(onDisk.Run(), noErr);
  PlatformSetTempMemoryLimit(-1);
  Host inMemory(doc, Played());
  ASSERT_EQ(inMemory.Run(), noErr);
  EXPECT_EQ(onDisk.document.pixels, inMemory.document.pixels);
  EXPECT_EQ(ImageFiles(), 0);
}

// Disk full from a chosen continue call on: during the import (after the
// images were made), or from the processing call (the filter's writes).
TEST_F(RowErrorTest, DiskFullEndsTheRunAtTheEndOfItsPhase) {
  const SInt32 h = 6;
  struct Case {
    const char* what;
    SInt32 failFromCall;  // 0-based continue call
    SInt32 calls;         // continue calls the host makes
  } cases[] = {{"import", 1, h}, {"filter", h, h + 1}};
  for (const Case& c : cases) {
    Document doc = RandomDocument(plugInModeRGBColor, 8, 4, 20, h, 3);
    Host host(doc, Played());
    ASSERT_EQ(host.Call(filterSelectorStart), noErr);
    SInt16 result = noErr;
    SInt32 calls = 0;
    while (result == noErr && !host.RectsEmpty()) {
      if (calls == c.failFromCall) PlatformFaultArm(kPlatformFaultFileWrite, 1, true);
      host.Deliver();
      result = host.Call(filterSelectorContinue);
      calls++;
    }
    PlatformFaultReset();
    EXPECT_EQ(result, dskFulErr) << c.what;
    EXPECT_EQ(calls, c.calls) << c.what;
    PluginGlobals g = host.Globals();
    EXPECT_EQ(g.phase, kPhaseFinished) << c.what;
    EXPECT_EQ(g.workingImage, nullptr) << c.what;
    EXPECT_EQ(g.alphaImage, nullptr) << c.what;
    EXPECT_EQ(host.Call(filterSelectorFinish), noErr);
    EXPECT_EQ(ImageFiles(), 0) << c.what;
  }
}

// Each allocation of the first continue call failing in turn: the run ends
// with memory full, or goes on (a refused memory block becomes a file; a
// selection image that could not be made drops the mask), and never leaves
// a file behind.
TEST_F(RowErrorTest, ImagesThatCannotBeMadeEndTheRun) {
  Document doc = RandomDocument(plugInModeRGBColor, 8, 4, 20, 3, 3);
  doc.mask.assign(60, 9);
  int failures = 0;
  for (long nth = 1; nth < 40; nth++) {
    Host host(doc, Played());
    ASSERT_EQ(host.Call(filterSelectorStart), noErr);
    bool fired = false;
    const SInt16 result = ContinueWithAllocationFailing(host, nth, &fired);
    if (!fired) {
      host.Call(filterSelectorFinish);
      break;
    }
    PluginGlobals g = host.Globals();
    if (result != noErr) {
      failures++;
      EXPECT_EQ(result, memFullErr) << nth;
      EXPECT_EQ(g.phase, kPhaseFinished) << nth;
      EXPECT_EQ(g.workingImage, nullptr) << nth;
      EXPECT_EQ(g.alphaImage, nullptr) << nth;
    } else {
      EXPECT_EQ(g.selectionImage != nullptr, g.haveMask != 0) << nth;
    }
    host.Call(filterSelectorFinish);
    EXPECT_EQ(ImageFiles(), 0) << nth;
  }
  EXPECT_GE(failures, 2);
}

// Each allocation of the processing call failing in turn (preference texts,
// the settings block, the key list, the parameter handle, the filter's
// buffers...): the run either absorbs it or ends with memory full, and the
// preferences are written back either way.
TEST_F(RowErrorTest, AllocationsOfTheProcessingStepFailInTurn) {
  PlatformSetTempMemoryLimit(-1);
  Document doc = RandomDocument(plugInModeRGB48, 16, 4, 20, 3, 3);
  MakeTransparentPixels(&doc, 4);
  int ended = 0, absorbed = 0;
  for (long nth = 1; nth < 200; nth++) {
    PrefsFolder fresh;
    std::vector<UInt8> file(53248, 0);
    strcpy((char*)file.data() + 1024 * 3, "/some/record.txt");
    fresh.Write(file);
    Host host(doc, Played());
    ASSERT_EQ(host.Call(filterSelectorStart), noErr);
    for (SInt32 r = 0; r < doc.height; r++) {
      host.Deliver();
      ASSERT_EQ(host.Call(filterSelectorContinue), noErr);
    }
    bool fired = false;
    const SInt16 result = ContinueWithAllocationFailing(host, nth, &fired);
    host.Call(filterSelectorFinish);
    if (!fired) {
      EXPECT_EQ(result, noErr);
      break;
    }
    if (result == noErr) {
      absorbed++;
    } else {
      ended++;
      EXPECT_EQ(result, memFullErr) << nth;
    }
    EXPECT_EQ(fresh.Read().size(), 53248u) << nth;
  }
  EXPECT_GE(ended, 3);  // at least the block, the parameter handle, a filter buffer
  EXPECT_GE(absorbed, 1);
}

}  // namespace
