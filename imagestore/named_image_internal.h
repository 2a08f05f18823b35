// Inside the image store: storage sizes, limits, names and the image folder.
#pragma once
#include "imagestore/named_image.h"

// Bytes before the first row: bytesPerPixel, width, height as signed 16-bit.
constexpr SInt32 kImageHeaderSize = 6;
// The largest storage tried in memory (512 MiB + 8); larger images go to a file.
constexpr SInt64 kMemoryImageLimit = 536870920;
// File positions are 32-bit, so the storage must stay below 2^31 bytes.
constexpr SInt64 kStorageLimit = SInt64(1) << 31;
// Clearing writes zeros in pieces of this size.
constexpr SInt32 kClearPieceSize = 524288;

// Counted-string names of the images that the run driver makes.
inline constexpr unsigned char kBackingStoreName[] = "\014BackingStore";
inline constexpr unsigned char kAlphaImageName[] = "\012AlphaImage";
inline constexpr unsigned char kSelectionImageName[] = "\016SelectionImage";

// Height x row size + header, in 64 bits.
inline SInt64 StorageSize(SInt16 width, SInt16 height, SInt16 bytesPerPixel) {
  return SInt64(height) * (SInt64(width) * bytesPerPixel) + kImageHeaderSize;
}

// The folder that holds image files: the private folder of this process. With
// create 0 a folder not made yet is an error (fnfErr), and then no image file
// can exist either.
OSErr FindImageFolder(Boolean create, SInt16* vRefNum, SInt32* dirID);
