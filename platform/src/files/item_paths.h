// Inside the platform layer: from (volume, directory ID, name) to a POSIX path.
#pragma once
#include "platform/types.h"

#include <string>

namespace platform {

struct ItemPath {
  std::string path;  // absolute and normalized: "/" or "/a/b", no final '/'
  bool namesFolder;  // the name ended with '/'
};

// 0 (the default volume), -1 and kOnSystemDisk all mean the root volume.
bool IsRootVolume(SInt16 vRefNum);

// Resolves a name against a directory. An absolute name ('/' first) stands on
// its own; a relative one is taken from directory dirID, from the working
// directory when vRefNum and dirID are both 0, or from the root when only
// dirID is 0. An empty name means the directory itself. "." and ".." are
// taken lexically. Errors: nsvErr, dirNFErr (unknown ID), bdNamErr (a NUL).
OSErr ResolveItem(SInt16 vRefNum, SInt32 dirID, ConstStr255Param name, ItemPath* item);

// Normalizes an absolute path ("//a/./b/../c/" -> "/a/c").
std::string NormalizePath(const std::string& path);
// "/a/b" -> "/a", "/a" -> "/", "/" -> "/".
std::string ParentOf(const std::string& path);
// "/a/b" -> "b", "/" -> "".
std::string LeafOf(const std::string& path);

}  // namespace platform
