// Recursive removal relative to open folder descriptors, so that a symbolic
// link met on the way is removed as a link and never followed.
#include "src/files/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

void RemoveTreeAt(int parentFd, const char* name) {
  int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    unlinkat(parentFd, name, 0);
    return;
  }
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return;
  }
  while (struct dirent* entry = readdir(dir)) {
    const char* child = entry->d_name;
    if (child[0] == '.' && (child[1] == 0 || (child[1] == '.' && child[2] == 0))) continue;
    struct stat st;
    if (fstatat(dirfd(dir), child, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      RemoveTreeAt(dirfd(dir), child);
    } else {
      unlinkat(dirfd(dir), child, 0);
    }
  }
  closedir(dir);
  unlinkat(parentFd, name, AT_REMOVEDIR);
}

}  // namespace

void RemoveTree(const std::string& path) { RemoveTreeAt(AT_FDCWD, path.c_str()); }

}  // namespace platform
