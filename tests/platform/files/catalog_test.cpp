// Catalogue information: the walk from a directory up to the root by
// PBGetCatInfoSync with index -1, items by name, and stable directory IDs.
#include "platform/files.h"
#include "tests/platform/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using dogtest::PString;

namespace {

class CatalogTest : public ::testing::Test {
 protected:
  dogtest::TempFolder scratch;
};

// Walks up from a directory as a path builder does, then joins the names from
// the root down, each followed by '/'.
std::string PathByWalkingUp(SInt32 dirID, int* levels) {
  std::vector<std::string> names;
  // Each turn asks for one directory's name and its parent's ID, then goes on with the parent. The
  // root ends the walk, after its own empty name has been stored. For /tmp/x the names come as
  // "x", "tmp", "", and joining them backwards gives "/tmp/x/".
  for (SInt32 id = dirID;;) {
    // The name and the parameter block are made anew in each turn, so nothing of the previous
    // level can pass for an answer.
    Str255 name = {};
    CInfoPBRec pb{};
    pb.ioNamePtr = name;
    pb.ioVRefNum = -1;
    pb.ioFDirIndex = -1;
    pb.ioDrDirID = id;
    // The error text takes the place of the path, so the caller's comparison fails and shows the
    // ID where the walk stopped; *levels is left as the caller set it.
    if (PBGetCatInfoSync(&pb) != noErr) return "error at ID " + std::to_string(id);
    EXPECT_EQ(pb.ioResult, noErr);
    EXPECT_TRUE(pb.isDirectory);
    // A Pascal string: byte 0 is the length and the characters start at byte 1.
    names.emplace_back(reinterpret_cast<const char*>(name + 1), name[0]);
    if (id == fsRtDirID) {
      EXPECT_EQ(pb.ioDrParID, fsRtParID);
      break;
    }
    id = pb.ioDrParID;
  }
  *levels = int(names.size());
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) path += *it + "/";
  return path;
}

TEST_F(CatalogTest, WalkUpFromAFileRebuildsItsFolderPath) {
  const std::string deep = scratch / "a/b/c";
  ASSERT_TRUE(std::filesystem::create_directories(deep));
  dogtest::WriteFile(deep + "/run.txt", "x");

  FSSpec fsSpec;
  ASSERT_EQ(FSMakeFSSpec(0, 0, PString(deep + "/run.txt"), &fsSpec), noErr);
  int levels = 0;
  // The record of the file carries the ID of the folder that holds it, so the walk starts at c and
  // the file's own name is not part of the path.
  EXPECT_EQ(PathByWalkingUp(fsSpec.parID, &levels), deep + "/");
  // Each slash of the absolute path stands before one name, and the root adds one more: /tmp/x has
  // two slashes and three levels.
  EXPECT_EQ(levels, int(std::count(deep.begin(), deep.end(), '/')) + 1) << "one name per level, the root's empty";

  int rootLevels = 0;
  EXPECT_EQ(PathByWalkingUp(fsRtDirID, &rootLevels), "/");
  EXPECT_EQ(rootLevels, 1);
}

TEST_F(CatalogTest, ItemsByName) {
  ASSERT_EQ(mkdir((scratch / "folder").c_str(), 0700), 0);
  dogtest::WriteFile(scratch / "folder/file", "12345");
  const SInt32 scratchID = dogtest::DirectoryIdOfPath(scratch.path());

  CInfoPBRec folder{};
  PString folderName("folder");
  folder.ioNamePtr = folderName;
  folder.ioDrDirID = scratchID;
  // The zeroed block leaves the index at 0, which with a name set looks that item up in the
  // directory of ioDrDirID.
  ASSERT_EQ(PBGetCatInfoSync(&folder), noErr);
  EXPECT_TRUE(folder.isDirectory);
  EXPECT_EQ(folder.ioDrParID, scratchID);
  // The call has replaced the ID passed in: ioDrDirID went in as the directory to search and came
  // back as the ID of the folder found, with the searched one now in ioDrParID.
  const SInt32 folderID = folder.ioDrDirID;
  EXPECT_NE(folderID, scratchID);
  EXPECT_EQ(dogtest::DirectoryIdOfPath(scratch / "folder"), folderID) << "IDs are stable";
  EXPECT_EQ(dogtest::DirectoryIdOfPath(scratch / "folder/"), folderID);

  CInfoPBRec file{};
  PString fileName("file");
  file.ioNamePtr = fileName;
  file.ioDrDirID = folderID;
  ASSERT_EQ(PBGetCatInfoSync(&file), noErr);
  EXPECT_FALSE(file.isDirectory);
  EXPECT_EQ(file.ioFlLgLen, 5);
  EXPECT_EQ(file.ioDrParID, folderID);

  CInfoPBRec self{};  // index 0 without a name: the directory itself
  self.ioDrDirID = folderID;
  ASSERT_EQ(PBGetCatInfoSync(&self), noErr);
  EXPECT_EQ(self.ioDrParID, scratchID);
}

TEST_F(CatalogTest, Errors) {
  ASSERT_EQ(mkdir((scratch / "doomed").c_str(), 0700), 0);
  const SInt32 scratchID = dogtest::DirectoryIdOfPath(scratch.path());
  // The ID has to be taken while the folder exists; removing it afterwards gives an ID that was
  // once valid but now leads nowhere.
  const SInt32 doomedID = dogtest::DirectoryIdOfPath(scratch / "doomed");
  ASSERT_EQ(rmdir((scratch / "doomed").c_str()), 0);

  struct Case {
    const char* what;
    SInt16 index;
    SInt32 dirID;
    std::string name;
    SInt16 vRefNum;
    OSErr expected;
  };
  // A missing last part and a missing folder on the way are told apart: "none" gives fnfErr,
  // "none/x" gives dirNFErr. The rows with index -1 ask about the directory ID itself and so pass
  // an empty name.
  const Case cases[] = {
      {"unknown ID", -1, 0x7000000, "", -1, dirNFErr},
      {"ID of a removed folder", -1, doomedID, "", -1, dirNFErr},
      {"missing item", 0, scratchID, "none", -1, fnfErr},
      {"item in a missing folder", 0, scratchID, "none/x", -1, dirNFErr},
      {"unknown volume", -1, scratchID, "", 3, nsvErr},
      {"listing by position", 1, scratchID, "", -1, paramErr},
  };
  for (const Case& c : cases) {
    PString name(c.name);
    CInfoPBRec pb{};
    pb.ioNamePtr = name;
    pb.ioVRefNum = c.vRefNum;
    pb.ioFDirIndex = c.index;
    pb.ioDrDirID = c.dirID;
    // The error comes back twice, as the return value and in ioResult, and the two must agree.
    EXPECT_EQ(PBGetCatInfoSync(&pb), c.expected) << c.what;
    EXPECT_EQ(pb.ioResult, c.expected) << c.what;
  }
}

}  // namespace
