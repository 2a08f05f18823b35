// The orientation tag inside an Exif block (a small TIFF structure), read,
// changed in place, or made for files that had none.
#pragma once
#include <cstdint>
#include <vector>

namespace imageio {

// The orientation (1..8) of IFD0, or 0 when the block has none or is damaged.
int ExifOrientation(const std::vector<uint8_t>& exif);

// Sets the orientation of IFD0 in place; false when the block has no such tag.
bool SetExifOrientation(std::vector<uint8_t>& exif, int orientation);

// A minimal Exif block holding only the orientation.
std::vector<uint8_t> MakeOrientationExif(int orientation);

// The Exif block to write: the file's own with its orientation updated, or a
// minimal one when there is only an orientation other than the default.
std::vector<uint8_t> ExifForOutput(const std::vector<uint8_t>& exif, int orientation);

}  // namespace imageio
