// The user's preferences file is never destroyed: one that cannot be written
// (a read-only file, a read-only file system) gives its last-used values to
// the run and stays exactly as it was; a folder or a pipe at its name is left
// alone; each time the run says once that the values cannot be saved.
// Real processes in their own user (and mount) namespaces, so that even root
// meets a file it may not write.
#include "tests/host/child_process.h"
#include "tests/host/dog_expectation.h"
#include "tests/host/cli/filterhost_folder.h"
#include "host/imageio/image_file.h"
#include "tests/random_images.h"
#include "tests/whole_files.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

namespace {

using imageio::Document;
using imageio::Mode;

const std::string kHost = FILTERHOST_PATH;
const std::string kDog = DOG_MODULE_PATH;
const char kNotSaved[] = "cannot be written; the last-used values cannot be saved";

bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
  close(fd);
  return ok;
}

// In the child: a user namespace without a mapping of our user, where not even
// root overrides a file's permission bits.
bool LoseOverride() { return geteuid() != 0 || unshare(CLONE_NEWUSER) == 0; }

// In the child: folder mounted read-only in a mount namespace of its own.
bool MountReadOnly(const std::string& folder) {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  if (!WriteProcFile("/proc/self/setgroups", "deny") ||
      !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
    return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  struct statvfs fs;
  if (statvfs(folder.c_str(), &fs) != 0) return false;
  // A remount must keep the flags locked by the outer mount.
  unsigned long flags = MS_BIND | MS_REMOUNT | MS_RDONLY;
  if (fs.f_flag & ST_NOSUID) flags |= MS_NOSUID;
  if (fs.f_flag & ST_NODEV) flags |= MS_NODEV;
  if (fs.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
  if (fs.f_flag & ST_NOATIME) flags |= MS_NOATIME;
  if (fs.f_flag & ST_RELATIME) flags |= MS_RELATIME;
  return mount(nullptr, folder.c_str(), nullptr, flags, nullptr) == 0;
}

// Whether this machine lets a test make such namespaces.
bool NamespacesWork(const std::string& folder) {
  const pid_t pid = fork();
  if (pid == 0) _exit(MountReadOnly(folder) ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A preferences file of the whole layout with a tail, last-used values
// w1 = 1, w2 = 4, G = 100, a string preference and random bytes elsewhere.
std::string PrefsBytes() {
  std::string bytes(53248 + 100, '\0');
  std::mt19937 random(7);
  for (size_t i = 50176; i < bytes.size(); ++i) bytes[i] = char(random());
  const float values[] = {6.0f, 1.0f / 72, 1.0f, 4.0f, 100.0f};
  const size_t offsets[] = {8, 12, 500, 504, 508};
  for (int i = 0; i < 5; ++i) std::memcpy(&bytes[offsets[i]], &values[i], 4);
  std::memcpy(&bytes[1024 * 6], "a string of the user's", 22);
  return bytes;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Runs filterhost with a deadline: a run that hangs is killed and fails.
ChildResult RunWithDeadline(const std::vector<std::string>& args, const std::vector<std::string>& env,
                            const std::string& cwd, const std::function<bool()>& inChild) {
  ChildProcess child = StartChild(kHost, args, env, cwd, -1, inChild);
  return FinishChildWithin(&child, 30);
}

class Preferences : public FilterhostFolderTest {};

TEST_F(Preferences, AFileThatCannotBeWrittenIsReadAndLeftExactlyAsItWas) {
  if (!NamespacesWork(Path("config"))) GTEST_SKIP() << "no user and mount namespaces for this test here";
  const Document in = fixtures::RandomDocument(Mode::grey, 8, 1, 0, 24, 17, 3);
  Write("in.png", in);
  Write("in2.png", in);
  const std::string prefs = Path("config/NORVpref");
  const std::string config = Path("config");
  struct Case {
    const char* name;
    std::function<bool()> inChild;
  };
  const Case cases[] = {
      {"read-only file", LoseOverride},
      {"read-only file system", [config] { return MountReadOnly(config); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(prefs, std::ios::binary | std::ios::trunc) << PrefsBytes();
    ASSERT_EQ(chmod(prefs.c_str(), 0444), 0);
    struct stat before;
    ASSERT_EQ(stat(prefs.c_str(), &before), 0);
    // Two files, one process: said once.
    const ChildResult r = RunWithDeadline(
        {"--plugin", kDog, "--no-dialog", "--out-dir", "out", "in.png", "in2.png"}, env, dir, c.inChild);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "filterhost: " + prefs + ": " + kNotSaved + "\n");
    for (const char* name : {"out/in.png", "out/in2.png"}) {
      Document out;
      std::string why;
      ASSERT_TRUE(imageio::ReadImageFile(Path(name), out, why)) << why;
      EXPECT_EQ(out.samples8, ExpectedDogResult(in, Rect{0, 0, 17, 24}, 1, 4, 100).samples8) << "the file's values";
    }
    struct stat after;
    ASSERT_EQ(stat(prefs.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_TRUE(ReadWholeFile(prefs) == PrefsBytes()) << "the bytes changed";
    ASSERT_EQ(chmod(prefs.c_str(), 0644), 0);
    ASSERT_EQ(std::system(("rm -r '" + Path("out") + "'").c_str()), 0);
  }
}

// A folder or a pipe at the file's name stays; the run goes on, with nothing
// to read, and ends.
TEST_F(Preferences, AFolderOrAPipeAtTheNameIsLeftAlone) {
  Write("in.png", fixtures::RandomDocument(Mode::grey, 8, 1, 0, 24, 17, 4));
  const std::string prefs = Path("config/NORVpref");
  for (bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "pipe" : "folder");
    ASSERT_EQ(pipe ? mkfifo(prefs.c_str(), 0600) : mkdir(prefs.c_str(), 0700), 0);
    const ChildResult r = RunWithDeadline({"--plugin", kDog, "--param", "DOGa=1", "in.png", "out.png"}, env, dir, {});
    ASSERT_TRUE(r.exited) << "killed by signal " << r.signal;
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(Count(r.errors, kNotSaved), 1u) << r.errors;
    struct stat st;
    ASSERT_EQ(lstat(prefs.c_str(), &st), 0) << "removed";
    EXPECT_TRUE(pipe ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));
    ASSERT_EQ(pipe ? unlink(prefs.c_str()) : rmdir(prefs.c_str()), 0);
  }
}

}  // namespace
