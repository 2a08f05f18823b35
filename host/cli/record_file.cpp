#include "host/cli/record_file.h"

#include "host/core/descriptor_json.h"
#include "host/imageio/atomic_file.h"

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

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return ResolvedPath(a) == ResolvedPath(b);
}

}  // namespace

bool RecordPathIsFree(const std::string& record, const std::vector<std::string>& files, std::string* why) {
  for (const std::string& file : files) {
    if (!SameFile(record, file)) continue;
    *why = "--record " + record + ": that is " + file + ", an image file of this run; record to another file";
    return false;
  }
  return true;
}

bool RecordPathIsWritable(const std::string& record, std::string* why) {
  struct stat st;
  std::string error = "is a folder";
  if (stat(record.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *why = "--record " + record + ": cannot be written: it is a folder";
    return false;
  }
  // The temporary file the record will be written through, made and
  // discarded again: the same test as the write itself.
  imageio::AtomicFile probe;
  if (probe.Open(record, error)) return true;
  *why = "--record " + record + ": cannot be written: " + error;
  return false;
}

bool WriteRecord(const std::string& path, const hostcore::Descriptor& recorded, std::string* why) {
  std::string error;
  if (imageio::WriteFileAtomically(path, hostcore::DescriptorToJson(recorded), error)) return true;
  *why = error;
  return false;
}

}  // namespace filterhost
