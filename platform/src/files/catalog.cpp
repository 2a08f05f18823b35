// Catalogue information: a directory by its ID, or an item by name.
#include "platform/files.h"
#include "src/files/directory_table.h"
#include "src/files/item_paths.h"
#include "src/files/posix_errors.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

using namespace platform;

namespace {

SInt32 ParentIdOf(const std::string& path) { return path == "/" ? fsRtParID : DirectoryIdOf(ParentOf(path)); }

// Index -1 (or index 0 without a name): the directory ioDrDirID itself, with
// its name when ioNamePtr is given and wanted. The root's name is empty, so a
// path built from the names joined by '/' starts with "/".
OSErr DescribeDirectory(CInfoPBPtr pb, bool giveName) {
  std::string path;
  SInt32 parentId;
  if (!LookUpDirectory(pb->ioDrDirID, &path, &parentId)) return dirNFErr;
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dirNFErr;
  pb->ioDrParID = parentId;
  pb->isDirectory = true;
  pb->ioFlLgLen = 0;
  if (giveName && pb->ioNamePtr) {
    std::string leaf = LeafOf(path);
    size_t length = std::min<size_t>(leaf.size(), 255);
    pb->ioNamePtr[0] = UInt8(length);
    std::memcpy(pb->ioNamePtr + 1, leaf.data(), length);
  }
  return noErr;
}

OSErr DescribeNamedItem(CInfoPBPtr pb) {
  ItemPath item;
  OSErr err = ResolveItem(pb->ioVRefNum, pb->ioDrDirID, pb->ioNamePtr, &item);
  if (err != noErr) return err;
  struct stat st;
  if (stat(item.path.c_str(), &st) != 0) return errno == ENOENT ? MissingItemError(item.path) : ErrorOfErrno(errno);
  pb->ioDrParID = ParentIdOf(item.path);
  pb->isDirectory = S_ISDIR(st.st_mode);
  if (pb->isDirectory) {
    pb->ioDrDirID = DirectoryIdOf(item.path);
    pb->ioFlLgLen = 0;
  } else {
    pb->ioFlLgLen = SInt32(std::min<SInt64>(st.st_size, INT32_MAX));
  }
  return noErr;
}

OSErr CatalogInfo(CInfoPBPtr pb) {
  if (!IsRootVolume(pb->ioVRefNum)) return nsvErr;
  if (pb->ioFDirIndex < 0) return DescribeDirectory(pb, true);
  if (pb->ioFDirIndex == 0) {
    if (!pb->ioNamePtr || pb->ioNamePtr[0] == 0) return DescribeDirectory(pb, false);
    return DescribeNamedItem(pb);
  }
  return paramErr;  // listing a folder by position is not offered
}

}  // namespace

OSErr PBGetCatInfoSync(CInfoPBPtr pb) {
  if (!pb) return paramErr;
  pb->ioResult = CatalogInfo(pb);
  return pb->ioResult;
}
