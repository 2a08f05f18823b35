// Folder Manager: the preferences folder from the XDG rules, and the private
// temporary folder of each process (mode 0700, never shared, removed at exit,
// left-overs of ended processes removed by the next one). Everything about
// the private folder runs in child processes, each of which gets its own.
#include "platform/control.h"
#include "platform/files.h"
#include "tests/platform/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

using dogtest::Exists;
using dogtest::PString;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // A null value unsets the variable, while an empty string sets it to empty, which is a different
  // state. The old value is copied into a string because the pointer from getenv may not outlive
  // the next setenv.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // A variable that was absent before is removed again, not left behind as an empty one.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass string
  // literals.
  const char* name_;
  // Empty optional means the variable did not exist, as opposed to existing with an empty value.
  std::optional<std::string> old_;
};

// On any error the result is "" and the reason is in *err, so a caller can compare the path and
// the error separately.
std::string FoundFolder(OSType type, Boolean create, OSErr* err) {
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  *err = FindFolder(kOnSystemDisk, type, create, &vRefNum, &dirID);
  return *err == noErr ? dogtest::PathOfFolder(vRefNum, dirID) : std::string();
}

// In a child: the private folder's path, or "" on failure.
std::string MakePrivateFolder() {
  // The error code is dropped here; a test that needs it calls FoundFolder itself.
  OSErr err;
  return FoundFolder(kTemporaryFolderType, kCreateFolder, &err);
}

TEST(PreferencesFolder, FollowsXdgConfigHomeAndIsMadeOnlyWhenAsked) {
  dogtest::TempFolder scratch;
  // Neither of the two levels exists yet, so creating the folder has to make its parent as well.
  const std::string config = scratch / "config/deeper";
  ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
  OSErr err;
  EXPECT_EQ(FoundFolder(kPreferencesFolderType, kDontCreateFolder, &err), "");
  EXPECT_EQ(err, fnfErr);
  EXPECT_FALSE(Exists(config));
  EXPECT_EQ(FoundFolder(kPreferencesFolderType, kCreateFolder, &err), config);
  EXPECT_EQ(err, noErr);
  EXPECT_EQ(FoundFolder(kPreferencesFolderType, kDontCreateFolder, &err), config);
}

TEST(PreferencesFolder, DefaultsToDotConfigInHome) {
  dogtest::TempFolder scratch;
  ScopedEnv home("HOME", scratch.path().c_str());
  // Unset, empty and relative values must all fall back to $HOME/.config. The first round makes
  // the folder; the later ones ask for creation again and must get the existing one.
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/ignored"}) {
    ScopedEnv unset("XDG_CONFIG_HOME", xdg);
    OSErr err;
    EXPECT_EQ(FoundFolder(kPreferencesFolderType, kCreateFolder, &err), scratch / ".config") << (xdg ? xdg : "unset");
  }
}

TEST(FindFolder, UnknownVolumeAndType) {
  // Both start at 1, so the zero expected in dirID at the end can only have been written by
  // FindFolder on failure.
  SInt16 vRefNum = 1;
  SInt32 dirID = 1;
  EXPECT_EQ(FindFolder(7, kPreferencesFolderType, kCreateFolder, &vRefNum, &dirID), nsvErr);
  EXPECT_EQ(FindFolder(kOnSystemDisk, FOUR_CHAR_CODE("zzzz"), kCreateFolder, &vRefNum, &dirID), fnfErr);
  EXPECT_EQ(dirID, 0);
}

class PrivateFolder : public ::testing::Test {
 protected:
  // Each test gets a fresh fixture and so an empty folder, which keeps left-overs of one test out
  // of the cleanup seen by another.
  dogtest::TempFolder tmpdir;  // the children's $TMPDIR
};

// The child reports the step that failed by its exit status, 10 to 13. Removal happens at exit, so
// only the parent can check it, using the path the child sent back.
TEST_F(PrivateFolder, IsMadeOnceWithMode0700AndRemovedWithItsFilesAtExit) {
  dogtest::ChildResult child = dogtest::RunInChild([&](int out) {
    setenv("TMPDIR", tmpdir.path().c_str(), 1);
    OSErr err;
    // This must come before the first creation: asking without creating reports fnfErr and makes
    // nothing.
    if (FoundFolder(kTemporaryFolderType, kDontCreateFolder, &err) != "" || err != fnfErr) return 10;
    std::string path = MakePrivateFolder();
    if (path.empty() || MakePrivateFolder() != path) return 11;
    struct stat st;
    // The mask 07777 keeps the set-ID and sticky bits too, so the mode has to be exactly 0700.
    if (stat(path.c_str(), &st) != 0 || (st.st_mode & 07777) != 0700) return 12;
    SInt16 vRefNum;
    SInt32 dirID;
    FindFolder(kOnSystemDisk, kTemporaryFolderType, kDontCreateFolder, &vRefNum, &dirID);
    // A file inside makes the removal at exit deal with a folder that is not empty.
    if (HCreate(vRefNum, dirID, PString("BackingStore"), 0, 0) != noErr) return 13;
    dogtest::WriteText(out, path);
    return 0;
  });
  ASSERT_EQ(child.status, 0);
  const std::string& path = child.output;
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // path begins with this prefix.
  EXPECT_EQ(path.rfind(tmpdir.path() + "/dogimages-", 0), 0u) << path;
  EXPECT_FALSE(Exists(path)) << "removed at the child's exit";
}

TEST_F(PrivateFolder, ProcessesNeverShareOne) {
  dogtest::ChildResult parent = dogtest::RunInChild([&](int out) {
    setenv("TMPDIR", tmpdir.path().c_str(), 1);
    // Made before the inner fork, so the inner child starts with the memory of a process that
    // already has a folder.
    std::string mine = MakePrivateFolder();
    // A forked child inherits the parent's memory, not its folder.
    dogtest::ChildResult inner = dogtest::RunInChild([&](int innerOut) {
      OSErr err;
      if (FoundFolder(kTemporaryFolderType, kDontCreateFolder, &err) != "") return 20;
      std::string own = MakePrivateFolder();
      if (own.empty() || own == mine) return 21;
      dogtest::WriteText(innerOut, own);
      return 0;
    });
    // Passes 20 or 21 on, so the outermost check shows which inner step failed.
    if (inner.status != 0) return inner.status;
    if (Exists(inner.output)) return 22;  // the inner child removed its own
    if (!Exists(mine)) return 23;         // and left ours alone
    // The inner child's exit must not make this process forget its own folder either.
    if (MakePrivateFolder() != mine) return 24;
    dogtest::WriteText(out, mine);
    return 0;
  });
  EXPECT_EQ(parent.status, 0);
  EXPECT_FALSE(Exists(parent.output));
}

TEST_F(PrivateFolder, RemovePrivateFolderRemovesItAndANewOneCanBeMade) {
  dogtest::ChildResult child = dogtest::RunInChild([&](int) {
    setenv("TMPDIR", tmpdir.path().c_str(), 1);
    std::string first = MakePrivateFolder();
    dogtest::WriteFile(first + "/AlphaImage", "x");
    // Afterwards the process must behave as if it had never had a folder: a lookup without
    // creation fails, and the next creation gives a new path.
    PlatformRemovePrivateFolder();
    if (Exists(first)) return 30;
    OSErr err;
    if (FoundFolder(kTemporaryFolderType, kDontCreateFolder, &err) != "" || err != fnfErr) return 31;
    std::string second = MakePrivateFolder();
    if (second.empty() || second == first || !Exists(second)) return 32;
    return 0;
  });
  EXPECT_EQ(child.status, 0);
}

// Waiting for the child reaps it, so its ID does not even name a zombie, which kill with signal 0
// would still find. The kernel may hand the number out again later.
pid_t PidOfAnEndedProcess() {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

TEST_F(PrivateFolder, LeftOversOfEndedProcessesAreRemovedAndNothingElse) {
  const std::string dead = tmpdir / ("dogimages-" + std::to_string(PidOfAnEndedProcess()) + "-AbC123");
  // The ID is that of the test process, which runs throughout the cleanup.
  const std::string live = tmpdir / ("dogimages-" + std::to_string(getpid()) + "-XyZ789");
  const std::string unrelated = tmpdir / "dogimages-notapid-abcdef";
  // Its process has ended, but the suffix has eight characters where the removable folder above
  // has six, so the name must not match.
  const std::string longer = tmpdir / ("dogimages-" + std::to_string(PidOfAnEndedProcess()) + "-toolong7");
  // The name fits in every part and the process has ended; only being a symbolic link protects it.
  const std::string link = tmpdir / ("dogimages-" + std::to_string(PidOfAnEndedProcess()) + "-LnkLnk");
  const std::string target = tmpdir / "target";
  for (const std::string& dir : {dead, live, unrelated, longer, target}) ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dead + "/sub").c_str(), 0700), 0);
  dogtest::WriteFile(dead + "/sub/BackingStore", "x");
  // A recursive removal has to delete this link itself and not descend into the target, or the
  // file "keep" would be lost.
  ASSERT_EQ(symlink(target.c_str(), (dead + "/escape").c_str()), 0);
  dogtest::WriteFile(target + "/keep", "x");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

  dogtest::ChildResult child = dogtest::RunInChild([&](int) {
    setenv("TMPDIR", tmpdir.path().c_str(), 1);
    // Making a private folder is what triggers the cleanup of left-overs.
    return MakePrivateFolder().empty() ? 1 : 0;
  });
  ASSERT_EQ(child.status, 0);
  EXPECT_FALSE(Exists(dead));
  EXPECT_TRUE(Exists(live)) << "its process still runs";
  EXPECT_TRUE(Exists(unrelated));
  EXPECT_TRUE(Exists(longer));
  EXPECT_TRUE(Exists(link)) << "a link is no folder of ours";
  EXPECT_TRUE(Exists(target + "/keep")) << "links are never followed";
}

TEST_F(PrivateFolder, AKilledProcessLeavesItsFolderForTheNextToRemove) {
  dogtest::ChildResult killed = dogtest::RunInChild([&](int out) {
    setenv("TMPDIR", tmpdir.path().c_str(), 1);
    std::string path = MakePrivateFolder();
    dogtest::WriteFile(path + "/SelectionImage", "x");
    dogtest::WriteText(out, path);
    close(out);
    // SIGKILL cannot be caught, so no exit handler gets to remove the folder. The path must
    // therefore be written out before this.
    raise(SIGKILL);
    return 0;
  });
  ASSERT_EQ(killed.status, -1) << "killed, not exited";
  ASSERT_TRUE(Exists(killed.output));

  dogtest::ChildResult next = dogtest::RunInChild([&](int) {
    setenv("TMPDIR", tmpdir.path().c_str(), 1);
    return MakePrivateFolder().empty() ? 1 : 0;
  });
  EXPECT_EQ(next.status, 0);
  EXPECT_FALSE(Exists(killed.output));
}

// A process ID that no process of this namespace has now, for an owner in
// another namespace to be given.
pid_t AFreeProcessId() {
  // Signal 0 only probes. Any error other than ESRCH, such as EPERM for another user's process,
  // still means the ID is taken. 0 is returned when no ID from 32000 down to 301 is free.
  for (pid_t pid = 32000; pid > 300; --pid)
    if (kill(pid, 0) != 0 && errno == ESRCH) return pid;
  return 0;
}

// An owner in a PID namespace of its own, whose process ID there names no
// process here: while it runs, its folder is not taken for dead; killed, its
// folder goes with the next cleanup.
TEST_F(PrivateFolder, AnOwnerInAnotherPidNamespaceIsNotTakenForDead) {
  const pid_t inner = AFreeProcessId();
  ASSERT_NE(inner, 0);
  // The owner sends its path through toTest. Nothing is ever written to toOwner; closing its last
  // write end is what wakes the owner.
  int toTest[2], toOwner[2];
  ASSERT_EQ(pipe(toTest), 0);
  ASSERT_EQ(pipe(toOwner), 0);
  std::fflush(nullptr);
  const pid_t outer = fork();
  if (outer == 0) {
    // Here: unshare; the first child is the namespace's init, which hands out
    // the chosen ID to the owner. Only the test writes to toOwner.
    close(toTest[0]);
    // Otherwise the owner would inherit a write end of the pipe it waits on and never see it
    // close.
    close(toOwner[1]);
    // CLONE_NEWPID affects only children forked later, hence the fork that follows. Without root,
    // a user namespace is needed as well to be allowed to do this.
    if (unshare(CLONE_NEWPID | (geteuid() == 0 ? 0 : CLONE_NEWUSER)) != 0) _exit(77);
    const pid_t init = fork();
    if (init == 0) {
      const int fd = open("/proc/sys/kernel/ns_last_pid", O_WRONLY);
      // The next fork gets the number after the one written: for 32000, 31999 is written.
      const std::string last = std::to_string(inner - 1);
      if (fd < 0 || write(fd, last.data(), last.size()) != ssize_t(last.size())) _exit(77);
      close(fd);
      const pid_t owner = fork();
      if (owner == 0) {
        setenv("TMPDIR", tmpdir.path().c_str(), 1);
        // If the chosen ID was not given, an empty line goes out and the test is skipped.
        const std::string path = getpid() == inner ? MakePrivateFolder() : "";
        dogtest::WriteText(toTest[1], path + "\n");
        char wait;
        (void)read(toOwner[0], &wait, 1);  // until the test ends it
        _exit(0);
      }
      int status = 0;
      // The init has to stay until the owner ends, since the kernel kills the rest of a PID
      // namespace when its init exits.
      waitpid(owner, &status, 0);
      _exit(0);
    }
    int status = 0;
    waitpid(init, &status, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
  }
  // With this end still open here, the read loop below would block forever if the children stopped
  // before sending a line.
  close(toTest[1]);
  close(toOwner[0]);
  std::string path;
  char c;
  while (read(toTest[0], &c, 1) == 1 && c != '\n') path += c;
  close(toTest[0]);
  if (path.empty()) {
    // Closed before the wait, because an owner that did start would otherwise sit in its read and
    // the wait would never return.
    close(toOwner[1]);
    waitpid(outer, nullptr, 0);
    GTEST_SKIP() << "no PID namespace with a chosen process ID here";
  }
  EXPECT_NE(path.find("dogimages-" + std::to_string(inner) + "-"), std::string::npos) << path;
  ASSERT_TRUE(Exists(path));

  dogtest::ChildResult next = dogtest::RunInChild([&](int) {
    setenv("TMPDIR", tmpdir.path().c_str(), 1);
    return MakePrivateFolder().empty() ? 1 : 0;
  });
  EXPECT_EQ(next.status, 0);
  EXPECT_TRUE(Exists(path)) << "removed while its owner runs";

  close(toOwner[1]);  // the owner ends without removing its folder, as a killed one would
  // The outer process waits for init and init for the owner, so once this returns the owner has
  // ended and the next cleanup may take its folder.
  waitpid(outer, nullptr, 0);
  next = dogtest::RunInChild([&](int) {
    setenv("TMPDIR", tmpdir.path().c_str(), 1);
    return MakePrivateFolder().empty() ? 1 : 0;
  });
  EXPECT_EQ(next.status, 0);
  EXPECT_FALSE(Exists(path)) << "its owner ended";
}

}  // namespace
