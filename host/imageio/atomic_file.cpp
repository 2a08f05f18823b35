#include "host/imageio/atomic_file.h"

#include "host/imageio/formats.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace imageio {
namespace {

std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string LastName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The named temporary file being written, as a plain text that a signal
// handler may remove. One at a time: the host writes its files in turn.
char gPendingName[PATH_MAX];
std::atomic<bool> gPending{false};

void SetPending(const std::string& name) {
  gPending = false;
  if (name.size() >= sizeof gPendingName) return;
  std::memcpy(gPendingName, name.c_str(), name.size() + 1);
  gPending = true;
}

}  // namespace

void RemovePendingTemporaryFile() {
  if (gPending.load()) ::unlink(gPendingName);
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  gPending = false;
}

// A new hidden name beside the target: ".<name>.<pid>.<n>.tmp", with <name>
// cut so that the whole is no longer than the target's own name (when that
// is longer than the suffix) nor than the folder's limit on names: a target
// at the file system's limit must not fail for its temporary's sake.
std::string AtomicFile::TemporaryName() const {
  static std::atomic<unsigned> counter{0};
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%ld.%u%06ld.tmp", static_cast<long>(getpid()), ++counter,
                static_cast<long>(now.tv_nsec % 1000000));
  const std::string folder = Folder(target_);
  std::string name = LastName(target_);
  const size_t fixed = 1 + std::strlen(suffix);  // the leading dot and the suffix
  size_t longest = std::max(name.size(), fixed + 1);
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (limit > 0 && size_t(limit) < longest) longest = size_t(limit);
  if (fixed + name.size() > longest) {
    size_t keep = longest > fixed ? longest - fixed : 0;
    // Never end inside a UTF-8 sequence: back up over continuation bytes.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name.resize(keep);
  }
  return folder + "." + name + suffix;
}

bool AtomicFile::Open(const std::string& target, std::string& error) {
  Discard();
  target_ = target;
  if (target.empty() || target.back() == '/') {
    error = "not a file name";
    return false;
  }
  struct stat existing;
  bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    error = "it is a folder";
    return false;
  }
  // Never replaced by a file: a socket's server and a disk would be lost.
  if (exists && (S_ISSOCK(existing.st_mode) || S_ISBLK(existing.st_mode))) {
    error = S_ISSOCK(existing.st_mode) ? "it is a socket" : "it is a block device";
    return false;
  }
  // An unnamed file in the target's folder leaves nothing behind even when
  // the process is killed while writing; it gets a name only at Commit.
  std::string folder = Folder(target);
  // Read and write: libtiff reads back what it wrote to link a file's pages.
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    error = SystemReason(errno);
    return false;
  }
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    std::string name = TemporaryName();
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      SetPending(name);
      temporary_ = name;
    } else if (errno != EEXIST) {
      error = SystemReason(errno);
      return false;
    }
  }
  if (fd < 0) {
    error = "no free temporary name";
    return false;
  }
  fd_ = fd;
  // A replaced file keeps its permissions, but not set-user-ID, set-group-ID
  // or sticky: a file this process writes must not start running as its owner.
  if (exists && S_ISREG(existing.st_mode)) (void)::fchmod(fd_, existing.st_mode & 0777);
  return true;
}

// Gives the unnamed file a hidden name beside the target (exclusively: a
// link never replaces a file); 0 or the errno.
int AtomicFile::NameUnnamedFile() {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryName();
    if (::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      SetPending(name);
      temporary_ = name;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

bool AtomicFile::Commit(std::string& error) {
  if (fd_ < 0) {
    error = "not open";
    return false;
  }
  int failure = 0;
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) failure = errno;
  if (failure == 0 && temporary_.empty()) failure = NameUnnamedFile();
  if (::close(fd_) != 0 && failure == 0 && errno != EINTR) failure = errno;
  fd_ = -1;
  if (failure == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) failure = errno;
  if (failure != 0) {
    error = SystemReason(failure);
    Discard();
    return false;
  }
  temporary_.clear();
  gPending = false;
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error) {
  AtomicFile file;
  if (!file.Open(path, error)) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(file.fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = SystemReason(n < 0 ? errno : ENOSPC);
      return false;
    }
    done += size_t(n);
  }
  return file.Commit(error);
}

}  // namespace imageio
