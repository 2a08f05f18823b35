// File operations on path texts, and file records turned back into paths.
#include "textio/file_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/control.h"
#include "tests/whole_files.h"

namespace {

// Goes through CStringToFSSpec, which also yields a usable record when the last name does not
// exist yet, as the "later.tif" check relies on.
FSSpec RecordOf(const std::string& path) {
  FSSpec fsSpec;
  CStringToFSSpec(path.c_str(), &fsSpec);
  return fsSpec;
}

// The buffer gets 16 extra '#' bytes behind the capacity handed to FSSpecToCString. They must come
// back unchanged, so a write even one byte past the capacity fails the calling test. The capacity
// counts the NUL: 514 leaves room for 513 characters.
std::string PathText(const FSSpec& fsSpec, SInt32 capacity) {
  std::string buffer(size_t(capacity) + 16, '#');
  FSSpecToCString(&fsSpec, buffer.data(), capacity);
  EXPECT_EQ(buffer.substr(size_t(capacity), 16), std::string(16, '#')) << "written past the capacity";
  return std::string(buffer.c_str());
}

// The directory ID of a folder, reached by name from the root one level at a
// time, so that folder paths beyond the 255-character path limit work.
SInt32 DirectoryIdByWalk(const std::string& path) {
  SInt32 dirID = fsRtDirID;
  // Starts behind the leading '/', so the path must be absolute. For "/" alone the loop does not
  // run and the root's own ID comes back.
  size_t start = 1;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string leaf = path.substr(start, end - start);
    Str255 name;
    // The length has to fit one byte and the name the 255 characters of a Str255, so the limit
    // holds for each single name and not for the whole path.
    name[0] = static_cast<unsigned char>(leaf.size());
    std::memcpy(name + 1, leaf.data(), leaf.size());
    CInfoPBRec pb;
    std::memset(&pb, 0, sizeof pb);
    pb.ioNamePtr = name;
    // ioDrDirID works both ways: on entry it is the folder to search in, on return the ID of the
    // folder found. The block is new and zeroed in each round, so the parent has to be set again
    // every time.
    pb.ioDrDirID = dirID;
    // 0 stands for a level that could not be found; a caller that needs a real folder has to check
    // for it.
    if (PBGetCatInfoSync(&pb) != noErr) return 0;
    dirID = pb.ioDrDirID;
    start = end + 1;
  }
  return dirID;
}

struct LineCase {
  const char* name;
  std::string contents;
  // The number of '\r' in contents. A '\n' does not count, so "a\r\nb" has one line.
  SInt32 lines;
};

TEST(FSOpenAndAppendPath, CountsCarriageReturnsAndLeavesTheMarkAtTheEnd) {
  dogtest::TempFolder folder;
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "line\r";  // 100000 bytes: four buffers
  const LineCase cases[] = {
      {"empty", "", 0},
      {"three lines", "a\rbb\rccc\r", 3},
      {"line feeds only", "a\nb\nc\n", 0},
      {"no final line end", "a\r\nb", 1},
      {"over several buffers", big, 20000},
  };
  for (const LineCase& c : cases) {
    std::string path = folder / "record.txt";
    // One path serves all cases, so this write has to replace the previous case's text and its
    // "tail".
    WriteWholeFile(path, c.contents);
    SInt16 ref = 0;
    // Starts at -1, a count the function cannot give, so that an expected 0 proves it was stored.
    SInt32 lines = -1;
    ASSERT_EQ(FSOpenAndAppendPath(path.c_str(), &ref, &lines), noErr) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
    // FSWrite takes the number of bytes through a pointer, hence the variable; 4 is the length of
    // "tail".
    SInt32 count = 4;
    EXPECT_EQ(FSWrite(ref, &count, "tail"), noErr);
    FSClose(ref);
    EXPECT_EQ(ReadWholeFile(path), c.contents + "tail") << c.name;
  }
}

TEST(FSOpenAndAppendPath, MissingFileGivesFnfErrAndNoLines) {
  dogtest::TempFolder folder;
  SInt16 ref = 0;
  SInt32 lines = -1;
  EXPECT_EQ(FSOpenAndAppendPath((folder / "none.txt").c_str(), &ref, &lines), fnfErr);
  // The count is set to 0 on failure too, so a caller never reads a stale number.
  EXPECT_EQ(lines, 0);
  EXPECT_EQ(FSOpenAndAppendPath(nullptr, &ref, &lines), fnfErr);
}

TEST(FSOpenAndAppendPath, BufferRefusedClosesTheFile) {
  dogtest::TempFolder folder;
  std::string path = folder / "record.txt";
  WriteWholeFile(path, "a\r");
  PlatformFaultReset();
  // Makes the allocation inside the next call fail after the file itself was found, the path on
  // which the open file must not be left behind.
  PlatformFaultArm(kPlatformFaultAllocation, 1, false);
  SInt16 ref = 0;
  SInt32 lines = -1;
  EXPECT_EQ(FSOpenAndAppendPath(path.c_str(), &ref, &lines), memFullErr);
  // The fault is cleared before the second open, which has to succeed.
  PlatformFaultReset();
  EXPECT_EQ(lines, 0);
  // Closed again: a new writer may open it.
  ASSERT_EQ(FSOpenAndAppendPath(path.c_str(), &ref, &lines), noErr);
  EXPECT_EQ(lines, 1);
  FSClose(ref);
}

TEST(PathOperations, CreateOpenDeleteByPath) {
  dogtest::TempFolder folder;
  std::string path = folder / "made.txt";
  EXPECT_EQ(FSCreatePath(path.c_str(), FOUR_CHAR_CODE("ttxt"), FOUR_CHAR_CODE("TEXT")), noErr);
  EXPECT_TRUE(Exists(path));
  // Creating over an existing file is refused and not treated as success.
  EXPECT_EQ(FSCreatePath(path.c_str(), 0, FOUR_CHAR_CODE("TEXT")), dupFNErr);
  SInt16 ref = 0;
  ASSERT_EQ(FSOpenPath(path.c_str(), &ref), noErr);
  FSClose(ref);
  EXPECT_EQ(FSDeletePath(path.c_str()), noErr);
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(FSOpenPath(path.c_str(), &ref), fnfErr);
  EXPECT_EQ(FSDeletePath(path.c_str()), fnfErr);
  // A folder that is missing: the FSSpec is not usable.
  EXPECT_NE(FSCreatePath((folder / "missing/made.txt").c_str(), 0, FOUR_CHAR_CODE("TEXT")), noErr);
  EXPECT_FALSE(Exists(folder / "missing"));
}

TEST(PathOperations, NullPathNamesNothing) {
  FSSpec fsSpec;
  CStringToFSSpec(nullptr, &fsSpec);
  // A null path still fills the record: volume -1, directory 2 (the root) and an empty name. The
  // three calls below must refuse it.
  EXPECT_EQ(fsSpec.vRefNum, -1);
  EXPECT_EQ(fsSpec.parID, 2);
  EXPECT_EQ(fsSpec.name[0], 0);
  SInt16 ref = 0;
  EXPECT_NE(FSOpenPath(nullptr, &ref), noErr);
  EXPECT_NE(FSCreatePath(nullptr, 0, FOUR_CHAR_CODE("TEXT")), noErr);
  EXPECT_NE(FSDeletePath(nullptr), noErr);
}

TEST(FSSpecToCString, GivesTheFullPathOfAFileRecord) {
  dogtest::TempFolder folder;
  std::string path = folder / "image.tif";
  WriteWholeFile(path, "x");
  EXPECT_EQ(PathText(RecordOf(path), 514), path);
  // Also for a file that is not there yet.
  EXPECT_EQ(PathText(RecordOf(folder / "later.tif"), 514), folder / "later.tif");
}

TEST(FSSpecToCString, CutsTheNameWithAnEllipsisToFillTheBuffer) {
  dogtest::TempFolder folder;
  // A folder path of exactly 500 characters with its final '/'.
  std::string deep = folder.path();
  while (deep.size() + 1 < 500) {
    // Each name has at most 60 characters and the last one takes what is left. With 440 characters
    // so far, room is 500 - 440 - 2 = 58, and '/' plus 58 letters makes 499, or 500 with the final
    // '/'.
    size_t room = 500 - deep.size() - 2;  // '/' before and after the name
    deep += "/" + std::string(room > 60 ? 60 : room, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  ASSERT_EQ(deep.size() + 1, 500u);
  FSSpec fsSpec;
  fsSpec.vRefNum = -1;
  // The record is filled in by hand because the path is too long for a path call. Only the folder
  // exists; the named file is never made.
  fsSpec.parID = DirectoryIdByWalk(deep);
  ASSERT_NE(fsSpec.parID, 0);
  const std::string name = "abcdefghijklmnopqrst";  // 20 characters
  fsSpec.name[0] = static_cast<unsigned char>(name.size());
  std::memcpy(fsSpec.name + 1, name.data(), name.size());

  std::string cut = PathText(fsSpec, 514);
  // Capacity 514 gives 513 characters: 500 for the folder, 12 letters and the ellipsis, which is
  // the single byte 0xC9 in Mac Roman.
  EXPECT_EQ(cut, deep + "/" + "abcdefghijkl" + "\xC9");
  EXPECT_EQ(cut.size(), 513u);
  // Room for the whole name: no ellipsis.
  EXPECT_EQ(PathText(fsSpec, 521), deep + "/" + name);
  // One byte less than the whole name needs: 519 characters are 500 for the folder, 18 letters and
  // the ellipsis, so two letters give way.
  EXPECT_EQ(PathText(fsSpec, 520), deep + "/" + "abcdefghijklmnopqr" + "\xC9");
}

TEST(PathFromDirID, EndsWithSlashAndKeepsWhatFits) {
  dogtest::TempFolder folder;
  std::string logs = folder / "Logs";
  ASSERT_EQ(mkdir(logs.c_str(), 0700), 0);
  SInt32 id = DirectoryIdByWalk(logs);
  char buffer[600];
  PathFromDirID(id, -1, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer), logs + "/");
  PathFromDirID(fsRtDirID, -1, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer), "/");
  // Only whole names with their '/' and the NUL: "/" and the first folder.
  std::string first = folder.path().substr(0, folder.path().find('/', 1) + 1);
  // For a base of /tmp, first is "/tmp/", 5 characters: capacity 6 holds it with its NUL, while
  // capacity 5 falls back to "/" and does not cut the name.
  PathFromDirID(id, -1, buffer, SInt32(first.size() + 1));
  EXPECT_EQ(std::string(buffer), first);
  PathFromDirID(id, -1, buffer, SInt32(first.size()));
  EXPECT_EQ(std::string(buffer), "/");
  // Unknown directory: empty.
  PathFromDirID(0x7FFFFFF0, -1, buffer, sizeof buffer);
  // The buffer still held "/" from the call before, so this shows that it was emptied.
  EXPECT_EQ(std::string(buffer), "");
}

TEST(PathFromDirID, WalkOf64LevelsKeepsTheLowest63WithoutTheVolume) {
  dogtest::TempFolder folder;
  std::string deep = folder.path();
  std::string lowest63;
  // 70 levels exceed the limit by themselves, however deep the temporary folder lies.
  for (int level = 0; level < 70; ++level) {
    std::string name(1, char('A' + level % 26));
    deep += "/" + name;
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  // The given folder and the 62 above it, each with its '/'.
  for (int level = 70 - 63; level < 70; ++level) lowest63 += std::string(1, char('A' + level % 26)) + "/";
  char buffer[600];
  PathFromDirID(DirectoryIdByWalk(deep), -1, buffer, sizeof buffer);
  // 63 names of one letter with their '/' are 126 characters, so the limit on levels shortens the
  // path here and not the 600-byte buffer. The text starts with "H/", the name at level 7, without
  // a leading '/'.
  EXPECT_EQ(std::string(buffer), lowest63);
}

}  // namespace
