// Row transfers between a caller's buffer and the store, and the record's
// size triple. Memory images cost one block move per call; calls on
// different rows of a memory image are safe from several threads at once.
#include "imagestore/named_image_internal.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace {

// Clips the request to the row. False when nothing is to move: a row outside
// the image, a column offset outside the row, or no bytes.
inline bool ClipToRow(const NamedImage* image, SInt32 columnOffset, SInt32 row, SInt32* byteCount,
                      SInt32* storageOffset) {
  const SInt32 rowBytes = SInt32(image->width) * image->bytesPerPixel;
  if (columnOffset < 0 || columnOffset >= rowBytes || row < 0 || row >= image->height) return false;
  if (*byteCount > rowBytes - columnOffset) *byteCount = rowBytes - columnOffset;
  if (*byteCount <= 0) return false;
  // Below 2^31 because creation refuses larger storage.
  *storageOffset = SInt32(SInt64(row) * rowBytes + columnOffset + kImageHeaderSize);
  return true;
}

void RememberRowError(NamedImage* image, OSErr err) {
  if (err != noErr && image->rowError == noErr) image->rowError = err;
}

}  // namespace

OSErr GetLine(NamedImage* image, SInt32 columnOffset, SInt32 row, SInt32 byteCount, void* destination) {
  SInt32 offset;
  if (!image || !ClipToRow(image, columnOffset, row, &byteCount, &offset)) return noErr;
  if (image->dataHandle) {
    BlockMoveData(image->dataPtr + offset, destination, byteCount);
    return noErr;
  }
  OSErr err = SetFPos(image->refNum, fsFromStart, offset);
  if (err == noErr) err = FSRead(image->refNum, &byteCount, destination);
  RememberRowError(image, err);
  return err;
}

OSErr PutLine(NamedImage* image, SInt32 columnOffset, SInt32 row, SInt32 byteCount, const void* source) {
  SInt32 offset;
  if (!image || !ClipToRow(image, columnOffset, row, &byteCount, &offset)) return noErr;
  if (image->dataHandle) {
    BlockMoveData(source, image->dataPtr + offset, byteCount);
    return noErr;
  }
  OSErr err = SetFPos(image->refNum, fsFromStart, offset);
  if (err == noErr) err = FSWrite(image->refNum, &byteCount, source);
  RememberRowError(image, err);
  return err;
}

Ptr ImageRowAddress(NamedImage* image, SInt32 row) {
  SInt32 byteCount = 1, offset;
  if (!image || !image->dataHandle || !ClipToRow(image, 0, row, &byteCount, &offset)) return nullptr;
  return image->dataPtr + offset;
}

void GetImageData(NamedImage* image, NamedImageInfo* info) {
  info->bytesPerPixel = image->bytesPerPixel;
  info->width = image->width;
  info->height = image->height;
}

OSErr TakeImageRowError(NamedImage* image) {
  if (!image) return noErr;
  OSErr err = image->rowError;
  image->rowError = noErr;
  return err;
}
