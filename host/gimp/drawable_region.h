// The part of GIMP's active drawable that a run filters: its type and
// precision, the rectangle that gimp_drawable_mask_intersect gives, the
// selection over it, and the way results go back (the shadow buffer, merged
// with undo; GIMP blends partly selected pixels itself).
#pragma once
#include "host/gimp/region_document.h"
#include "platform/types.h"

#include <libgimp/gimp.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gimpbridge {

struct DrawableRegion {
  gint32 image = -1;
  gint32 drawable = -1;
  int x = 0;  // the rectangle in the drawable's coordinates
  int y = 0;
  RegionShape shape;
};

enum class RegionFound {
  Region,           // *region says what to filter
  NothingSelected,  // the selection does not touch the drawable
  Refused,          // *why says why the drawable cannot be filtered
};

// Looks at the drawable: grey or RGB (indexed refused), 8- or 16-bit integer
// precision (others refused), and the rectangle to filter.
RegionFound FindRegion(gint32 image, gint32 drawable, DrawableRegion* region, std::string* why);

// The interface mode of the region: plugInModeGrayScale, plugInModeGray16,
// plugInModeRGBColor or plugInModeRGB48.
SInt16 RegionMode(const RegionShape& shape);
// "16-bit RGB", "8-bit grey" and the like, for messages.
std::string RegionTypeText(const RegionShape& shape);

// Reads the region's pixels into a document.
bool ReadRegion(const DrawableRegion& region, imageio::Document* document, std::string* why);

// The selection over the region, one byte per pixel (255 fully selected);
// empty when the image has no selection.
bool ReadSelection(const DrawableRegion& region, std::vector<uint8_t>* mask, std::string* why);

// Writes the document into the drawable's shadow buffer and merges it with
// one undo step, then updates the region on screen.
bool WriteRegion(const DrawableRegion& region, const imageio::Document& document, std::string* why);

}  // namespace gimpbridge
