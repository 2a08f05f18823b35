// A region of a GIMP drawable as a host document, and back. GIMP hands the
// bridge interleaved rows of "Y'", "Y'A", "R'G'B'" or "R'G'B'A" samples, u8
// or u16; the document holds them on the host's scales, the alpha as its
// first extra plane. Nothing here calls GIMP.
#pragma once
#include "host/imageio/document.h"

#include <cstdint>
#include <string>

namespace gimpbridge {

struct RegionShape {
  int width = 0;
  int height = 0;
  int colourPlanes = 1;  // 1 grey, 3 RGB
  bool alpha = false;
  int depth = 8;         // 8 or 16 bits per sample
};

// Bytes of the region's samples in GIMP's layout, computed in 64 bits; 0 when
// the shape is not one of the above or the count does not fit a size_t.
uint64_t RegionBytes(const RegionShape& shape);

// The babl format of the shape's samples as the bridge moves them:
// "Y'", "Y'A", "R'G'B'" or "R'G'B'A" with " u8" or " u16".
std::string RegionFormatName(const RegionShape& shape);

// Makes *document of the region's shape from samples (RegionBytes of them).
// 16-bit samples go onto the host's 0..32768 scale and are remembered as the
// document's file values. False with *why when the document cannot be made.
bool DocumentFromRegion(const RegionShape& shape, const void* samples, imageio::Document* document,
                        std::string* why);

// Writes the document's samples back in GIMP's layout. A 16-bit sample that
// the module handed back unchanged keeps the value GIMP gave; any other goes
// back from the host's scale.
void RegionFromDocument(const imageio::Document& document, void* samples);

}  // namespace gimpbridge
