// Named images: pixel arrays held in one block of memory when it fits, in a
// temporary file otherwise, read and written by rows.
#pragma once
#include "platform/types.h"

struct NamedImage {
  UInt8 onDisk;          // 1 when the pixels live in a file
  UInt8 forceDisk;       // the creator's request for a file
  SInt16 refNum;         // open file, -1 for a memory image
  SInt16 bytesPerPixel;  // planes x bytes per sample
  SInt16 width;
  SInt16 height;
  Handle dataHandle;     // memory block, null for a file image
  Ptr dataPtr;           // start of the locked memory block
  Str255 name;           // image name and file name
  OSErr rowError;        // first failed row read or write since the last check
};

// The storage header's triple, filled by GetImageData.
struct NamedImageInfo {
  SInt16 bytesPerPixel;
  SInt16 width;
  SInt16 height;
};

OSErr MakeNamedImage(ConstStr255Param name, UInt8 forceDisk, SInt16 width, SInt16 height, SInt16 bytesPerPixel,
                     NamedImage** image);
OSErr MakeImage(SInt16 width, SInt16 height, SInt16 bytesPerPixel, NamedImage** image);
OSErr MakeAlphaImage(SInt16 width, SInt16 height, SInt16 bytesPerPixel, NamedImage** image);
OSErr MakeSelectionImage(SInt16 width, SInt16 height, SInt16 bytesPerPixel, NamedImage** image);

OSErr _ClearFile(NamedImage* image);
OSErr GetLine(NamedImage* image, SInt32 columnOffset, SInt32 row, SInt32 byteCount, void* destination);
OSErr PutLine(NamedImage* image, SInt32 columnOffset, SInt32 row, SInt32 byteCount, const void* source);
void GetImageData(NamedImage* image, NamedImageInfo* info);

// The bytes of row `row` of a memory image, for threads that work on rows of
// their own: reads of a row may come from several threads at once, a write
// only from one while nobody reads it. Null for a file image (its rows move
// by GetLine and PutLine only, on one thread) and for a row outside it.
Ptr ImageRowAddress(NamedImage* image, SInt32 row);

// The first row transfer error the image has seen since the last call, which
// clears it; 0 when every transfer succeeded.
OSErr TakeImageRowError(NamedImage* image);

void TossNamedImage(ConstStr255Param name, NamedImage* image);
void TossImage(NamedImage* image);
void TossAlphaImage(NamedImage* image);
void TossSelectionImage(NamedImage* image);
