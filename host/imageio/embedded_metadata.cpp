/*
 * Merges the metadata that Exiv2 finds into a document its reader has already filled, and builds
 * blocks for writing metadata back. Both AddEmbeddedMetadata overloads go through AddFrom to Take,
 * which stores Exif, XMP and IPTC in neutral fields and then drops the format's own copies.
 * PhotoshopSegmentWithIptc and RawProfileText work the other way, from plain bytes to a JPEG
 * segment and a hex text.
 */
#include "host/imageio/embedded_metadata.h"


#include <algorithm>
#include <cstring>

#include "host/imageio/exif.h"
#include "host/imageio/exiv2_spelling.h"

namespace imageio {

const char kPngXmpKey[] = "XML:com.adobe.xmp";
const char kPngIptcKey[] = "Raw profile type iptc";

namespace {

bool StartsWith(const std::vector<uint8_t>& data, const char* prefix, size_t length) {
  return data.size() >= length && std::memcmp(data.data(), prefix, length) == 0;
}

bool IsRawProfile(const std::string& key) { return key.compare(0, 17, "Raw profile type ") == 0; }

// Drops what the reader kept of the blocks now held in neutral form.
void RemoveFormatCopies(Metadata& meta) {
  // Without a neutral packet the raw marker may be the only XMP there is, so it stays.
  if (!meta.xmlPacket.empty())
    meta.jpegMarkers.erase(std::remove_if(meta.jpegMarkers.begin(), meta.jpegMarkers.end(),
                                          [](const RawMarker& m) {
                                            return m.code == 0xE1 && StartsWith(m.data, kJpegXmpPrefix, sizeof kJpegXmpPrefix);
                                          }),
                           meta.jpegMarkers.end());
  meta.texts.erase(std::remove_if(meta.texts.begin(), meta.texts.end(),
                                  [](const TextEntry& t) { return t.key == kPngXmpKey || IsRawProfile(t.key); }),
                   meta.texts.end());
}

void Take(Exiv2::Image& image, Document& doc) {
  // Comes before any change, so a throw here leaves the document as the reader filled it.
  image.readMetadata();
  Metadata& meta = doc.meta;
  Exiv2::ExifData& exif = image.exifData();
  // Exif the reader already stored wins, except for TIFF, where the library's replaces it.
  if (!exif.empty() && (meta.exif.empty() || doc.file.format == FileFormat::tiff)) {
    KeepDescriptiveExif(exif);
    Exiv2::Blob blob;
    const Exiv2::ByteOrder order = image.byteOrder() == Exiv2::invalidByteOrder ? Exiv2::bigEndian : image.byteOrder();
    // Tested again because the filtering above may leave nothing; meta.exif then ends up empty.
    if (!exif.empty()) Exiv2::ExifParser::encode(blob, order, exif);
    meta.exif = std::move(blob);
  }
  image.writeXmpFromPacket(true);  // the packet as the file holds it, not re-serialised
  if (!image.xmpPacket().empty()) meta.xmlPacket.assign(image.xmpPacket().begin(), image.xmpPacket().end());
  if (!image.iptcData().empty()) {
    meta.iptc = BytesOf(Exiv2::IptcParser::encode(image.iptcData()));
  }
  RemoveFormatCopies(meta);
}

template <typename Open>
void AddFrom(Open open, Document& doc) {
  PrepareMetadataLibrary();
  try {
    auto image = open();  // a std::auto_ptr before exiv2 0.28, a std::unique_ptr since
    if (image.get()) Take(*image, doc);
  } catch (...) {
    // Damaged or unreadable metadata: what the reader kept stands.
  }
}

}  // namespace

void AddEmbeddedMetadata(const std::string& path, Document& doc) {
  AddFrom([&] { return Exiv2::ImageFactory::open(path, false); }, doc);
}

void AddEmbeddedMetadata(const uint8_t* data, size_t size, Document& doc) {
  AddFrom([&] { return Exiv2::ImageFactory::open(data, static_cast<long>(size)); }, doc);
}

std::vector<uint8_t> PhotoshopSegmentWithIptc(const std::vector<uint8_t>& segment, const std::vector<uint8_t>& iptc) {
  constexpr size_t kPrefix = sizeof kJpegPhotoshopPrefix;
  const bool own = StartsWith(segment, kJpegPhotoshopPrefix, kPrefix);
  PrepareMetadataLibrary();
  try {
    Exiv2::IptcData data;
    // IPTC that cannot be decoded leaves the old segment unchanged, as does an exception.
    if (!iptc.empty() && Exiv2::IptcParser::decode(data, iptc.data(), static_cast<uint32_t>(iptc.size())) != 0)
      return segment;
    // A segment without the Photoshop prefix contributes nothing: the resources are then built
    // from the IPTC alone.
    const uint8_t* resources = own ? segment.data() + kPrefix : nullptr;
    const long length = own ? static_cast<long>(segment.size() - kPrefix) : 0;
    const std::vector<uint8_t> irb = BytesOf(Exiv2::Photoshop::setIptcIrb(resources, length, data));
    if (irb.empty()) return {};
    std::vector<uint8_t> out(kJpegPhotoshopPrefix, kJpegPhotoshopPrefix + kPrefix);
    out.insert(out.end(), irb.begin(), irb.end());
    return out;
  } catch (...) {
    return segment;
  }
}

std::string RawProfileText(const char* kind, const std::vector<uint8_t>& bytes) {
  static const char kHex[] = "0123456789abcdef";
  // The byte count is padded to 8 columns, so 200 gets five spaces; the min keeps longer counts
  // from wrapping the subtraction.
  std::string text = std::string("\n") + kind + "\n" + std::string(8 - std::min<size_t>(8, std::to_string(bytes.size()).size()), ' ') +
                     std::to_string(bytes.size()) + "\n";
  for (size_t i = 0; i < bytes.size(); ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
    // A line holds 36 bytes, or 72 digits: 40 bytes give lines of 72 and 8 digits, each ended
    // once.
    if (i % 36 == 35 || i + 1 == bytes.size()) text += '\n';
  }
  return text;
}

}  // namespace imageio
