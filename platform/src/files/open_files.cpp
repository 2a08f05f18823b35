// The table of open files behind the File Manager's reference numbers.
#include "src/files/open_files.h"
#include "platform/control.h"

#include <vector>

namespace platform {
namespace {

// Reference numbers are positive 16-bit values.
constexpr size_t kMaxOpenFiles = 32767;

std::mutex gLock;
std::vector<OpenFile> gFiles;  // fd -1 marks a free slot

}  // namespace

std::unique_lock<std::mutex> LockOpenFiles() { return std::unique_lock<std::mutex>(gLock); }

// The pointer leads into gFiles, which may move its elements when AddOpenFile grows it, so it must
// not outlive the lock.
OpenFile* OpenFileOf(SInt16 refNum) {
  if (refNum <= 0 || size_t(refNum) > gFiles.size()) return nullptr;
  OpenFile* file = &gFiles[size_t(refNum) - 1];
  return file->fd >= 0 ? file : nullptr;
}

// Takes the lowest free slot, so a number is reused after closing: with 1 to 3 open and 2 removed,
// the next file gets 2.
OSErr AddOpenFile(const OpenFile& file, SInt16* refNum) {
  size_t slot = 0;
  while (slot < gFiles.size() && gFiles[slot].fd >= 0) ++slot;
  if (slot == gFiles.size()) {
    if (slot >= kMaxOpenFiles) return tmfoErr;
    gFiles.emplace_back();
  }
  gFiles[slot] = file;
  *refNum = SInt16(slot + 1);
  return noErr;
}

// The descriptor stays open; closing it falls to the caller, as FSClose does after releasing the
// lock.
OSErr RemoveOpenFile(SInt16 refNum, OpenFile* removed) {
  OpenFile* file = OpenFileOf(refNum);
  if (!file) return rfNumErr;
  *removed = *file;
  *file = OpenFile();
  return noErr;
}

bool IsFileOpen(dev_t device, ino_t inode, bool forWriting) {
  for (const OpenFile& file : gFiles) {
    if (file.fd >= 0 && file.device == device && file.inode == inode && (!forWriting || file.canWrite)) return true;
  }
  return false;
}

}  // namespace platform

// Takes the lock itself, so a caller already holding it would deadlock: std::mutex is not
// recursive.
long PlatformOpenFileCount(void) {
  std::unique_lock<std::mutex> guard = platform::LockOpenFiles();
  long open = 0;
  for (const platform::OpenFile& file : platform::gFiles) open += file.fd >= 0;
  return open;
}
