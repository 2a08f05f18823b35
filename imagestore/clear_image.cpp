// Clearing: every row of the store set to zero bytes.
#include "imagestore/named_image_internal.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace {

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
    BlockZero(image->dataPtr + kImageHeaderSize, Size(pixelBytes));
    return noErr;
  }
  Ptr zeros = NewPtrClear(kClearPieceSize);
  if (!zeros) return ClearFileByRows(image, rowBytes);
  OSErr err = ClearFileInPieces(image, zeros, pixelBytes);
  DisposePtr(zeros);
  return err;
}
