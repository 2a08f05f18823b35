/*
 * Carries bytes between the codecs and their storage, and picks the sample values that go back to
 * a file. A source is either a stdio stream or a block of memory, and each source function
 * branches on which. Two pieces of state outlive a call: ranOut records that a source ended too
 * early, which the TIFF reader reports as truncation, and a sink's error keeps the errno that
 * stopped it, which WriteFailure later puts into words.
 */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "host/imageio/formats.h"
#include "host/imageio/sample_scale.h"

namespace imageio {

// Bytes held in head are handed out before the stream is read, and the tee receives both. The
// result may be shorter than count.
size_t ReadSource(Source& source, void* buffer, size_t count) {
  if (source.file) {
    size_t fromHead = std::min(count, source.headSize - source.headAt);
    if (fromHead) std::memcpy(buffer, source.head + source.headAt, fromHead);
    source.headAt += fromHead;
    const size_t got = fromHead + std::fread(static_cast<uint8_t*>(buffer) + fromHead, 1, count - fromHead, source.file);
    // A short read caused by a stream error leaves ranOut unset, so it is not mistaken for
    // truncation.
    if (got < count && std::feof(source.file)) source.ranOut = true;
    if (source.tee && got) (void)std::fwrite(buffer, 1, got, source.tee);
    return got;
  }
  size_t left = source.position < source.size ? source.size - source.position : 0;
  if (count > left) {
    count = left;
    source.ranOut = true;
  }
  if (count) std::memcpy(buffer, source.data + source.position, count);
  source.position += count;
  return count;
}

bool SeekSource(Source& source, uint64_t offset) {
  if (source.file) {
    // A larger offset would turn negative as a signed off_t.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    return fseeko(source.file, static_cast<off_t>(offset), SEEK_SET) == 0;
  }
  // Seeking exactly to the end is allowed; a later read of one byte or more there returns 0 and
  // sets ranOut.
  if (offset > source.size) {
    source.ranOut = true;
    return false;
  }
  source.position = static_cast<size_t>(offset);
  return true;
}

uint64_t SourceSize(Source& source) {
  if (source.file) {
    struct stat st;
    if (fstat(fileno(source.file), &st) != 0 || st.st_size < 0) return 0;
    return static_cast<uint64_t>(st.st_size);
  }
  return source.size;
}

uint64_t SourcePosition(Source& source) {
  if (source.file) {
    off_t at = ftello(source.file);
    return at < 0 ? 0 : static_cast<uint64_t>(at);
  }
  return source.position;
}

// Written bytes after which the disk is asked to start writing them.
constexpr uint64_t kWritebackBytes = uint64_t{8} << 20;

// Loops over partial writes until all is taken. After a failure, further calls return false
// without writing.
bool WriteSink(Sink& sink, const void* data, size_t count) {
  if (sink.error) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  while (count > 0) {
    ssize_t written = ::write(sink.fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      sink.error = errno;
      return false;
    }
    // Without this, a write that takes nothing would repeat forever.
    if (written == 0) {
      sink.error = EIO;
      return false;
    }
    bytes += written;
    count -= static_cast<size_t>(written);
    sink.unstarted += static_cast<uint64_t>(written);
  }
  // The file is flushed to disk before it replaces its target; started as it
  // is written, that flush then finds most of the work done. Only advice:
  // where the descriptor is no file, nothing happens.
  if (sink.unstarted >= kWritebackBytes) {
    (void)::sync_file_range(sink.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    sink.unstarted = 0;
  }
  return true;
}

std::string SystemReason(int error) {
  switch (error) {
    case ENOENT: return "the folder does not exist";
    case ENOTDIR: return "a part of the path is not a folder";
    case EACCES:
    case EPERM: return "permission denied";
    case ENOSPC:
    case EDQUOT: return "the disk is full";
    case EFBIG: return "the file is too large for this system";
    case EROFS: return "the file system is read-only";
    case EPIPE: return "the reader of the pipe has gone (broken pipe)";
    case ENAMETOOLONG: return "the name is longer than the system allows";
    default: return strerror(error);
  }
}

// The system's reason wins over the library's message.
std::string WriteFailure(const Sink& sink, const std::string& libraryMessage) {
  if (sink.error) return SystemReason(sink.error);
  return libraryMessage.empty() ? "write failed" : libraryMessage;
}

// File sample 1001 is read as 501, which alone converts back to 1002; while the host value is
// still 501, 1001 is written.
uint16_t OutputValue16(const Document& doc, size_t i) {
  uint16_t h = doc.samples16[i];
  if (doc.fileValues16.size() == doc.samples16.size()) return FileValue16(h, doc.fileValues16[i]);
  return HostToFile16(h);
}

// An original of 1.5 is read as 1.0 and written as 1.5 unless the host value changed.
float OutputValue32(const Document& doc, size_t i) {
  float h = doc.samples32[i];
  if (doc.fileValues32.size() == doc.samples32.size()) return FileValue32(h, doc.fileValues32[i]);
  return h;
}

}  // namespace imageio
