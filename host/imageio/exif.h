// Exif blocks (a small TIFF structure, without JPEG's "Exif\0\0" prefix),
// read and rewritten by exiv2.
#pragma once
#include <cstdint>
#include <vector>

#include "host/imageio/document.h"

namespace Exiv2 {
class ExifData;
}

namespace imageio {

// Sets exiv2 up once: its messages muted (damaged metadata is dropped, not
// reported) and its XMP toolkit initialised.
void PrepareMetadataLibrary();

// The orientation (1..8) of the block's first directory, or 0 when the block
// has none or is damaged.
int ExifOrientation(const std::vector<uint8_t>& exif);

// Removes what describes pixels and their storage from data, which the file
// written states itself (size, depth, photometric, strips, tiles, page
// number), the profile, XMP and IPTC copies (written in their own places),
// and every directory but the first, Exif, GPS, interoperability and maker
// note ones (thumbnails and further images no longer match the picture).
void KeepDescriptiveExif(Exiv2::ExifData& data);

// The Exif block to write with doc: the file's own, its descriptive tags
// kept, its orientation doc's, its pixel dimensions doc's size; a block with
// only the orientation when the file had none and the orientation is not
// the default; empty otherwise.
std::vector<uint8_t> ExifForOutput(const Document& doc);

}  // namespace imageio
