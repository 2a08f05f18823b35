// Resolution of File Manager names to POSIX paths.
#include "src/files/item_paths.h"
#include "src/files/directory_table.h"
#include "platform/files.h"

#include <unistd.h>

#include <cerrno>

#include <vector>

namespace platform {

bool IsRootVolume(SInt16 vRefNum) { return vRefNum == 0 || vRefNum == -1 || vRefNum == kOnSystemDisk; }

std::string NormalizePath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The bound includes path.size() so that the text after the last '/' is taken too; a final '/'
  // only yields an empty part, which is dropped.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "..") {
      // At the root there is nothing to drop, so "/../a" becomes "/a" and no result climbs above
      // "/".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

bool WorkingDirectory(std::string* path) {
  std::vector<char> buffer(4096);
  while (!getcwd(buffer.data(), buffer.size())) {
    // ERANGE means the buffer was too small: it doubles from 4096 bytes, and a failure at 2 MiB
    // ends the attempt.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return false;
    buffer.resize(buffer.size() * 2);
  }
  *path = buffer.data();
  return true;
}

}  // namespace

OSErr ResolveItem(SInt16 vRefNum, SInt32 dirID, ConstStr255Param name, ItemPath* item) {
  if (!IsRootVolume(vRefNum)) return nsvErr;
  std::string text;
  if (name) text.assign(reinterpret_cast<const char*>(name + 1), name[0]);
  // POSIX calls stop at the first NUL, so a name holding one would reach a different, shorter
  // path.
  if (text.find('\0') != std::string::npos) return bdNamErr;

  std::string base;
  if (!text.empty() && text[0] == '/') {
    base = "/";
  } else if (dirID == 0) {
    if (vRefNum != 0) {
      base = "/";
    } else if (!WorkingDirectory(&base)) {
      return dirNFErr;
    }
  } else if (dirID == fsRtParID) {
    // Above the root there is only the root itself.
    if (!text.empty()) return fnfErr;
    base = "/";
  } else if (!LookUpDirectory(dirID, &base, nullptr)) {
    return dirNFErr;
  }
  // Read from the raw name, since NormalizePath drops the final '/'.
  item->namesFolder = !text.empty() && text.back() == '/';
  // Surplus slashes vanish here: base "/" with name "/a" joins to "///a" and comes out as "/a"; an
  // empty name leaves the base itself.
  item->path = NormalizePath(base + "/" + text);
  return noErr;
}

}  // namespace platform
