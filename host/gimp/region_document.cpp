// GIMP region samples to host documents and back.
#include "host/gimp/region_document.h"

#include "host/imageio/sample_scale.h"

#include <cstring>
#include <limits>
#include <new>

namespace gimpbridge {

// Moves the samples of a GIMP region into a host document and back. RegionBytes checks the shape
// and gives the size that DocumentFromRegion copies, so a shape it rejects goes no further.
// Samples of 8 bits are copied as they are, while 16-bit ones are rescaled and also kept in their
// original form, which RegionFromDocument uses on the way back.
uint64_t RegionBytes(const RegionShape& s) {
  if (s.width <= 0 || s.height <= 0 || (s.colourPlanes != 1 && s.colourPlanes != 3) ||
      (s.depth != 8 && s.depth != 16))
    return 0;
  // Alpha counts as one more plane: 100 by 50 RGB with alpha at 16 bits takes 100 * 50 * 4 * 2 =
  // 40000 bytes.
  const uint64_t planes = static_cast<uint64_t>(s.colourPlanes + (s.alpha ? 1 : 0));
  // Each factor is below 2^20 (GIMP's largest side) or small: no overflow.
  const uint64_t bytes = static_cast<uint64_t>(s.width) * static_cast<uint64_t>(s.height) * planes *
                         static_cast<uint64_t>(s.depth / 8);
  return bytes <= std::numeric_limits<size_t>::max() ? bytes : 0;
}

std::string RegionFormatName(const RegionShape& s) {
  std::string name = s.colourPlanes == 3 ? "R'G'B'" : "Y'";
  if (s.alpha) name += "A";
  return name + (s.depth == 16 ? " u16" : " u8");
}

bool DocumentFromRegion(const RegionShape& s, const void* samples, imageio::Document* document,
                        std::string* why) {
  const uint64_t bytes = RegionBytes(s);
  if (bytes == 0) {
    *why = "the layer's region has no shape that the bridge can carry";
    return false;
  }
  imageio::Document doc;
  const imageio::Mode mode = s.colourPlanes == 3 ? imageio::Mode::rgb : imageio::Mode::grey;
  if (!imageio::AllocateDocument(doc, s.width, s.height, s.depth, mode, s.colourPlanes, s.alpha ? 1 : 0, *why))
    return false;
  if (s.alpha) doc.extraKinds.assign(1, imageio::ExtraKind::unassociatedAlpha);
  if (s.depth == 8) {
    std::memcpy(doc.samples8.data(), samples, bytes);
  } else {
    const size_t count = bytes / 2;
    try {
      doc.fileValues16.resize(count);
    } catch (const std::bad_alloc&) {
      *why = "out of memory for the layer's 16-bit samples";
      return false;
    }
    std::memcpy(doc.fileValues16.data(), samples, bytes);
    // The host's scale has about half as many steps as 16 bits, so neighbouring values can merge;
    // the copy in fileValues16 keeps them apart.
    for (size_t i = 0; i < count; ++i) doc.samples16[i] = imageio::FileToHost16(doc.fileValues16[i]);
  }
  *document = std::move(doc);
  return true;
}

void RegionFromDocument(const imageio::Document& doc, void* samples) {
  if (doc.depth == 8) {
    std::memcpy(samples, doc.samples8.data(), doc.samples8.size());
    return;
  }
  uint16_t* out = static_cast<uint16_t*>(samples);
  // Each sample needs its own remembered value; if the counts differ, all samples are converted
  // from the host's scale.
  const bool remembered = doc.fileValues16.size() == doc.samples16.size();
  for (size_t i = 0; i < doc.samples16.size(); ++i)
    out[i] = remembered ? imageio::FileValue16(doc.samples16[i], doc.fileValues16[i])
                        : imageio::HostToFile16(doc.samples16[i]);
}

}  // namespace gimpbridge
