// File records (FSSpec: volume, parent folder, name) and the calls that make, open and delete items by name.
#include "platform/files.h"
#include "src/files/directory_table.h"
#include "src/files/item_paths.h"
#include "src/files/open_files.h"
#include "src/files/posix_errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace platform;

namespace {

void SetRecordName(FSSpec* fsSpec, const unsigned char* text, size_t length) {
  fsSpec->name[0] = UInt8(length);
  std::memcpy(fsSpec->name + 1, text, length);
}

// An FSSpec that resolves exactly as the caller's arguments did, so a
// later call on it fails the same way instead of landing somewhere else.
void KeepCallersRecord(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* fsSpec) {
  fsSpec->vRefNum = vRefNum;
  fsSpec->parID = dirID;
  SetRecordName(fsSpec, fileName ? fileName + 1 : nullptr, fileName ? fileName[0] : 0);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

OSErr OpenItem(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, SInt8 permission, SInt16* refNum) {
  if (!refNum) return paramErr;
  *refNum = 0;
  if (permission < fsCurPerm || permission > fsRdWrPerm) return paramErr;
  ItemPath item;
  OSErr err = ResolveItem(vRefNum, dirID, fileName, &item);
  if (err != noErr) return err;

  OpenFile file;
  file.canRead = permission != fsWrPerm;
  file.canWrite = permission != fsRdPerm;
  int flags = !file.canWrite ? O_RDONLY : !file.canRead ? O_WRONLY : O_RDWR;
  // Without blocking, so that a pipe planted at the name cannot hold the
  // open (or, refused below, a later read) forever.
  int fd = open(item.path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && permission == fsCurPerm && (errno == EACCES || errno == EROFS)) {
    file.canWrite = false;  // the current permission: read/write if allowed, else read
    fd = open(item.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  }
  if (fd < 0) return errno == ENOENT ? MissingItemError(item.path) : ErrorOfErrno(errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    close(fd);
    return fnfErr;  // a folder or a pipe is no file
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.fd = fd;
  file.device = st.st_dev;
  file.inode = st.st_ino;

  auto lock = LockOpenFiles();
  // One writer per file, as on the original system; the current permission
  // then settles for reading.
  if (file.canWrite && IsFileOpen(file.device, file.inode, true)) {
    if (permission != fsCurPerm) {
      close(fd);
      return opWrErr;
    }
    file.canWrite = false;
  }
  err = AddOpenFile(file, refNum);
  if (err != noErr) close(fd);
  return err;
}

}  // namespace

// Fills the FSSpec (root volume, parent ID, last name). fnfErr: the
// item does not exist but the FSSpec is usable; dirNFErr: its folder
// does not exist and the FSSpec only repeats the arguments.
OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* fsSpec) {
  if (!fsSpec) return paramErr;
  std::memset(fsSpec, 0, sizeof *fsSpec);
  ItemPath item;
  OSErr err = ResolveItem(vRefNum, dirID, fileName, &item);
  if (err != noErr) {
    KeepCallersRecord(vRefNum, dirID, fileName, fsSpec);
    return err;
  }
  fsSpec->vRefNum = -1;
  if (item.path == "/") {
    fsSpec->parID = fsRtParID;  // the root: empty name above the root
    return noErr;
  }
  std::string parent = ParentOf(item.path);
  std::string leaf = LeafOf(item.path);
  if (!IsDirectory(parent)) {
    KeepCallersRecord(vRefNum, dirID, fileName, fsSpec);
    return dirNFErr;
  }
  if (leaf.size() > 255) return bdNamErr;
  fsSpec->parID = DirectoryIdOf(parent);
  SetRecordName(fsSpec, reinterpret_cast<const unsigned char*>(leaf.data()), leaf.size());
  struct stat st;
  if (stat(item.path.c_str(), &st) != 0) return errno == ENOENT ? OSErr(fnfErr) : ErrorOfErrno(errno);
  if (item.namesFolder && !S_ISDIR(st.st_mode)) return fnfErr;
  return noErr;
}

// Makes an empty file. The creator and type have no place on this platform.
OSErr HCreate(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, OSType, OSType) {
  ItemPath item;
  OSErr err = ResolveItem(vRefNum, dirID, fileName, &item);
  if (err != noErr) return err;
  if (item.path == "/") return dupFNErr;
  if (item.namesFolder) return bdNamErr;
  int fd = open(item.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == ENOENT ? OSErr(dirNFErr) : ErrorOfErrno(errno);
  close(fd);
  return noErr;
}

// Files have only a data fork here, so both open it.
OSErr HOpen(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, SInt8 permission, SInt16* refNum) {
  return OpenItem(vRefNum, dirID, fileName, permission, refNum);
}
OSErr HOpenDF(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, SInt8 permission, SInt16* refNum) {
  return OpenItem(vRefNum, dirID, fileName, permission, refNum);
}

// Deletes a file, or an empty folder. An open file or a folder with contents
// is busy (fBsyErr).
OSErr HDelete(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName) {
  ItemPath item;
  OSErr err = ResolveItem(vRefNum, dirID, fileName, &item);
  if (err != noErr) return err;
  if (item.path == "/") return fBsyErr;
  struct stat st;
  if (lstat(item.path.c_str(), &st) != 0) return errno == ENOENT ? MissingItemError(item.path) : ErrorOfErrno(errno);
  if (S_ISDIR(st.st_mode)) {
    if (rmdir(item.path.c_str()) != 0) return errno == EEXIST ? OSErr(fBsyErr) : ErrorOfErrno(errno);
    return noErr;
  }
  {
    auto lock = LockOpenFiles();
    if (IsFileOpen(st.st_dev, st.st_ino, false)) return fBsyErr;
  }
  if (unlink(item.path.c_str()) != 0) return ErrorOfErrno(errno);
  return noErr;
}

OSErr FSpCreate(const FSSpec* fsSpec, OSType creator, OSType fileType, SInt16) {
  if (!fsSpec) return paramErr;
  return HCreate(fsSpec->vRefNum, fsSpec->parID, fsSpec->name, creator, fileType);
}

OSErr FSpOpenDF(const FSSpec* fsSpec, SInt8 permission, SInt16* refNum) {
  if (!fsSpec) return paramErr;
  return OpenItem(fsSpec->vRefNum, fsSpec->parID, fsSpec->name, permission, refNum);
}

OSErr FSpDelete(const FSSpec* fsSpec) {
  if (!fsSpec) return paramErr;
  return HDelete(fsSpec->vRefNum, fsSpec->parID, fsSpec->name);
}

OSErr FSpDirCreate(const FSSpec* fsSpec, SInt16, SInt32* createdDirID) {
  if (!fsSpec) return paramErr;
  if (createdDirID) *createdDirID = 0;
  ItemPath item;
  OSErr err = ResolveItem(fsSpec->vRefNum, fsSpec->parID, fsSpec->name, &item);
  if (err != noErr) return err;
  if (mkdir(item.path.c_str(), 0777) != 0) return errno == ENOENT ? OSErr(dirNFErr) : ErrorOfErrno(errno);
  if (createdDirID) *createdDirID = DirectoryIdOf(item.path);
  return noErr;
}

Boolean PlatformPathOfFSSpec(const FSSpec* fsSpec, char* buffer, SInt32 capacity) {
  if (!fsSpec || !buffer || capacity <= 0) return false;
  ItemPath item;
  if (ResolveItem(fsSpec->vRefNum, fsSpec->parID, fsSpec->name, &item) != noErr) return false;
  if (item.path.size() + 1 > size_t(capacity)) return false;
  std::memcpy(buffer, item.path.c_str(), item.path.size() + 1);
  return true;
}
