#include "host/imageio/png_stored_idat.h"

#include "host/imageio/page_faulter.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace imageio {

// zlib's inflater for image data taken piece by piece, and its input.
struct PngInflater {
  z_stream z{};
  bool live = false;
  std::vector<uint8_t> input;
  ~PngInflater() {
    if (live) inflateEnd(&z);
  }
};

PngStoredIdat::PngStoredIdat() = default;
PngStoredIdat::~PngStoredIdat() = default;

namespace {

// Inflated image data past this is left to libpng, row by row: a cancel
// must not wait for more than a fraction of a second of inflating.
constexpr uint64_t kMaxStoredBytes = uint64_t{128} << 20;
// The most a stored deflate block holds.
constexpr size_t kStoredBlock = 65535;
constexpr uint8_t kIdat[4] = {'I', 'D', 'A', 'T'};

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void PutBigEndian32(uint32_t v, std::vector<uint8_t>& out) {
  const uint8_t bytes[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  out.insert(out.end(), bytes, bytes + 4);
}

// Appends n bytes of the source to the queue; false when it ends first.
bool Queue(PngStoredIdat& s, size_t n) {
  const size_t at = s.queued.size();
  s.queued.resize(at + n);
  const size_t got = ReadSource(*s.source, s.queued.data() + at, n);
  s.queued.resize(at + got);
  return got == n;
}

// The bytes of the inflated image data of a non-interlaced image (each row a
// filter byte and its samples), or 0 when the header does not give them.
uint64_t RowBytes(const PngStoredIdat& s, uint64_t width, int channels) {
  return (width * uint64_t(channels) * uint64_t(s.bitDepth) + 7) / 8;
}

int Channels(const PngStoredIdat& s) {
  switch (s.colourType) {
    case 0: return 1;  // grey
    case 2: return 3;  // RGB
    case 3: return 1;  // palette
    case 4: return 2;  // grey and alpha
    case 6: return 4;  // RGBA
    default: return 0;
  }
}

// The bytes of the inflated image data of any image, interlaced or not (each
// row of each pass a filter byte and its samples), or 0 when the header
// does not give them.
uint64_t ImageDataBytes(const PngStoredIdat& s) {
  const int channels = Channels(s);
  if (channels == 0 || !s.headerSeen || s.interlace > 1 || s.width == 0 || s.height == 0 ||
      s.width > uint32_t(kMaxDimension) || s.height > uint32_t(kMaxDimension) || s.bitDepth < 1 || s.bitDepth > 16)
    return 0;
  if (s.interlace == 0) return uint64_t{s.height} * (RowBytes(s, s.width, channels) + 1);
  // The seven passes of Adam7: first column and row, and their steps.
  static const int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  uint64_t bytes = 0;
  for (const int* p : kPass) {
    const uint64_t columns = s.width > uint32_t(p[0]) ? (s.width - p[0] + p[2] - 1) / p[2] : 0;
    const uint64_t rows = s.height > uint32_t(p[1]) ? (s.height - p[1] + p[3] - 1) / p[3] : 0;
    if (columns > 0) bytes += rows * (RowBytes(s, columns, channels) + 1);
  }
  return bytes;
}

uint64_t InflatedBytes(const PngStoredIdat& s) {
  int channels = 0;
  switch (s.colourType) {
    case 0: channels = 1; break;  // grey
    case 2: channels = 3; break;  // RGB
    case 3: channels = 1; break;  // palette
    case 4: channels = 2; break;  // grey and alpha
    case 6: channels = 4; break;  // RGBA
    default: return 0;
  }
  if (!s.headerSeen || s.interlace != 0 || s.width == 0 || s.height == 0 || s.width > uint32_t(kMaxDimension) ||
      s.height > uint32_t(kMaxDimension) || s.bitDepth < 1 || s.bitDepth > 16)
    return 0;
  const uint64_t rowBytes = (uint64_t{s.width} * uint64_t(channels) * uint64_t(s.bitDepth) + 7) / 8;
  return uint64_t{s.height} * (rowBytes + 1);
}

// Reads the image data chunks that follow the one whose header is `first`,
// checking each one's CRC, into `deflated`; the header of the chunk after
// them goes to s.after. False when a chunk is damaged or cut short, or the
// data would pass `limit` bytes.
bool GatherImageData(PngStoredIdat& s, const uint8_t* first, uint64_t limit, std::vector<uint8_t>& deflated) {
  uint8_t header[8];
  std::memcpy(header, first, 8);
  // The rest of the file bounds the data: one allocation, no copies as it grows.
  const uint64_t size = SourceSize(*s.source), start = SourcePosition(*s.source);
  deflated.reserve(size_t(std::min(limit, size > start ? size - start : 0)));
  while (std::memcmp(header + 4, kIdat, 4) == 0) {
    const uint32_t length = BigEndian32(header);
    uint8_t crc[4];
    // A length past the end of the file is left to libpng, which finds the
    // file cut short without taking the memory the length claims.
    const uint64_t position = SourcePosition(*s.source);
    if (deflated.size() + length > limit || position > size || length > size - position) return false;
    const size_t at = deflated.size();
    deflated.resize(at + length);
    if (ReadSource(*s.source, deflated.data() + at, length) != length || ReadSource(*s.source, crc, 4) != 4)
      return false;
    const uint32_t computed = libdeflate_crc32(libdeflate_crc32(0, kIdat, 4), deflated.data() + at, length);
    if (computed != BigEndian32(crc) || ReadSource(*s.source, header, 8) != 8) return false;
  }
  s.after.assign(header, header + 8);
  return true;
}

// Inflates the image data at once; false when libdeflate finds the stream
// damaged or of another length than the header makes it (*tooMuch: longer).
bool Inflate(PngStoredIdat& s, const std::vector<uint8_t>& deflated, size_t bytes, bool* tooMuch) {
  std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[bytes]);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  size_t used = 0;
  bool ok = out && d;
  if (ok) {
    // The stream is whole and its chunks sound: libdeflate will most likely
    // write every byte, and need not stop at each new page as it does.
    PageFaulter ahead(out.get(), bytes);
    const libdeflate_result result =
        libdeflate_zlib_decompress_ex(d, deflated.data(), deflated.size(), out.get(), bytes, &used, nullptr);
    *tooMuch = result == LIBDEFLATE_INSUFFICIENT_SPACE;
    ok = result == LIBDEFLATE_SUCCESS && used >= 6;
  }
  if (d) libdeflate_free_decompressor(d);
  if (!ok) return false;
  std::memcpy(s.adler, deflated.data() + used - 4, 4);
  s.inflated = std::move(out);
  s.inflatedBytes = bytes;
  s.inflatedAt = 0;
  return true;
}

// Queues the next chunk of stored blocks (the zlib header in front of the
// first, the check value after the last), and after the last one the header
// of the chunk that followed the image data.
void QueueStoredChunk(PngStoredIdat& s) {
  const bool first = s.inflatedAt == 0;
  const size_t n = std::min(kStoredBlock, s.inflatedBytes - s.inflatedAt);
  const bool last = s.inflatedAt + n == s.inflatedBytes;
  s.queued.clear();
  s.queuedAt = 0;
  PutBigEndian32(uint32_t((first ? 2 : 0) + 5 + n + (last ? 4 : 0)), s.queued);
  s.queued.insert(s.queued.end(), kIdat, kIdat + 4);
  if (first) {
    const uint8_t zlibHeader[2] = {0x78, 0x01};  // deflate, 32 KiB window, check bits
    s.queued.insert(s.queued.end(), zlibHeader, zlibHeader + 2);
  }
  const uint8_t block[5] = {uint8_t(last ? 1 : 0), uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)};
  s.queued.insert(s.queued.end(), block, block + 5);
  s.queued.insert(s.queued.end(), s.inflated.get() + s.inflatedAt, s.inflated.get() + s.inflatedAt + n);
  if (last) s.queued.insert(s.queued.end(), s.adler, s.adler + 4);
  PutBigEndian32(libdeflate_crc32(0, s.queued.data() + 4, s.queued.size() - 4), s.queued);
  s.inflatedAt += n;
  if (last) {
    s.queued.insert(s.queued.end(), s.after.begin(), s.after.end());
    s.inflated.reset();
    s.copyRest = true;
  }
}

void StartStreaming(PngStoredIdat& s, uint32_t firstLength);

// The first image data chunk, whose header was just read from `start` on:
// inflated at once and queued as stored blocks; or, where that way is not
// open, inflated piece by piece; or else (a damaged stream) the source put
// back there for libpng to read the chunks as they are.
bool TakeImageData(PngStoredIdat& s, uint64_t start) {
  const uint64_t bytes = InflatedBytes(s);
  bool tooMuch = false;
  // The document takes about as much as the inflated data.
  if (s.seekable && bytes > 0 && bytes <= kMaxStoredBytes && 2 * bytes < s.memoryLimit) {
    std::vector<uint8_t> deflated;
    const uint8_t* header = s.queued.data() + s.queued.size() - 8;
    if (GatherImageData(s, header, s.memoryLimit - 2 * bytes, deflated) &&
        Inflate(s, deflated, size_t(bytes), &tooMuch)) {
      s.stored = true;
      QueueStoredChunk(s);
      return true;
    }
    if (!tooMuch) {
      // As the file has it: libpng reads the header again and the chunks after it.
      s.queued.resize(s.queued.size() - 8);
      s.copyRest = true;
      return SeekSource(*s.source, start);
    }
  }
  if (ImageDataBytes(s) == 0) {
    s.copyRest = true;
    return true;
  }
  // libpng gets image data chunks of the stored blocks in place of the file's.
  const uint32_t length = BigEndian32(s.queued.data() + s.queued.size() - 8);
  s.queued.resize(s.queued.size() - 8);
  if (tooMuch && !SeekSource(*s.source, start + 8)) return false;
  StartStreaming(s, length);
  return true;
}

// Reads the next chunk's header and what libpng needs of it; false at the
// end of the source (what was read is queued).
bool NextChunk(PngStoredIdat& s) {
  s.queued.clear();
  s.queuedAt = 0;
  if (!s.signatureDone) {
    s.signatureDone = true;
    return Queue(s, 8);
  }
  const uint64_t start = SourcePosition(*s.source);
  if (!Queue(s, 8)) return false;
  const uint8_t* header = s.queued.data();
  const uint32_t length = BigEndian32(header);
  if (std::memcmp(header + 4, "IHDR", 4) == 0 && length == 13 && !s.headerSeen) {
    if (!Queue(s, 13 + 4)) return false;
    const uint8_t* data = s.queued.data() + 8;
    s.width = BigEndian32(data);
    s.height = BigEndian32(data + 4);
    s.bitDepth = data[8];
    s.colourType = data[9];
    s.interlace = data[12];
    s.headerSeen = true;
    return true;
  }
  if (std::memcmp(header + 4, kIdat, 4) == 0) return TakeImageData(s, start);
  s.passThrough = uint64_t{length} + 4;
  return true;
}

// The next bytes of the file's image data, read on from chunk to chunk with
// each chunk's CRC checked; 0 once the image data chunks end (s.after then
// holds the header of the chunk that follows them).
size_t ReadImageData(PngStoredIdat& s, uint8_t* out, size_t most) {
  if (!s.after.empty()) return 0;
  while (s.chunkLeft == 0) {
    uint8_t tail[12];  // this chunk's CRC and the next chunk's header
    if (ReadSource(*s.source, tail, 12) != 12) {
      s.failure = "the file is truncated";
      return 0;
    }
    if (BigEndian32(tail) != s.chunkCrc) {
      s.failure = "damaged image data (a chunk's CRC is wrong)";
      return 0;
    }
    if (std::memcmp(tail + 8, kIdat, 4) != 0) {
      s.after.assign(tail + 4, tail + 12);
      return 0;
    }
    s.chunkLeft = BigEndian32(tail + 4);
    s.chunkCrc = uint32_t(crc32(0, kIdat, 4));
  }
  const size_t n = size_t(std::min<uint64_t>(most, s.chunkLeft));
  const size_t got = ReadSource(*s.source, out, n);
  s.chunkCrc = uint32_t(crc32(s.chunkCrc, out, uInt(got)));
  s.chunkLeft -= uint32_t(got);
  if (got < n) s.failure = "the file is truncated";
  return got;
}

// Once the image's rows are whole: whether the stream would give more, found
// by inflating on for a single byte (its own end and check value give none).
bool DataPastTheRows(PngStoredIdat& s) {
  PngInflater& f = *s.inflater;
  uint8_t extra = 0;
  bool more = false;
  for (;;) {
    if (f.z.avail_in == 0) {
      f.z.next_in = f.input.data();
      f.z.avail_in = uInt(ReadImageData(s, f.input.data(), f.input.size()));
      if (f.z.avail_in == 0) break;
    }
    f.z.next_out = &extra;
    f.z.avail_out = 1;
    const int result = inflate(&f.z, Z_NO_FLUSH);
    if (f.z.avail_out == 0 || (result != Z_OK && result != Z_BUF_ERROR)) {
      more = result != Z_STREAM_END || f.z.avail_out == 0;
      break;
    }
  }
  return more;
}

// Skips what is left of the image data, unread by any inflater, up to the
// chunk after it.
void SkipImageData(PngStoredIdat& s) {
  uint8_t piece[1 << 16];
  while (!s.failure && ReadImageData(s, piece, sizeof piece) > 0) {
  }
}

void StartStreaming(PngStoredIdat& s, uint32_t firstLength) {
  s.streaming = true;
  s.after.clear();  // a first attempt at once may have read ahead
  s.wanted = ImageDataBytes(s);
  s.chunkLeft = firstLength;
  s.chunkCrc = uint32_t(crc32(0, kIdat, 4));
  s.handedAdler = uint32_t(adler32(0, nullptr, 0));
  s.inflater = std::make_unique<PngInflater>();
  s.inflater->input.resize(1 << 16);
  s.inflater->live = inflateInit(&s.inflater->z) == Z_OK;
  if (!s.inflater->live) s.failure = "out of memory";
}

// Queues the next image data chunk of one stored block, inflated piece by
// piece; the last one, once the image's rows are whole or the stream ends,
// ends the stored stream with the check value of what was handed on, and is
// followed by the header of the chunk after the file's image data.
void QueueStreamedChunk(PngStoredIdat& s) {
  PngInflater& f = *s.inflater;
  std::vector<uint8_t> block(std::min<uint64_t>(kStoredBlock, s.wanted));
  size_t filled = 0;
  bool ended = false;
  while (filled < block.size() && !s.failure && !ended) {
    if (f.z.avail_in == 0) {
      f.z.next_in = f.input.data();
      f.z.avail_in = uInt(ReadImageData(s, f.input.data(), f.input.size()));
      if (f.z.avail_in == 0) break;
    }
    f.z.next_out = block.data() + filled;
    f.z.avail_out = uInt(block.size() - filled);
    const int result = inflate(&f.z, Z_NO_FLUSH);
    filled = block.size() - f.z.avail_out;
    ended = result == Z_STREAM_END;
    if (result != Z_OK && !ended && result != Z_BUF_ERROR) s.failure = "damaged image data";
  }
  if (s.failure) return;
  block.resize(filled);
  s.wanted -= filled;
  const bool last = s.wanted == 0 || ended || !s.after.empty();
  if (last) {
    // What the stream holds past the image's rows is never inflated.
    if (!ended && DataPastTheRows(s)) s.trailingIgnored = true;
    SkipImageData(s);
    if (s.failure) return;
  }
  s.queued.clear();
  s.queuedAt = 0;
  const bool first = !s.stored;
  PutBigEndian32(uint32_t((first ? 2 : 0) + 5 + filled + (last ? 4 : 0)), s.queued);
  s.queued.insert(s.queued.end(), kIdat, kIdat + 4);
  if (first) {
    const uint8_t zlibHeader[2] = {0x78, 0x01};  // deflate, 32 KiB window, check bits
    s.queued.insert(s.queued.end(), zlibHeader, zlibHeader + 2);
    s.stored = true;  // the zlib header went out: later chunks are continuations
  }
  const size_t n = filled;
  const uint8_t header[5] = {uint8_t(last ? 1 : 0), uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)};
  s.queued.insert(s.queued.end(), header, header + 5);
  s.queued.insert(s.queued.end(), block.begin(), block.end());
  s.handedAdler = libdeflate_adler32(s.handedAdler, block.data(), block.size());
  if (last) PutBigEndian32(s.handedAdler, s.queued);
  PutBigEndian32(libdeflate_crc32(0, s.queued.data() + 4, s.queued.size() - 4), s.queued);
  if (last) {
    s.queued.insert(s.queued.end(), s.after.begin(), s.after.end());
    s.inflater.reset();
    s.copyRest = true;
  }
}

}  // namespace

bool ReadPngStream(PngStoredIdat& s, uint8_t* out, size_t length) {
  if (!s.started) {
    s.started = true;
    // Only a source that can go back can give libpng its own bytes again.
    s.seekable = SeekSource(*s.source, SourcePosition(*s.source));
  }
  while (length > 0) {
    if (s.queuedAt < s.queued.size()) {
      const size_t n = std::min(length, s.queued.size() - s.queuedAt);
      std::memcpy(out, s.queued.data() + s.queuedAt, n);
      s.queuedAt += n;
      out += n;
      length -= n;
    } else if (s.ended) {
      return false;
    } else if (s.passThrough > 0) {
      const size_t n = size_t(std::min<uint64_t>(length, s.passThrough));
      const size_t got = ReadSource(*s.source, out, n);
      s.passThrough -= got;
      out += got;
      length -= got;
      if (got < n) return false;
    } else if (s.inflated) {
      QueueStoredChunk(s);
    } else if (s.inflater) {
      QueueStreamedChunk(s);
      if (s.failure) return false;
    } else if (s.copyRest) {
      const size_t got = ReadSource(*s.source, out, length);
      if (got < length) return false;
      length = 0;
    } else if (!NextChunk(s)) {
      s.ended = true;
    }
  }
  return true;
}

}  // namespace imageio
