/*
 * Answers questions about the user's paths before anything is written: whether two names reach one
 * file, whether an output would replace an input, and whether an output's folder and name can take
 * a file. Existing files are compared by device and inode; only SameFile falls back on resolved
 * path text when one is missing. The checks that take a why fill it only when they return false.
 */
#include "host/cli/user_files.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace filterhost {

namespace {

// The path with links and ".." resolved as far as it exists: the names
// that do not exist yet (an output, a batch's folder) are appended as given.
std::string ResolvedPath(const std::string& path) {
  // With only /data existing, "/data/new/x.png" fails twice, then /data resolves and "/new" and
  // "/x.png" are put back on the way out.
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) return resolved;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ResolvedPath(".") + "/" + path;
  // Cutting "/x" at its slash would leave an empty path, which the line above would resolve
  // against the current folder.
  if (slash == 0) return path;
  return ResolvedPath(path.substr(0, slash)) + path.substr(slash);
}

// False when either path is missing, so an output that does not exist yet never counts as an
// input.
bool SameInode(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LastNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return ResolvedPath(a) == ResolvedPath(b);
}

bool OutputsLeaveInputsAlone(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs,
                             std::string* why) {
  for (const std::string& output : outputs)
    for (const std::string& input : inputs) {
      if (!SameInode(output, input)) continue;
      *why = output + ": is the input " + input + " itself, which the output would replace; give another OUTPUT, " +
             "or --in-place to replace the input with its result";
      return false;
    }
  return true;
}

bool OutputPathUsable(const std::string& output, std::string* why) {
  const std::string folder = FolderOf(output);
  // The folder is asked, not the output, which need not exist: adding a name takes write
  // permission, reaching it takes search permission.
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    // Kept at once, as building the message may change errno.
    const int error = errno;
    *why = output + ": cannot be written: ";
    if (error == ENAMETOOLONG)
      *why += "the path is longer than the system allows (" + std::to_string(PATH_MAX - 1) +
              " bytes, each name at most " + std::to_string(NAME_MAX) + ")";
    else if (error == ENOENT)
      *why += "the folder " + folder + " is missing";
    else if (error == ENOTDIR)
      *why += "a part of " + folder + " is not a folder";
    else
      *why += "the folder " + folder + " is not writable";
    return false;
  }
  // The limit belongs to the folder's file system. A result of -1 means no limit or no answer, and
  // the length check is then skipped.
  const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::string name = LastNameOf(output);
  if (limit > 0 && name.size() > size_t(limit)) {
    *why = output + ": cannot be written: its name is " + std::to_string(name.size()) + " bytes, longer than the " +
           std::to_string(limit) + " the system allows";
    return false;
  }
  return true;
}

}  // namespace filterhost
