// The bytes of a PNG file as libpng reads them, with its image data inflated
// at once by libdeflate (several times faster than the zlib inflate libpng
// runs) and handed on as stored deflate blocks, which libpng only copies:
// libpng still parses and checks every chunk, unfilters and expands the
// rows. Where that way is not open (an interlaced image, a source that
// cannot seek back, image data past the size cap or the memory limit, a
// damaged or truncated stream), libpng gets the file's own bytes, so that
// its verdict on them stays its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/imageio/formats.h"

namespace imageio {

struct PngStoredIdat {
  Source* source = nullptr;
  // The memory limit: the document, the inflated data and the deflated
  // stream read for it must fit in it together.
  uint64_t memoryLimit = 0;

  // Internal state.
  bool started = false;
  bool seekable = false;
  bool ended = false;           // the source ended; what it gave is queued
  bool stored = false;          // the image data goes as stored blocks
  std::vector<uint8_t> queued;  // bytes ready for libpng
  size_t queuedAt = 0;
  uint64_t passThrough = 0;     // bytes of the current chunk to copy as they are
  bool signatureDone = false;
  bool copyRest = false;        // the image data is dealt with: the rest goes as it is
  uint32_t width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  bool headerSeen = false;
  // The inflated image data, handed on in stored blocks, one per chunk.
  std::unique_ptr<uint8_t[]> inflated;
  size_t inflatedBytes = 0;
  size_t inflatedAt = 0;
  uint8_t adler[4] = {};       // the stream's own check value (the data is the same)
  std::vector<uint8_t> after;  // the header of the chunk after the image data
};

// Copies the next `length` bytes of the stream into out; false (out partly
// filled) when the file ends first.
bool ReadPngStream(PngStoredIdat& stream, uint8_t* out, size_t length);

// Whether the image data goes to libpng as stored blocks (known once libpng
// has read the header of the first image data chunk).
inline bool ImageDataStored(const PngStoredIdat& stream) { return stream.stored; }

}  // namespace imageio
