// File Manager over POSIX: file records, create, open, read, write, the
// mark and the end of file, delete, and the error numbers of each.
#include "platform/control.h"
#include "platform/files.h"
#include "tests/platform/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>

using dogtest::Exists;
using dogtest::PString;

namespace {

// Each test gets its own scratch folder, and most calls name items relative to its directory ID.
// Injected failures are cleared before and after each test, so one left armed can't hit the next.
class FilesTest : public ::testing::Test {
 protected:
  dogtest::TempFolder scratch;
  SInt32 dirID = 0;

  void SetUp() override {
    PlatformFaultReset();
    ASSERT_FALSE(scratch.path().empty());
    dirID = dogtest::DirectoryIdOfPath(scratch.path());
    // The scratch folder lies below the root, so its ID must be greater than the root's. A lookup
    // that failed or fell back to the root stops the test here.
    ASSERT_GT(dirID, fsRtDirID);
  }
  void TearDown() override { PlatformFaultReset(); }

  // Opens name in the scratch folder; the reference, or 0 with the failure.
  SInt16 Open(const std::string& name, SInt8 permission) {
    // Stays 0 for the caller when the open fails; the failure is recorded here but does not stop
    // the test.
    SInt16 ref = 0;
    OSErr err = HOpen(-1, dirID, PString(name), permission, &ref);
    EXPECT_EQ(err, noErr) << "opening " << name;
    return ref;
  }
  SInt16 MakeFile(const std::string& name, const std::string& contents) {
    dogtest::WriteFile(scratch / name, contents);
    return Open(name, fsRdWrPerm);
  }
  static SInt32 Mark(SInt16 ref) {
    // Starts at a value that is no valid mark, so a call that reports success without setting it
    // shows up in the caller's comparison.
    SInt32 mark = -1;
    EXPECT_EQ(GetFPos(ref, &mark), noErr);
    return mark;
  }
  static SInt32 Eof(SInt16 ref) {
    SInt32 eof = -1;
    EXPECT_EQ(GetEOF(ref, &eof), noErr);
    return eof;
  }
};

TEST_F(FilesTest, CreateWriteReadBack) {
  ASSERT_EQ(HCreate(-1, dirID, PString("data"), FOUR_CHAR_CODE("CREA"), FOUR_CHAR_CODE("TYPE")), noErr);
  EXPECT_EQ(dogtest::ReadFile(scratch / "data"), "");
  SInt16 ref = Open("data", fsRdWrPerm);
  ASSERT_GT(ref, 0);

  // The count goes both ways: in, the bytes wanted; out, the bytes moved. That is why it is set
  // again before each later call.
  SInt32 count = 10;
  EXPECT_EQ(FSWrite(ref, &count, "0123456789"), noErr);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(Mark(ref), 10);
  EXPECT_EQ(Eof(ref), 10);

  // Reading and writing share one mark, which the write left at 10; without going back, the read
  // would find nothing.
  EXPECT_EQ(SetFPos(ref, fsFromStart, 0), noErr);
  char buffer[16] = {};
  count = 10;
  EXPECT_EQ(FSRead(ref, &count, buffer), noErr);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");

  count = 5;  // at the end: nothing more
  EXPECT_EQ(FSRead(ref, &count, buffer), eofErr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(FSClose(ref), noErr);
  // Closing gives up the reference number, so a second close is refused as an unknown one.
  EXPECT_EQ(FSClose(ref), rfNumErr);
  EXPECT_EQ(dogtest::ReadFile(scratch / "data"), "0123456789");
}

TEST_F(FilesTest, ReadPastTheEndGivesTheBytesThereAndEofErr) {
  SInt16 ref = MakeFile("ten", "0123456789");
  ASSERT_EQ(SetFPos(ref, fsFromStart, 6), noErr);
  char buffer[16] = {};
  SInt32 count = 10;
  // Ten bytes are asked for from mark 6 of a ten-byte file: four are delivered, the mark stops at
  // 10, and eofErr comes along with the data, so a caller must look at the count too.
  EXPECT_EQ(FSRead(ref, &count, buffer), eofErr);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(Mark(ref), 10);
  FSClose(ref);
}

TEST_F(FilesTest, PositioningModes) {
  struct Case {
    SInt16 mode;
    SInt32 offset;
    OSErr err;
    SInt32 mark;  // starting from mark 40 in a file of 100 bytes
  };
  // Targets before the start and past the end differ. From mark 40, an offset of -50 would be -10,
  // so posErr is given and the mark stays at 40. Offset 101 in 100 bytes gives eofErr, but the
  // mark does move, to the end at 100. With fsAtMark the offset is ignored, and a mode that is not
  // known changes nothing.
  const Case cases[] = {
      {fsFromStart, 10, noErr, 10},   {fsFromLEOF, -10, noErr, 90},  {fsFromMark, 5, noErr, 45},
      {fsFromMark, -50, posErr, 40},  {fsFromStart, -1, posErr, 40}, {fsFromStart, 101, eofErr, 100},
      {fsFromLEOF, 0, noErr, 100},    {fsFromLEOF, 1, eofErr, 100},  {fsAtMark, 999, noErr, 40},
      {9, 0, paramErr, 40},
  };
  SInt16 ref = MakeFile("hundred", std::string(100, 'x'));
  for (const Case& c : cases) {
    // Put back before each row, since the rows that succeed, and those that run past the end, move
    // the mark.
    ASSERT_EQ(SetFPos(ref, fsFromStart, 40), noErr);
    EXPECT_EQ(SetFPos(ref, c.mode, c.offset), c.err) << "mode " << c.mode << " offset " << c.offset;
    EXPECT_EQ(Mark(ref), c.mark) << "mode " << c.mode << " offset " << c.offset;
  }
  FSClose(ref);
}

TEST_F(FilesTest, SetEOFCutsAndExtends) {
  SInt16 ref = MakeFile("resize", "0123456789");
  ASSERT_EQ(SetFPos(ref, fsFromStart, 8), noErr);
  EXPECT_EQ(SetEOF(ref, 4), noErr);
  EXPECT_EQ(Eof(ref), 4);
  EXPECT_EQ(Mark(ref), 4) << "a mark past the new end moves to it";
  // Growing from 4 to 6 adds two zero bytes; the old "45" does not come back.
  EXPECT_EQ(SetEOF(ref, 6), noErr);
  EXPECT_EQ(SetEOF(ref, -1), paramErr);
  FSClose(ref);
  // The length is given because the text contains NUL bytes, at which a plain literal would end.
  EXPECT_EQ(dogtest::ReadFile(scratch / "resize"), std::string("0123\0\0", 6));
}

TEST_F(FilesTest, AllocContigReservesWithoutChangingTheContents) {
  SInt16 ref = MakeFile("reserve", "abc");
  // One megabyte, far more than the three bytes of the file, so a reservation that changed the
  // logical size would show in the end of file.
  SInt32 count = 1 << 20;
  OSErr err = AllocContig(ref, &count);
  // A file system may refuse; either way the file is as it was.
  if (err != noErr) {
    // A refusal must report that nothing was reserved, not leave the request in the count.
    EXPECT_EQ(count, 0);
  }
  EXPECT_EQ(Eof(ref), 3);
  FSClose(ref);
  EXPECT_EQ(dogtest::ReadFile(scratch / "reserve"), "abc");
}

TEST_F(FilesTest, InjectedWriteFailureIsDiskFullAndWritesNothing) {
  SInt16 ref = MakeFile("faulty", "abc");
  ASSERT_EQ(SetFPos(ref, fsFromLEOF, 0), noErr);
  // Armed for the second write from here on: "def" goes through, "ghi" fails, "jkl" goes through
  // again.
  PlatformFaultArm(kPlatformFaultFileWrite, 2, false);
  SInt32 count = 3;
  EXPECT_EQ(FSWrite(ref, &count, "def"), noErr);
  // Set again for the failing write, which must bring it down to 0; the same is needed before the
  // third write.
  count = 3;
  EXPECT_EQ(FSWrite(ref, &count, "ghi"), dskFulErr);
  EXPECT_EQ(count, 0);
  // Still 3 + 3: the failed write moved neither the mark nor the end, so "jkl" follows directly
  // after "def".
  EXPECT_EQ(Mark(ref), 6);
  EXPECT_EQ(Eof(ref), 6);
  count = 3;
  EXPECT_EQ(FSWrite(ref, &count, "jkl"), noErr) << "only the second write was to fail";
  // The failed write is counted as well: three were tried, and one of them was made to fail.
  EXPECT_EQ(PlatformFaultCount(kPlatformFaultFileWrite), 3);
  EXPECT_EQ(PlatformFaultFiredCount(kPlatformFaultFileWrite), 1);
  FSClose(ref);
  EXPECT_EQ(dogtest::ReadFile(scratch / "faulty"), "abcdefjkl");
}

TEST_F(FilesTest, FullDeviceGivesDiskFull) {
  // On Linux this device opens normally and answers each write with "no space left", so the error
  // comes from the system itself and not from an injected failure.
  if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  FSSpec fsSpec;
  ASSERT_EQ(FSMakeFSSpec(0, 0, PString("/dev/full"), &fsSpec), noErr);
  SInt16 ref = 0;
  ASSERT_EQ(FSpOpenDF(&fsSpec, fsWrPerm, &ref), noErr);
  SInt32 count = 4;
  EXPECT_EQ(FSWrite(ref, &count, "full"), dskFulErr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(FSClose(ref), noErr);
}

TEST_F(FilesTest, OneWriterAtATime) {
  dogtest::WriteFile(scratch / "shared", "abc");
  SInt16 writer = Open("shared", fsRdWrPerm);
  // Set to a value other than 0 to show that a refused open clears the reference instead of
  // leaving the old one.
  SInt16 second = 99;
  EXPECT_EQ(HOpen(-1, dirID, PString("shared"), fsWrPerm, &second), opWrErr);
  EXPECT_EQ(second, 0);
  // One writer does not keep readers out: opening for reading still succeeds.
  SInt16 reader = Open("shared", fsRdPerm);
  SInt16 current = Open("shared", fsCurPerm);  // settles for reading
  SInt32 count = 1;
  EXPECT_EQ(FSWrite(reader, &count, "x"), wrPermErr);
  count = 1;
  EXPECT_EQ(FSWrite(current, &count, "x"), wrPermErr);
  char c = 0;
  count = 1;
  EXPECT_EQ(FSRead(current, &count, &c), noErr);
  EXPECT_EQ(c, 'a');
  EXPECT_EQ(FSClose(writer), noErr);
  // Closing the writer frees the place. The two read-only paths are still open and do not stand in
  // the way of a new writer.
  SInt16 again = Open("shared", fsWrPerm);
  EXPECT_GT(again, 0);
  count = 1;
  EXPECT_EQ(FSRead(again, &count, &c), permErr) << "a write-only path cannot read";
  for (SInt16 ref : {reader, current, again}) EXPECT_EQ(FSClose(ref), noErr);
}

TEST_F(FilesTest, DeleteRemovesFilesAndEmptyFolders) {
  dogtest::WriteFile(scratch / "gone", "x");
  // HDelete takes folders as well as files, provided they are empty; ErrorNumbers covers one with
  // contents.
  ASSERT_EQ(mkdir((scratch / "empty").c_str(), 0700), 0);
  EXPECT_EQ(HDelete(-1, dirID, PString("gone")), noErr);
  EXPECT_EQ(HDelete(-1, dirID, PString("empty")), noErr);
  EXPECT_FALSE(Exists(scratch / "gone"));
  EXPECT_FALSE(Exists(scratch / "empty"));
}

TEST_F(FilesTest, ErrorNumbers) {
  dogtest::WriteFile(scratch / "file", "x");
  ASSERT_EQ(mkdir((scratch / "full").c_str(), 0700), 0);
  dogtest::WriteFile(scratch / "full/inside", "x");
  // Kept open for reading through the whole table: the rows that write to or cut a read-only path
  // need it, and it is what makes deleting "file" fail as busy.
  SInt16 openRef = Open("file", fsRdPerm);
  SInt16 ref = 0;
  SInt32 count = 1;
  char byte = 0;
  // A Pascal string of three characters with a NUL in the middle. POSIX paths end at a NUL, so
  // without the refusal the name would be cut to "a".
  unsigned char nulName[] = {3, 'a', 0, 'b'};

  struct Case {
    const char* what;
    // The calls are stored, not made, while the table is built. They run in the loop, in order,
    // and share ref, count and byte by reference.
    std::function<OSErr()> call;
    OSErr expected;
  };
  const Case cases[] = {
      {"open a missing file", [&] { return HOpen(-1, dirID, PString("none"), fsRdPerm, &ref); }, fnfErr},
      {"open in a missing folder", [&] { return HOpen(-1, dirID, PString("no/file"), fsRdPerm, &ref); }, dirNFErr},
      {"open a folder", [&] { return HOpenDF(-1, dirID, PString("full"), fsRdPerm, &ref); }, fnfErr},
      {"open with a bad permission", [&] { return HOpen(-1, dirID, PString("file"), 7, &ref); }, paramErr},
      {"create an existing file", [&] { return HCreate(-1, dirID, PString("file"), 0, 0); }, dupFNErr},
      {"create in a missing folder", [&] { return HCreate(-1, dirID, PString("no/file"), 0, 0); }, dirNFErr},
      {"delete a missing file", [&] { return HDelete(-1, dirID, PString("none")); }, fnfErr},
      {"delete in a missing folder", [&] { return HDelete(-1, dirID, PString("no/file")); }, dirNFErr},
      {"delete an open file", [&] { return HDelete(-1, dirID, PString("file")); }, fBsyErr},
      {"delete a folder with contents", [&] { return HDelete(-1, dirID, PString("full")); }, fBsyErr},
      {"an unknown volume", [&] { return HOpen(5, dirID, PString("file"), fsRdPerm, &ref); }, nsvErr},
      {"an unknown directory ID", [&] { return HOpen(-1, 0x7000000, PString("file"), fsRdPerm, &ref); }, dirNFErr},
      {"a name with a NUL", [&] { return HCreate(-1, dirID, nulName, 0, 0); }, bdNamErr},
      {"read an unknown reference", [&] { return FSRead(77, &count, &byte); }, rfNumErr},
      {"write an unknown reference", [&] { return FSWrite(0, &count, &byte); }, rfNumErr},
      {"position an unknown reference", [&] { return SetFPos(-1, fsFromStart, 0); }, rfNumErr},
      {"write a read-only path", [&] { return FSWrite(openRef, &count, &byte); }, wrPermErr},
      {"cut a read-only path", [&] { return SetEOF(openRef, 0); }, wrPermErr},
      {"read a negative count", [&] { count = -1; return FSRead(openRef, &count, &byte); }, paramErr},
  };
  for (const Case& c : cases) {
    // The calls write to the count, and one row sets it to -1, so each starts from 1 again.
    count = 1;
    EXPECT_EQ(c.call(), c.expected) << c.what;
  }
  EXPECT_EQ(FSClose(openRef), noErr);
  // The refused deletes must have left the file, and the folder with its contents, where they
  // were.
  EXPECT_TRUE(Exists(scratch / "file"));
  EXPECT_TRUE(Exists(scratch / "full/inside"));
}

TEST_F(FilesTest, PermissionsOfTheFileSystemAreErrors) {
  // The superuser may write to a file of mode 0444, so the refusal expected below would not come.
  if (geteuid() == 0) GTEST_SKIP() << "root passes every permission check";
  dogtest::WriteFile(scratch / "locked", "x");
  ASSERT_EQ(chmod((scratch / "locked").c_str(), 0444), 0);
  SInt16 ref = 0;
  EXPECT_EQ(HOpen(-1, dirID, PString("locked"), fsRdWrPerm, &ref), permErr);
  // fsCurPerm takes what the file allows: where fsRdWrPerm is refused, it opens for reading, and
  // the write then fails for the path's permission.
  ASSERT_EQ(HOpen(-1, dirID, PString("locked"), fsCurPerm, &ref), noErr);
  SInt32 count = 1;
  EXPECT_EQ(FSWrite(ref, &count, "y"), wrPermErr);
  FSClose(ref);
}

// FSMakeFSSpec with a full path (volume 0, directory 0).
TEST_F(FilesTest, FileRecordsFromFullPaths) {
  ASSERT_EQ(mkdir((scratch / "sub").c_str(), 0700), 0);
  dogtest::WriteFile(scratch / "sub/file", "x");
  const std::string subPath = scratch / "sub";
  const SInt32 subID = dogtest::DirectoryIdOfPath(subPath);

  // One path and the record expected from it. A record is filled in with fnfErr too, so its fields
  // are checked in each row, whatever the error.
  struct Case {
    std::string path;
    OSErr err;
    SInt32 parID;
    std::string name;
    std::string resolved;  // PlatformPathOfFSSpec
  };
  // A trailing slash asks for a folder: "sub/" is the folder itself, held by the scratch folder,
  // while "file/" gives fnfErr although a file of that name exists. Doubled slashes, "." and ".."
  // are resolved before the parent is looked up. The root has an empty name and the parent ID
  // fsRtParID.
  const Case cases[] = {
      {subPath + "/file", noErr, subID, "file", subPath + "/file"},
      {subPath + "/new", fnfErr, subID, "new", subPath + "/new"},
      {subPath + "/", noErr, dirID, "sub", subPath},
      {subPath + "/file/", fnfErr, subID, "file", subPath + "/file"},
      {"/" + scratch.path() + "/./sub/../sub//file", noErr, subID, "file", subPath + "/file"},
      {"/", noErr, fsRtParID, "", "/"},
  };
  for (const Case& c : cases) {
    FSSpec fsSpec;
    EXPECT_EQ(FSMakeFSSpec(0, 0, PString(c.path), &fsSpec), c.err) << c.path;
    // Volume 0 was passed in; the record holds the actual volume number.
    EXPECT_EQ(fsSpec.vRefNum, -1) << c.path;
    EXPECT_EQ(fsSpec.parID, c.parID) << c.path;
    EXPECT_EQ(std::string((const char*)fsSpec.name + 1, fsSpec.name[0]), c.name) << c.path;
    char buffer[1024];
    ASSERT_TRUE(PlatformPathOfFSSpec(&fsSpec, buffer, sizeof buffer)) << c.path;
    EXPECT_EQ(std::string(buffer), c.resolved);
  }
}

TEST_F(FilesTest, RecordOfAMissingFileIsUsableAndOfAMissingFolderIsNot) {
  FSSpec fsSpec;
  ASSERT_EQ(FSMakeFSSpec(0, 0, PString(scratch / "later.txt"), &fsSpec), fnfErr);
  // The record made with fnfErr already has the parent and the name, so it serves to create the
  // file and then to open and delete it.
  EXPECT_EQ(FSpCreate(&fsSpec, FOUR_CHAR_CODE("ttxt"), FOUR_CHAR_CODE("TEXT"), smCurrentScript), noErr);
  EXPECT_TRUE(Exists(scratch / "later.txt"));
  SInt16 ref = 0;
  EXPECT_EQ(FSpOpenDF(&fsSpec, fsRdWrPerm, &ref), noErr);
  EXPECT_EQ(FSClose(ref), noErr);
  EXPECT_EQ(FSpDelete(&fsSpec), noErr);
  EXPECT_FALSE(Exists(scratch / "later.txt"));

  // The FSSpec of an item in a missing folder must not land anywhere
  // else (the working directory, say) when used.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // With the scratch folder as the working directory, a record wrongly resolved against it would
  // create log.txt just where the check below looks.
  ASSERT_EQ(chdir(scratch.path().c_str()), 0);
  EXPECT_EQ(FSMakeFSSpec(0, 0, PString(scratch / "nofolder/log.txt"), &fsSpec), dirNFErr);
  EXPECT_EQ(FSpCreate(&fsSpec, 0, FOUR_CHAR_CODE("TEXT"), smCurrentScript), dirNFErr);
  EXPECT_EQ(FSpOpenDF(&fsSpec, fsRdWrPerm, &ref), dirNFErr);
  EXPECT_FALSE(Exists(scratch / "log.txt"));
  // The working directory belongs to the whole process, so it must be put back for the tests that
  // follow.
  EXPECT_EQ(chdir(cwd), 0);
}

TEST_F(FilesTest, NamesRelativeToADirectoryAndToTheWorkingDirectory) {
  FSSpec folder;
  // The folder does not exist yet, so fnfErr is the right answer here; the record names it as
  // "made" and can be used to create it.
  ASSERT_EQ(FSMakeFSSpec(-1, dirID, PString("made/"), &folder), fnfErr);
  SInt32 madeID = 0;
  ASSERT_EQ(FSpDirCreate(&folder, smCurrentScript, &madeID), noErr);
  SInt32 againID = 0;
  EXPECT_EQ(FSpDirCreate(&folder, smCurrentScript, &againID), dupFNErr);
  EXPECT_EQ(madeID, dogtest::DirectoryIdOfPath(scratch / "made"));
  EXPECT_EQ(HCreate(-1, dirID, PString("made/inner"), 0, 0), noErr);
  // kOnSystemDisk is accepted as a volume just as -1 is, and the ID returned by FSpDirCreate works
  // at once as a directory.
  EXPECT_EQ(HCreate(kOnSystemDisk, madeID, PString("second"), 0, 0), noErr);
  EXPECT_TRUE(Exists(scratch / "made/inner"));
  EXPECT_TRUE(Exists(scratch / "made/second"));

  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir((scratch / "made").c_str()), 0);
  FSSpec fsSpec;
  // With volume 0 and directory 0 a bare name is looked up in the working directory, so the parent
  // is "made".
  EXPECT_EQ(FSMakeFSSpec(0, 0, PString("inner"), &fsSpec), noErr);
  EXPECT_EQ(fsSpec.parID, madeID);
  EXPECT_EQ(chdir(cwd), 0);

  char small[8];
  // The record is still the good one of "inner", so the buffer of 8 bytes is the only reason for
  // the refusal.
  EXPECT_FALSE(PlatformPathOfFSSpec(&fsSpec, small, sizeof small)) << "a path that does not fit is refused";
  fsSpec.parID = 0x7000000;
  char buffer[256];
  EXPECT_FALSE(PlatformPathOfFSSpec(&fsSpec, buffer, sizeof buffer)) << "an unknown directory ID";
}

}  // namespace
