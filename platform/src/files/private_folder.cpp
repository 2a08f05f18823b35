// The private folder for image files: one per process, so that several hosts
// filtering at once never see each other's files. The owner holds an advisory
// lock on the folder itself for the folder's lifetime, which lets a later
// process remove what a killed one left: a process ID alone would not do, as
// an owner in another PID namespace has an ID that means nothing here. The
// name still carries the owner's ID: a folder is removed only when its lock is
// free and no process of that ID runs here, so a folder that is still being
// made (not yet locked) is never taken.
#include "src/files/private_folder.h"
#include "platform/control.h"
#include "src/files/item_paths.h"
#include "src/files/posix_errors.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <mutex>

namespace platform {
namespace {

const char kPrefix[] = "dogimages-";
constexpr size_t kUniqueLength = 6;  // the XXXXXX of mkdtemp

std::mutex gLock;
std::string* gPath = new std::string;  // never destroyed: the exit handler needs it
pid_t gOwner = 0;                      // a forked child inherits the parent's; it is not its own
int gOwnerLockFd = -1;                 // the folder, open and locked
bool gExitHandlerSet = false;
// The folder as a plain text, for removal from a signal handler.
char gSignalFolder[4096];
std::atomic<bool> gSignalPathSet{false};

std::string TemporaryRoot() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir && tmpdir[0] == '/') return NormalizePath(tmpdir);
  return "/tmp";
}

// The owner's process ID of a name "dogimages-<pid>-XXXXXX"; 0 when the name
// does not have that form.
pid_t OwnerOfName(const char* name) {
  size_t prefixLength = sizeof kPrefix - 1;
  if (std::strncmp(name, kPrefix, prefixLength) != 0) return 0;
  const char* digits = name + prefixLength;
  char* end = nullptr;
  errno = 0;
  long pid = std::strtol(digits, &end, 10);
  if (errno != 0 || end == digits || !std::isdigit(UInt8(digits[0])) || pid <= 0 || pid > INT32_MAX) return 0;
  if (*end != '-' || std::strlen(end + 1) != kUniqueLength) return 0;
  return pid_t(pid);
}

bool ProcessRuns(pid_t pid) {
  // Our own ID on an old folder belongs to an earlier process: ours is not made yet.
  if (pid == getpid()) return false;
  return kill(pid, 0) == 0 || errno == EPERM;
}

// Whether the owner of a folder has ended: nobody holds the folder's lock
// (which the caller then holds until it closes folderFd) and no process of
// the ID in its name runs here.
bool OwnerEnded(int folderFd, pid_t owner) {
  if (flock(folderFd, LOCK_EX | LOCK_NB) != 0) return false;
  return !ProcessRuns(owner);
}

// Removes this user's private folders whose owners have ended.
void RemoveStaleFolders(const std::string& root) {
  int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) return;
  DIR* dir = fdopendir(rootFd);
  if (!dir) {
    close(rootFd);
    return;
  }
  while (struct dirent* entry = readdir(dir)) {
    pid_t owner = OwnerOfName(entry->d_name);
    if (owner == 0) continue;
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    int folderFd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) continue;
    if (OwnerEnded(folderFd, owner)) RemoveTree(root + "/" + entry->d_name);
    close(folderFd);
  }
  closedir(dir);
}

void RemoveOwnFolderLocked() {
  gSignalPathSet = false;
  if (gOwner == getpid() && !gPath->empty()) RemoveTree(*gPath);
  if (gOwnerLockFd >= 0) close(gOwnerLockFd);
  gOwnerLockFd = -1;
  gPath->clear();
  gOwner = 0;
}

// Locks the new folder for as long as this process keeps it; the descriptor
// is not inherited across exec, so no program started from here holds it.
OSErr LockFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return ErrorOfErrno(errno);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return ioErr;
  }
  gOwnerLockFd = fd;
  if (folder.size() < sizeof gSignalFolder) {
    std::memcpy(gSignalFolder, folder.c_str(), folder.size() + 1);
    gSignalPathSet = true;
  }
  return noErr;
}

// Runs when the layer is loaded, so that every process clears what ended
// processes left, not only one that comes to need a file image.
__attribute__((constructor)) void RemoveStaleFoldersAtStart() { RemoveStaleFolders(TemporaryRoot()); }

void RemoveAtExit() {
  std::lock_guard<std::mutex> guard(gLock);
  RemoveOwnFolderLocked();
}

}  // namespace

OSErr PrivateFolderPath(bool create, std::string* path) {
  std::lock_guard<std::mutex> guard(gLock);
  if (gOwner == getpid() && !gPath->empty()) {
    *path = *gPath;
    return noErr;
  }
  if (!create) return fnfErr;

  std::string root = TemporaryRoot();
  RemoveStaleFolders(root);
  std::string name = root + (root == "/" ? "" : "/") + kPrefix + std::to_string(getpid()) + "-XXXXXX";
  if (!mkdtemp(name.data())) return errno == ENOENT ? OSErr(dirNFErr) : ErrorOfErrno(errno);
  OSErr err = LockFolder(name);
  if (err != noErr) {
    RemoveTree(name);
    return err;
  }
  *gPath = name;
  gOwner = getpid();
  if (!gExitHandlerSet) gExitHandlerSet = std::atexit(RemoveAtExit) == 0;
  *path = name;
  return noErr;
}

}  // namespace platform

void PlatformRemovePrivateFolder(void) {
  std::lock_guard<std::mutex> guard(platform::gLock);
  platform::RemoveOwnFolderLocked();
}

void PlatformRemoveEmptyPrivateFolderFromSignal(void) {
  if (platform::gSignalPathSet && platform::gOwner == getpid()) rmdir(platform::gSignalFolder);
}
