// The Exif block of a document in a TIFF: its Exif and GPS directories
// written as directories of their own, its descriptive first-directory
// tags (artist, copyright, white point ...) and IPTC on the page itself.
#pragma once
#include <tiffio.h>

#include <cstdint>

#include "host/imageio/document.h"

namespace imageio {

struct TiffExifOffsets {
  uint64_t exif = 0;  // 0: no such directory
  uint64_t gps = 0;
};

// Writes doc's Exif and GPS directories, before its page is begun. False
// when libtiff fails; the page must then start with TIFFCreateDirectory
// anyway, which this does on success.
bool WriteTiffExifDirectories(TIFF* tif, const Document& doc, TiffExifOffsets* offsets);

// Sets the page's descriptive tags from doc's Exif block, the pointers to
// the directories written before, and its IPTC records. Called before the
// document's own resolution, orientation and texts are set, which win.
void SetTiffExifTags(TIFF* tif, const Document& doc, const TiffExifOffsets& offsets);

}  // namespace imageio
