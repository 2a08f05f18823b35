// Clearing: every row of the store set to zero bytes.
#include <thread>

#include "imagestore/named_image_internal.h"
#include "platform/control.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace {

// Clearing a fresh block is mostly the system handing out its pages, which
// goes several times faster from a few threads at once (a 36 MB block on a
// virtual machine: 95-105 ms on one thread, 16-32 ms on four). Pieces of
// less than this are not worth a thread.
constexpr Size kClearPerThread = Size(8) << 20;
constexpr SInt32 kClearThreads = 4;

// Zeros `bytes` at `block`, in pieces on up to four threads (the caller's
// among them); a thread the system refuses leaves its piece to the caller.
void ClearBlock(Ptr block, Size bytes) {
  SInt32 threads = SInt32(bytes / kClearPerThread);
  if (threads > kClearThreads) threads = kClearThreads;
  if (threads > PlatformMaxWorkerThreads()) threads = PlatformMaxWorkerThreads();
  if (threads < 2) {
    BlockZero(block, bytes);
    return;
  }
  const Size piece = (bytes / threads + 4095) / 4096 * 4096;
  std::thread helpers[kClearThreads];
  bool started[kClearThreads] = {};
  for (SInt32 i = 1; i < threads; i++) {
    const Size first = piece * i, count = first + piece < bytes ? piece : bytes - first;
    if (count <= 0) break;
    try {
      helpers[i] = std::thread([block, first, count] { BlockZero(block + first, count); });
      started[i] = true;
    } catch (...) {
      BlockZero(block + first, count);
    }
  }
  BlockZero(block, piece);
  for (SInt32 i = 1; i < threads; i++)
    if (started[i]) helpers[i].join();
}

// Header, then zeros in large sequential writes. Stops at the first write that
// fails, so that the status (that of the last write made) reports it.
OSErr ClearFileInPieces(NamedImage* image, const char* zeros, SInt64 pixelBytes) {
  OSErr err = SetFPos(image->refNum, fsFromStart, 0);
  if (err != noErr) return err;
  SInt16 header[3] = {image->bytesPerPixel, image->width, image->height};
  SInt32 count = kImageHeaderSize;
  err = FSWrite(image->refNum, &count, header);
  for (SInt64 done = 0; err == noErr && done < pixelBytes; done += count) {
    count = SInt32(pixelBytes - done < kClearPieceSize ? pixelBytes - done : kClearPieceSize);
    err = FSWrite(image->refNum, &count, zeros);
  }
  return err;
}

// Without the large buffer: one row of zeros put over each row. Failed writes
// are not reported here; PutLine keeps the first in the image's rowError.
OSErr ClearFileByRows(NamedImage* image, SInt32 rowBytes) {
  Ptr row = NewPtrClear(rowBytes);
  if (!row) return memFullErr;
  for (SInt32 y = 0; y < image->height; ++y) PutLine(image, 0, y, rowBytes, row);
  DisposePtr(row);
  return noErr;
}

}  // namespace

// Fills the pixel area with zeros; a file image also gets its header. A memory
// block is cleared in place, which needs no scratch memory and cannot fail.
OSErr _ClearFile(NamedImage* image) {
  if (!image) return paramErr;
  const SInt32 rowBytes = SInt32(image->width) * image->bytesPerPixel;
  const SInt64 pixelBytes = SInt64(rowBytes) * image->height;
  if (image->dataHandle) {
    ClearBlock(image->dataPtr + kImageHeaderSize, Size(pixelBytes));
    return noErr;
  }
  Ptr zeros = NewPtrClear(kClearPieceSize);
  if (!zeros) return ClearFileByRows(image, rowBytes);
  OSErr err = ClearFileInPieces(image, zeros, pixelBytes);
  DisposePtr(zeros);
  return err;
}
