#include "host/cli/user_files.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace filterhost {

namespace {

// The path with links and ".." resolved as far as it exists: the names
// that do not exist yet (an output, a batch's folder) are appended as given.
std::string ResolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) return resolved;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ResolvedPath(".") + "/" + path;
  if (slash == 0) return path;
  return ResolvedPath(path.substr(0, slash)) + path.substr(slash);
}

bool SameInode(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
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

}  // namespace filterhost
