// Advisory file locks seen from another process: the util-linux `flock -n`
// command answers 1 when the lock it asks for would have to wait.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/platform/test_support.h"

namespace {

using dogtest::PString;
using dogtest::TempFolder;

enum class Held { kNone, kShared, kExclusive };

// Whether another process could take the lock at once.
bool OtherProcessGets(const std::string& path, bool exclusive) {
  // The command's own work is `true`, which ends at once, so a lock that is granted is given back
  // before system returns. The quotes keep blanks in the path from splitting it.
  std::string command = std::string("flock -n ") + (exclusive ? "-x " : "-s ") + "'" + path + "' true";
  return std::system(command.c_str()) == 0;
}

// One row of the table: the lock this process holds, the kind another process then asks for, and
// whether it should get it.
struct LockCase {
  Held held;
  bool otherExclusive;
  bool otherGets;
};

class FileLocksTest : public ::testing::TestWithParam<LockCase> {};

TEST_P(FileLocksTest, OtherProcessesWaitExactlyWhenTheLocksConflict) {
  const LockCase& c = GetParam();
  TempFolder folder;
  std::string path = folder / "prefs";
  dogtest::WriteFile(path, "contents");
  SInt16 refNum = 0;
  ASSERT_EQ(HOpenDF(0, 0, PString(path), fsRdWrPerm, &refNum), noErr);
  // In the kNone row no lock is taken, yet the unlock further down must still answer noErr:
  // unlocking a file that has no lock is no error.
  if (c.held != Held::kNone) {
    ASSERT_EQ(PlatformLockFile(refNum, c.held == Held::kExclusive), noErr);
  }

  EXPECT_EQ(OtherProcessGets(path, c.otherExclusive), c.otherGets);

  EXPECT_EQ(PlatformUnlockFile(refNum), noErr);
  // An exclusive request conflicts with a shared lock as well as an exclusive one, so its success
  // shows that neither is left.
  EXPECT_TRUE(OtherProcessGets(path, true)) << "unlocking lets everyone in";
  EXPECT_EQ(FSClose(refNum), noErr);
}

// Two shared locks go together; a pair with an exclusive one on either side does not. The row
// without a lock shows that the command succeeds when nothing stands in its way.
INSTANTIATE_TEST_SUITE_P(Table, FileLocksTest,
                         ::testing::Values(LockCase{Held::kNone, true, true}, LockCase{Held::kShared, false, true},
                                           LockCase{Held::kShared, true, false},
                                           LockCase{Held::kExclusive, false, false},
                                           LockCase{Held::kExclusive, true, false}));

TEST(FileLocks, ClosingTheFileReleasesItsLock) {
  TempFolder folder;
  std::string path = folder / "prefs";
  dogtest::WriteFile(path, "contents");
  SInt16 refNum = 0;
  ASSERT_EQ(HOpenDF(0, 0, PString(path), fsRdWrPerm, &refNum), noErr);
  ASSERT_EQ(PlatformLockFile(refNum, true), noErr);
  // Shows first that the lock is really held, refusing even a shared request; otherwise the
  // success after FSClose would prove nothing.
  ASSERT_FALSE(OtherProcessGets(path, false));
  ASSERT_EQ(FSClose(refNum), noErr);
  EXPECT_TRUE(OtherProcessGets(path, true));
}

TEST(FileLocks, AnUnknownReferenceNumberIsRefused) {
  // 31000 was not handed out by an open call, and both functions must answer with the error for a
  // bad reference rather than touch a file.
  EXPECT_EQ(PlatformLockFile(31000, true), rfNumErr);
  EXPECT_EQ(PlatformUnlockFile(31000), rfNumErr);
}

}  // namespace
