// Disposal of named images and of the files they leave.
#include "imagestore/named_image_internal.h"
#include "platform/files.h"
#include "platform/memory.h"

// Frees the image (which may be null) and deletes the file of the given name
// from the image folder. A memory image has no file, so nothing is deleted;
// a file image whose creation failed has no open file (refNum -1), so nothing
// is closed.
void TossNamedImage(ConstStr255Param name, NamedImage* image) {
  if (image) {
    if (image->dataHandle) {
      HUnlock(image->dataHandle);
      DisposeHandle(image->dataHandle);
      image->dataHandle = nullptr;
      image->dataPtr = nullptr;
    }
    if (!image->onDisk) {
      DisposePtr(reinterpret_cast<Ptr>(image));
      return;
    }
    if (image->refNum > 0) FSClose(image->refNum);
    image->refNum = -1;
  }
  SInt16 vRefNum;
  SInt32 dirID;
  if (name && FindImageFolder(false, &vRefNum, &dirID) == noErr) HDelete(vRefNum, dirID, name);
  if (image) DisposePtr(reinterpret_cast<Ptr>(image));
}

void TossImage(NamedImage* image) {
  if (image) TossNamedImage(image->name, image);
}

void TossAlphaImage(NamedImage* image) { TossNamedImage(kAlphaImageName, image); }

void TossSelectionImage(NamedImage* image) { TossNamedImage(kSelectionImageName, image); }
