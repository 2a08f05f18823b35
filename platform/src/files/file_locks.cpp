// Advisory whole-file locks between processes, for files that several
// processes read and rewrite in place. A lock belongs to the open file and goes
// with FSClose.
#include "platform/files.h"
#include "src/files/open_files.h"
#include "src/files/posix_errors.h"

#include <sys/file.h>

#include <cerrno>

using namespace platform;

namespace {

OSErr Flock(SInt16 refNum, int operation) {
  int fd = -1;
  {
    auto lock = LockOpenFiles();
    OpenFile* file = OpenFileOf(refNum);
    if (!file) return rfNumErr;
    fd = file->fd;
  }
  // Waiting happens outside the table's mutex, so other files stay usable.
  while (flock(fd, operation) != 0) {
    if (errno != EINTR) return ErrorOfErrno(errno);
  }
  return noErr;
}

}  // namespace

OSErr PlatformLockFile(SInt16 refNum, Boolean exclusive) { return Flock(refNum, exclusive ? LOCK_EX : LOCK_SH); }

OSErr PlatformUnlockFile(SInt16 refNum) { return Flock(refNum, LOCK_UN); }
