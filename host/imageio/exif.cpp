/*
 * Finds the orientation entry in IFD0 of a TIFF-structured block and reads or patches its two
 * value bytes where they lie. One search yields both the value's offset and the byte order, and
 * the reader and the setter build on it, so they find the tag in the same blocks. For output, the
 * caller's block is copied first, then the copy is patched or a new block is made.
 */
#include "host/imageio/exif.h"

#include <cstddef>

namespace imageio {
namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;

struct ExifView {
  const uint8_t* data;
  size_t size;
  bool bigEndian;

  bool Read16(size_t at, uint16_t* value) const {
    // Subtracting after the first test keeps the check from wrapping, as at + 2 could for a huge
    // offset.
    if (at > size || size - at < 2) return false;
    *value = bigEndian ? static_cast<uint16_t>(data[at] << 8 | data[at + 1])
                       : static_cast<uint16_t>(data[at + 1] << 8 | data[at]);
    return true;
  }
  bool Read32(size_t at, uint32_t* value) const {
    uint16_t a, b;
    if (!Read16(at, &a) || !Read16(at + 2, &b)) return false;
    *value = bigEndian ? (uint32_t{a} << 16 | b) : (uint32_t{b} << 16 | a);
    return true;
  }
};

// Offset of the orientation's value in the block, or 0 when there is none.
size_t FindOrientation(const std::vector<uint8_t>& exif, bool* bigEndian) {
  if (exif.size() < 8) return 0;
  ExifView view{exif.data(), exif.size(), false};
  if (exif[0] == 'M' && exif[1] == 'M') view.bigEndian = true;
  else if (!(exif[0] == 'I' && exif[1] == 'I')) return 0;
  uint16_t magic = 0, count = 0;
  uint32_t ifd = 0;
  if (!view.Read16(2, &magic) || magic != 42 || !view.Read32(4, &ifd)) return 0;
  if (!view.Read16(ifd, &count)) return 0;
  for (size_t i = 0; i < count; ++i) {
    size_t entry = static_cast<size_t>(ifd) + 2 + 12 * i;
    uint16_t tag = 0, type = 0, value = 0;
    uint32_t n = 0;
    // Reading the value here too guarantees that exif[at] and exif[at + 1] exist for the callers.
    // A truncated entry ends the search.
    if (!view.Read16(entry, &tag) || !view.Read16(entry + 2, &type) || !view.Read32(entry + 4, &n) ||
        !view.Read16(entry + 8, &value))
      return 0;
    if (tag == kOrientationTag) {
      if (type != kShortType || n != 1) return 0;
      *bigEndian = view.bigEndian;
      // In a block from MakeOrientationExif this is 8 + 2 + 8 = 18. It cannot be 0, which is left
      // to mean none.
      return entry + 8;
    }
  }
  return 0;
}

}  // namespace

int ExifOrientation(const std::vector<uint8_t>& exif) {
  bool big = false;
  size_t at = FindOrientation(exif, &big);
  if (at == 0) return 0;
  int value = big ? (exif[at] << 8 | exif[at + 1]) : (exif[at + 1] << 8 | exif[at]);
  return value >= 1 && value <= 8 ? value : 0;
}

bool SetExifOrientation(std::vector<uint8_t>& exif, int orientation) {
  bool big = false;
  size_t at = FindOrientation(exif, &big);
  if (at == 0) return false;
  // The high byte is cleared and the low byte set: orientation 6 becomes 00 06 in big-endian
  // order, 06 00 in little-endian.
  exif[at + (big ? 0 : 1)] = 0;
  exif[at + (big ? 1 : 0)] = static_cast<uint8_t>(orientation);
  return true;
}

std::vector<uint8_t> MakeOrientationExif(int orientation) {
  // Big-endian header, IFD0 at offset 8 with one SHORT entry, no next IFD.
  return {'M', 'M', 0, 42, 0, 0, 0, 8,
          0, 1,
          0x01, 0x12, 0, kShortType, 0, 0, 0, 1, 0, static_cast<uint8_t>(orientation), 0, 0,
          0, 0, 0, 0};
}

std::vector<uint8_t> ExifForOutput(const std::vector<uint8_t>& exif, int orientation) {
  std::vector<uint8_t> out = exif;
  if (orientation >= 1 && orientation <= 8) {
    if (out.empty()) {
      if (orientation != 1) out = MakeOrientationExif(orientation);
    } else {
      SetExifOrientation(out, orientation);
    }
  }
  return out;
}

}  // namespace imageio
