// Creation of named images: one locked block of temporary memory when the
// storage fits, else a file of the same layout in the image folder.
#include "imagestore/named_image_internal.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "textio/strings.h"

namespace {

const OSType kImageCreator = FOUR_CHAR_CODE("CREA");
const OSType kImageFileType = FOUR_CHAR_CODE("TYPE");

// Makes, opens and clears the image's file. On failure the file is gone and
// refNum is -1, so that disposal closes nothing.
OSErr MakeImageFile(NamedImage* image, SInt64 storageSize) {
  SInt16 vRefNum;
  SInt32 dirID;
  OSErr err = FindImageFolder(true, &vRefNum, &dirID);
  if (err == noErr) err = HCreate(vRefNum, dirID, image->name, kImageCreator, kImageFileType);
  if (err != noErr) return err;  // no file of ours to remove

  SInt16 refNum = -1;
  err = HOpen(vRefNum, dirID, image->name, fsRdWrPerm, &refNum);
  if (err == noErr) {
    image->refNum = refNum;
    // The header written here is written again by the clearing; its status
    // and a refused reservation do not matter.
    SInt16 header[3] = {image->bytesPerPixel, image->width, image->height};
    SInt32 count = kImageHeaderSize;
    FSWrite(refNum, &count, header);
    SInt32 reserve = SInt32(storageSize);
    AllocContig(refNum, &reserve);
    if (_ClearFile(image) != noErr) {
      FSClose(refNum);
      image->refNum = -1;
      err = dskFulErr;
    }
  }
  if (err != noErr) HDelete(vRefNum, dirID, image->name);
  return err;
}

}  // namespace

// Makes an image of width x height pixels of bytesPerPixel bytes, zero-filled.
// The record is handed out through *image before anything else can fail, so
// the caller tosses it whatever the status. Refused before any record is made
// (*image null): negative dimensions (paramErr) and storage of 2^31 bytes or
// more (memFullErr), which 32-bit file positions cannot address.
OSErr MakeNamedImage(ConstStr255Param name, UInt8 forceDisk, SInt16 width, SInt16 height, SInt16 bytesPerPixel,
                     NamedImage** image) {
  if (!image) return paramErr;
  *image = nullptr;
  if (!name || width < 0 || height < 0 || bytesPerPixel < 0) return paramErr;
  const SInt64 storageSize = StorageSize(width, height, bytesPerPixel);
  if (storageSize >= kStorageLimit) return memFullErr;

  NamedImage* made = reinterpret_cast<NamedImage*>(NewPtrClear(sizeof(NamedImage)));
  *image = made;
  if (!made) return memFullErr;

  // A file of this name left by an interrupted run goes first.
  SInt16 vRefNum;
  SInt32 dirID;
  if (FindImageFolder(false, &vRefNum, &dirID) == noErr) HDelete(vRefNum, dirID, name);

  made->bytesPerPixel = bytesPerPixel;
  made->width = width;
  made->height = height;
  made->forceDisk = forceDisk;
  made->refNum = -1;
  DuplicatePString(name, made->name);

  if (storageSize <= kMemoryImageLimit) {
    OSErr memErr;
    Handle block = TempNewHandle(Size(storageSize), &memErr);
    if (block) {
      HLock(block);
      made->dataHandle = block;
      made->dataPtr = *block;
    }
  }
  made->onDisk = (forceDisk || !made->dataHandle) ? 1 : 0;

  if (!made->onDisk) {
    _ClearFile(made);  // cannot fail for memory
    return noErr;
  }
  return MakeImageFile(made, storageSize);
}

OSErr MakeImage(SInt16 width, SInt16 height, SInt16 bytesPerPixel, NamedImage** image) {
  return MakeNamedImage(kBackingStoreName, 0, width, height, bytesPerPixel, image);
}

OSErr MakeAlphaImage(SInt16 width, SInt16 height, SInt16 bytesPerPixel, NamedImage** image) {
  return MakeNamedImage(kAlphaImageName, 0, width, height, bytesPerPixel, image);
}

OSErr MakeSelectionImage(SInt16 width, SInt16 height, SInt16 bytesPerPixel, NamedImage** image) {
  return MakeNamedImage(kSelectionImageName, 0, width, height, bytesPerPixel, image);
}
