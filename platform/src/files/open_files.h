// Inside the platform layer: the table of open files. A reference number is a
// slot of this table plus one; each slot keeps the descriptor and the mark.
#pragma once
#include "platform/types.h"

#include <sys/types.h>

#include <mutex>

namespace platform {

struct OpenFile {
  int fd = -1;
  SInt64 mark = 0;
  bool canRead = false;
  bool canWrite = false;
  dev_t device = 0;
  ino_t inode = 0;
};

// Every other call of this header needs the lock held.
std::unique_lock<std::mutex> LockOpenFiles();

// The open file of a reference number; null when there is none.
OpenFile* OpenFileOf(SInt16 refNum);
// Takes a slot for the file; tmfoErr when the table is full.
OSErr AddOpenFile(const OpenFile& file, SInt16* refNum);
// Frees the slot and hands back what it held; rfNumErr when there is none.
OSErr RemoveOpenFile(SInt16 refNum, OpenFile* removed);
// Whether the file (device, inode) is open at all / open with write access.
bool IsFileOpen(dev_t device, ino_t inode, bool forWriting);

}  // namespace platform
