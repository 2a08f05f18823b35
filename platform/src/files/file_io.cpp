// Reading, writing and positioning open files. The mark lives in the table of
// open files; transfers use pread/pwrite at the mark. Positions are 32-bit as
// on the original system, so nothing reads or writes past 2^31 - 1.
#include "platform/files.h"
#include "src/faults_internal.h"
#include "src/files/open_files.h"
#include "src/files/posix_errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

using namespace platform;

namespace {

constexpr SInt64 kMaxPosition = INT32_MAX;

SInt64 LogicalEOF(const OpenFile& file) {
  struct stat st;
  if (fstat(file.fd, &st) != 0) return 0;
  return std::min<SInt64>(st.st_size, kMaxPosition);
}

}  // namespace

// Reads up to *count bytes at the mark. Fewer bytes than asked: eofErr, with
// *count the bytes that came.
OSErr FSRead(SInt16 refNum, SInt32* count, void* buffer) {
  if (!count) return paramErr;
  SInt32 wanted = *count;
  *count = 0;
  if (wanted < 0 || (wanted > 0 && !buffer)) return paramErr;
  auto lock = LockOpenFiles();
  OpenFile* file = OpenFileOf(refNum);
  if (!file) return rfNumErr;
  if (!file->canRead) return permErr;

  SInt64 limit = std::min<SInt64>(wanted, kMaxPosition - file->mark);
  SInt64 got = 0;
  OSErr err = noErr;
  while (got < limit) {
    ssize_t n = pread(file->fd, static_cast<char*>(buffer) + got, size_t(limit - got), off_t(file->mark + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      err = ErrorOfErrno(errno);
      break;
    }
    if (n == 0) break;
    got += n;
  }
  file->mark += got;
  *count = SInt32(got);
  if (err != noErr) return err;
  return got < wanted ? eofErr : noErr;
}

// Writes *count bytes at the mark. A full disk gives dskFulErr with *count the
// bytes written; an injected failure (fault switch) writes nothing.
OSErr FSWrite(SInt16 refNum, SInt32* count, const void* buffer) {
  if (!count) return paramErr;
  SInt32 wanted = *count;
  *count = 0;
  if (wanted < 0 || (wanted > 0 && !buffer)) return paramErr;
  auto lock = LockOpenFiles();
  OpenFile* file = OpenFileOf(refNum);
  if (!file) return rfNumErr;
  if (!file->canWrite) return wrPermErr;
  if (PlatformFaultShouldFail(kPlatformFaultFileWrite)) return dskFulErr;
  if (wanted > kMaxPosition - file->mark) return dskFulErr;  // no room in a 32-bit file

  SInt64 done = 0;
  OSErr err = noErr;
  while (done < wanted) {
    ssize_t n = pwrite(file->fd, static_cast<const char*>(buffer) + done, size_t(wanted - done),
                       off_t(file->mark + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      err = ErrorOfErrno(errno);
      break;
    }
    if (n == 0) {
      err = dskFulErr;
      break;
    }
    done += n;
  }
  file->mark += done;
  *count = SInt32(done);
  return err;
}

// Moves the mark. Before the start: posErr, mark unchanged. Past the end:
// eofErr, mark at the end.
OSErr SetFPos(SInt16 refNum, SInt16 posMode, SInt32 posOffset) {
  auto lock = LockOpenFiles();
  OpenFile* file = OpenFileOf(refNum);
  if (!file) return rfNumErr;
  SInt64 eof = LogicalEOF(*file);
  SInt64 position;
  switch (posMode) {
    case fsAtMark: position = file->mark; break;
    case fsFromStart: position = posOffset; break;
    case fsFromLEOF: position = eof + posOffset; break;
    case fsFromMark: position = file->mark + posOffset; break;
    default: return paramErr;
  }
  if (position < 0) return posErr;
  if (position > eof) {
    file->mark = eof;
    return eofErr;
  }
  file->mark = position;
  return noErr;
}

OSErr GetFPos(SInt16 refNum, SInt32* filePos) {
  if (!filePos) return paramErr;
  auto lock = LockOpenFiles();
  OpenFile* file = OpenFileOf(refNum);
  if (!file) return rfNumErr;
  *filePos = SInt32(file->mark);
  return noErr;
}

OSErr GetEOF(SInt16 refNum, SInt32* logEOF) {
  if (!logEOF) return paramErr;
  auto lock = LockOpenFiles();
  OpenFile* file = OpenFileOf(refNum);
  if (!file) return rfNumErr;
  *logEOF = SInt32(LogicalEOF(*file));
  return noErr;
}

// Cuts or extends the file; a mark past the new end moves to it.
OSErr SetEOF(SInt16 refNum, SInt32 logEOF) {
  if (logEOF < 0) return paramErr;
  auto lock = LockOpenFiles();
  OpenFile* file = OpenFileOf(refNum);
  if (!file) return rfNumErr;
  if (!file->canWrite) return wrPermErr;
  if (ftruncate(file->fd, off_t(logEOF)) != 0) return ErrorOfErrno(errno);
  file->mark = std::min<SInt64>(file->mark, logEOF);
  return noErr;
}

// Reserves disk blocks after the contents without changing the logical end.
// On failure *count becomes 0; file systems that cannot reserve refuse.
OSErr AllocContig(SInt16 refNum, SInt32* count) {
  if (!count) return paramErr;
  if (*count < 0) return paramErr;
  auto lock = LockOpenFiles();
  OpenFile* file = OpenFileOf(refNum);
  if (!file) return rfNumErr;
  if (!file->canWrite) return wrPermErr;
  if (*count == 0) return noErr;
  int rc;
  do {
    rc = fallocate(file->fd, FALLOC_FL_KEEP_SIZE, off_t(LogicalEOF(*file)), off_t(*count));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    *count = 0;
    return ErrorOfErrno(errno);
  }
  return noErr;
}

OSErr FSClose(SInt16 refNum) {
  OpenFile closed;
  {
    auto lock = LockOpenFiles();
    OSErr err = RemoveOpenFile(refNum, &closed);
    if (err != noErr) return err;
  }
  // The descriptor is gone whatever close says; only a real I/O error counts.
  if (close(closed.fd) != 0 && errno != EINTR) return ErrorOfErrno(errno);
  return noErr;
}
