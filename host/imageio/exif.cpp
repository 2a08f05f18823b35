/*
 * Reads the orientation out of an Exif block and rebuilds a document's block for the file being
 * written. Rebuilding decodes the block into exiv2's list, drops the tags that no longer belong,
 * puts in the document's orientation and size, and encodes the list again. The library is set up
 * before either decode, and an exception from exiv2 ends here as orientation 0 or an empty block.
 */
#include "host/imageio/exif.h"

#include "host/imageio/exiv2_spelling.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace imageio {
namespace {

// First-directory tags of pixels and storage, and of the blocks a format
// writes in their own place (XMP 0x02BC, IPTC 0x83BB, Photoshop 0x8649,
// ICC 0x8773); fixed by the TIFF and Exif tag tables.
constexpr uint16_t kPixelTags[] = {
    0x00FE, 0x00FF, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x0107, 0x0108, 0x0109, 0x010A, 0x0111, 0x0115,
    0x0116, 0x0117, 0x0118, 0x0119, 0x011C, 0x0122, 0x0123, 0x0124, 0x0125, 0x0129, 0x013D, 0x0140, 0x0141,
    0x0142, 0x0143, 0x0144, 0x0145, 0x014A, 0x014C, 0x014D, 0x014E, 0x0152, 0x0153, 0x0154, 0x0155, 0x015B,
    0x0200, 0x0201, 0x0202, 0x0203, 0x0205, 0x0206, 0x0207, 0x0208, 0x0209, 0x0211, 0x0212, 0x02BC, 0x83BB,
    0x8649, 0x8773, 0x935C};

bool IsPixelTag(uint16_t tag) { return std::find(std::begin(kPixelTags), std::end(kPixelTags), tag) != std::end(kPixelTags); }

// Only the first directory (Image) is filtered tag by tag; the groups named below stay whole, and
// any other, such as Thumbnail, goes whole.
bool IsDescriptive(const Exiv2::Exifdatum& datum) {
  const std::string group = datum.groupName();
  if (group == "Image") return !IsPixelTag(datum.tag());
  return group == "Photo" || group == "GPSInfo" || group == "Iop" || Exiv2::ExifTags::isMakerGroup(group);
}

// Corrects a tag that the block already has and never adds one.
void SetIfPresent(Exiv2::ExifData& data, const char* key, uint32_t value) {
  auto it = data.findKey(Exiv2::ExifKey(key));
  if (it != data.end()) *it = value;
}

}  // namespace

void PrepareMetadataLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
  });
}

int ExifOrientation(const std::vector<uint8_t>& exif) {
  if (exif.empty()) return 0;
  PrepareMetadataLibrary();
  try {
    Exiv2::ExifData data;
    Exiv2::ExifParser::decode(data, exif.data(), static_cast<uint32_t>(exif.size()));
    auto it = data.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    // A count other than 1, like a value outside 1..8, is taken as no orientation.
    if (it == data.end() || it->count() != 1) return 0;
    const int64_t value = IntegerOf(*it);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
  } catch (...) {
    return 0;
  }
}

void KeepDescriptiveExif(Exiv2::ExifData& data) {
  // erase returns the entry after the removed one, so only a kept entry is stepped over.
  for (auto it = data.begin(); it != data.end();) it = IsDescriptive(*it) ? std::next(it) : data.erase(it);
}

std::vector<uint8_t> ExifForOutput(const Document& doc) {
  const int orientation = doc.meta.orientation;
  PrepareMetadataLibrary();
  try {
    Exiv2::ExifData data;
    Exiv2::ByteOrder order = Exiv2::bigEndian;
    if (!doc.meta.exif.empty())
      order = Exiv2::ExifParser::decode(data, doc.meta.exif.data(), static_cast<uint32_t>(doc.meta.exif.size()));
    // exiv2 gives an invalid order when it cannot decode the block, and encode needs a real one.
    if (order == Exiv2::invalidByteOrder) order = Exiv2::bigEndian;
    KeepDescriptiveExif(data);
    // Tested after the filter, when data shows whether anything is left: with nothing left,
    // orientation 6 makes a block of its own and 1 makes none. A value outside 1..8 leaves the
    // block's own tag alone.
    if (orientation >= 1 && orientation <= 8 && (!data.empty() || orientation != 1))
      data["Exif.Image.Orientation"] = static_cast<uint16_t>(orientation);
    if (data.empty()) return {};
    SetIfPresent(data, "Exif.Photo.PixelXDimension", static_cast<uint32_t>(doc.width));
    SetIfPresent(data, "Exif.Photo.PixelYDimension", static_cast<uint32_t>(doc.height));
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, order, data);
    return blob;
  } catch (...) {
    return {};
  }
}

}  // namespace imageio
