// The bytes of a PNG file as libpng reads them, with its image data inflated
// here and handed on as stored deflate blocks, which libpng only copies:
// libpng still parses and checks every chunk, unfilters and expands the
// rows. Where it can, the image data is inflated at once by libdeflate
// (several times faster than the zlib inflate libpng runs). Otherwise (an
// interlaced image, a source that cannot seek back, image data past the size
// cap or the memory limit, or more of it than the image's rows) it is
// inflated piece by piece as libpng asks for it, and no further than the
// image's rows: data past them is skipped unread by any inflater, however
// much it would inflate to (trailingIgnored says so). A damaged or truncated
// stream on a source that can seek back goes to libpng as the file has it,
// so that its verdict on it stays its own.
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
  // Piece by piece: the inflater, the image data still wanted, what is left of
  // the file's current image data chunk, the check value of what was handed
  // on, and what went wrong.
  std::unique_ptr<struct PngInflater> inflater;
  uint64_t wanted = 0;
  uint32_t chunkLeft = 0;
  uint32_t chunkCrc = 0;
  uint32_t handedAdler = 1;
  bool streaming = false;  // inflated piece by piece (it stays set)
  bool trailingIgnored = false;  // image data past the image's rows was skipped
  const char* failure = nullptr;  // the stream's own verdict, when it gave one

  PngStoredIdat();
  ~PngStoredIdat();
};

// Copies the next `length` bytes of the stream into out; false (out partly
// filled) when the file ends first.
bool ReadPngStream(PngStoredIdat& stream, uint8_t* out, size_t length);

// Whether the image data goes to libpng as stored blocks (known once libpng
// has read the header of the first image data chunk).
inline bool ImageDataStored(const PngStoredIdat& stream) { return stream.stored || stream.streaming; }

}  // namespace imageio
