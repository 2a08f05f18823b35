#include "host/imageio/atomic_file.h"

#include "host/imageio/formats.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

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

}  // namespace

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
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
  std::string base = Folder(target) + "." + LastName(target);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u%06ld.tmp", static_cast<long>(getpid()), ++counter,
                  static_cast<long>(now.tv_nsec % 1000000));
    std::string name = base + suffix;
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      temporary_ = name;
      // A replaced file keeps its permissions.
      if (exists) (void)::fchmod(fd_, existing.st_mode & 07777);
      return true;
    }
    if (errno != EEXIST) {
      error = SystemReason(errno);
      return false;
    }
  }
  error = "no free temporary name";
  return false;
}

bool AtomicFile::Commit(std::string& error) {
  if (fd_ < 0) {
    error = "not open";
    return false;
  }
  int failure = 0;
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) failure = errno;
  if (::close(fd_) != 0 && failure == 0 && errno != EINTR) failure = errno;
  fd_ = -1;
  if (failure == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) failure = errno;
  if (failure != 0) {
    error = SystemReason(failure);
    Discard();
    return false;
  }
  temporary_.clear();
  return true;
}

}  // namespace imageio
