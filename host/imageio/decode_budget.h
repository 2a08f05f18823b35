// What decoding one file may cost, fixed from the shape its header declares
// and checked by the reader before it takes the memory or does the work.
// Each limit scales with the declared pixels; the fixed allowances (labelled
// below) are arbitrary but generous for files that cameras and editors write.
#pragma once
#include <cstdint>
#include <string>

#include "host/imageio/document.h"

namespace imageio {

struct DecodeBudget {
  // The document's samples and file values (the memory limit holds them).
  uint64_t documentBytes = 0;
  // What the memory limit leaves beside the document for the decoder (a
  // progressive JPEG's coefficients, the libraries' own allocations).
  uint64_t decoderBytes = 0;
  // The reader's tile, strip and band buffers: within decoderBytes and no
  // more than the document plus 16 MiB, as a tile need not reach far past
  // the image.
  uint64_t bufferBytes = 0;
  // Metadata and text kept (profiles, text chunks and tags, markers): 64 MiB
  // and one byte per pixel.
  uint64_t metadataBytes = 0;
  // JPEG: 8 x 8 blocks decoded over all scans: 32 passes over the image's
  // blocks, and at least 2^18 for small images with many scans; and scans.
  uint64_t blockVisits = 0;
  int scans = 0;
};

// The budget of a document whose shape has been set (StartDocument).
DecodeBudget BudgetFor(const Document& shape, uint64_t memoryLimit);

// The metadata budget of an image of this many pixels, for readers that
// keep metadata before they know the whole shape.
uint64_t MetadataBudgetFor(uint64_t pixels);

// Bytes of metadata a document keeps: profiles, Exif, XMP, texts, markers.
uint64_t MetadataBytes(const Metadata& meta);

// Whether the metadata kept stays within the budget; false with why if not.
bool MetadataWithinBudget(const Metadata& meta, const DecodeBudget& budget, std::string& why);
// The refusal for metadata beyond the budget.
std::string MetadataOverBudget(uint64_t metadataBytes);

}  // namespace imageio
