/*
 * Works out the ceilings a reader checks while decoding, and measures kept metadata against them.
 * BudgetFor uses just the declared shape and the memory limit, never samples, so the shape must be
 * set first. MetadataWithinBudget compares the sum from MetadataBytes with the ceiling and fills
 * in the refusal text when it is exceeded.
 */
#include "host/imageio/decode_budget.h"

namespace imageio {
namespace {

constexpr uint64_t kBufferAllowance = uint64_t{16} << 20;
constexpr uint64_t kMetadataAllowance = uint64_t{64} << 20;
constexpr uint64_t kJpegPasses = 32;
constexpr uint64_t kJpegMinimumBlockVisits = uint64_t{1} << 18;
// Every scan re-reads the image; beyond this many a file is damaged or hostile.
constexpr int kJpegScans = 1000;

}  // namespace

uint64_t MetadataBudgetFor(uint64_t pixels) { return kMetadataAllowance + pixels; }

DecodeBudget BudgetFor(const Document& shape, uint64_t memoryLimit) {
  DecodeBudget budget;
  const uint64_t pixels = uint64_t(shape.width) * uint64_t(shape.height);
  const uint64_t samples = pixels * uint64_t(shape.planes());
  // Depths above 8 count twice, for host samples and file values: 100 x 100 RGB takes 30,000 bytes
  // at 8 bits, 120,000 at 16.
  budget.documentBytes = samples * shape.bytesPerSample() * (shape.depth == 8 ? 1 : 2);
  // Unsigned, so the test keeps the subtraction from wrapping; with nothing left over, bufferBytes
  // becomes 0 too.
  budget.decoderBytes = memoryLimit > budget.documentBytes ? memoryLimit - budget.documentBytes : 0;
  const uint64_t nearImage = budget.documentBytes + kBufferAllowance;
  budget.bufferBytes = nearImage < budget.decoderBytes ? nearImage : budget.decoderBytes;
  budget.metadataBytes = MetadataBudgetFor(pixels);
  // Partial blocks round up: 17 x 9 pixels make 3 x 2 blocks per colour plane.
  const uint64_t blocks = ((uint64_t(shape.width) + 7) / 8) * ((uint64_t(shape.height) + 7) / 8) *
                          uint64_t(shape.colourPlanes);
  budget.blockVisits = kJpegPasses * blocks > kJpegMinimumBlockVisits ? kJpegPasses * blocks
                                                                      : kJpegMinimumBlockVisits;
  budget.scans = kJpegScans;
  return budget;
}

uint64_t MetadataBytes(const Metadata& meta) {
  uint64_t bytes = meta.icc.size() + meta.iccName.size() + meta.exif.size() + meta.xmlPacket.size() + meta.iptc.size() +
                   meta.inkNames.size();
  for (const TextEntry& text : meta.texts)
    bytes += text.key.size() + text.value.size() + text.language.size() + text.translatedKey.size();
  for (const RawMarker& marker : meta.jpegMarkers) bytes += marker.data.size();
  return bytes;
}

bool MetadataWithinBudget(const Metadata& meta, const DecodeBudget& budget, std::string& why) {
  const uint64_t bytes = MetadataBytes(meta);
  if (bytes <= budget.metadataBytes) return true;
  why = MetadataOverBudget(budget.metadataBytes);
  return false;
}

std::string MetadataOverBudget(uint64_t metadataBytes) {
  // The shift rounds down to whole MiB.
  return "the file's metadata and texts take more than the " + std::to_string(metadataBytes >> 20) +
         " MiB allowed for an image of its size";
}

}  // namespace imageio
