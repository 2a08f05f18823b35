// Exif, IPTC and XMP as exiv2 reads them from any of the three formats,
// held in the document in neutral forms (an Exif block, an IPTC block, an
// XMP packet) that each writer puts where its format keeps them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/imageio/document.h"

namespace imageio {

// Adds the file's Exif, IPTC and XMP to doc (its first page) and removes
// the copies that the reader kept in its format's own form (XMP markers
// and chunks, PNG raw profiles), so that each is written once. Metadata
// that exiv2 cannot read leaves doc as the reader made it.
void AddEmbeddedMetadata(const std::string& path, Document& doc);
void AddEmbeddedMetadata(const uint8_t* data, size_t size, Document& doc);

// A JPEG APP13 segment's data ("Photoshop 3.0" and its resources) holding
// iptc, from the file's own segment (other resources kept) or from none.
std::vector<uint8_t> PhotoshopSegmentWithIptc(const std::vector<uint8_t>& segment, const std::vector<uint8_t>& iptc);

// The PNG text of a raw profile ("Raw profile type iptc"): the kind, the
// length and the bytes in hexadecimal, as readers of these chunks expect.
std::string RawProfileText(const char* kind, const std::vector<uint8_t>& bytes);

// PNG keywords and JPEG marker prefixes of the blocks.
extern const char kPngXmpKey[];
extern const char kPngIptcKey[];
// The JPEG prefixes include their terminating NUL (sizeof counts it).
inline constexpr char kJpegXmpPrefix[] = "http://ns.adobe.com/xap/1.0/";
inline constexpr char kJpegPhotoshopPrefix[] = "Photoshop 3.0";

}  // namespace imageio
