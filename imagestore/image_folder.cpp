// The folder of the image files.
#include "imagestore/named_image_internal.h"
#include "platform/files.h"

OSErr FindImageFolder(Boolean create, SInt16* vRefNum, SInt32* dirID) {
  return FindFolder(kOnSystemDisk, kTemporaryFolderType, create, vRefNum, dirID);
}
