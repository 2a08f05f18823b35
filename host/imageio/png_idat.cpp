#include "host/imageio/png_idat.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/imageio/parallel_rows.h"

namespace imageio {
namespace {

// Raw rows of about this many bytes make one piece: enough for deflate to
// find its matches, small enough that every thread gets several and that
// progress and a cancel come often.
constexpr size_t kPieceBytes = 256 << 10;
constexpr size_t kWindow = 32768;  // deflate's window: the dictionary a piece inherits

enum : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c) {
  int p = int(a) + int(b) - int(c);
  int pa = std::abs(p - int(a)), pb = std::abs(p - int(b)), pc = std::abs(p - int(c));
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The cost of a filtered byte: its size as a signed value.
inline size_t Cost(uint8_t v) { return v < 128 ? v : 256u - v; }

// Row `row` filtered with `Type` against the row above (`prior`, zeros for
// the first row) into out; returns the sum of the filtered bytes as signed
// values, the heuristic by which a filter is chosen. One loop per filter, the
// first pixel apart, so that the compiler makes vector code of each.
template <uint8_t Type>
size_t FilterRowAs(const uint8_t* row, const uint8_t* prior, size_t n, size_t bpp, uint8_t* out) {
  size_t cost = 0;
  const size_t lead = std::min(bpp, n);
  for (size_t i = 0; i < lead; ++i) {  // no pixel to the left: a = c = 0
    const uint8_t b = prior[i];
    const uint8_t predicted = Type == kUp ? b : Type == kAverage ? uint8_t(b / 2) : Type == kPaeth ? b : 0;
    out[i] = uint8_t(row[i] - predicted);
    cost += Cost(out[i]);
  }
  for (size_t i = lead; i < n; ++i) {
    const uint8_t a = row[i - bpp], b = prior[i], c = prior[i - bpp];
    const uint8_t predicted = Type == kSub ? a : Type == kUp ? b : Type == kAverage ? uint8_t((a + b) / 2)
                              : Type == kPaeth ? Paeth(a, b, c) : 0;
    out[i] = uint8_t(row[i] - predicted);
    cost += Cost(out[i]);
  }
  return cost;
}

size_t FilterRow(uint8_t type, const uint8_t* row, const uint8_t* prior, size_t n, size_t bpp, uint8_t* out) {
  switch (type) {
    case kSub: return FilterRowAs<kSub>(row, prior, n, bpp, out);
    case kUp: return FilterRowAs<kUp>(row, prior, n, bpp, out);
    case kAverage: return FilterRowAs<kAverage>(row, prior, n, bpp, out);
    case kPaeth: return FilterRowAs<kPaeth>(row, prior, n, bpp, out);
    default: return FilterRowAs<kNone>(row, prior, n, bpp, out);
  }
}

// One filtered row: the filter byte and the row under the filter that costs
// least (sub and up at the fast levels, all five above them).
void FilterBest(const uint8_t* row, const uint8_t* prior, size_t n, size_t bpp, int level, uint8_t* out,
                uint8_t* scratch) {
  static const uint8_t kFast[] = {kSub, kUp}, kAll[] = {kNone, kSub, kUp, kAverage, kPaeth};
  const uint8_t* types = level <= 3 ? kFast : kAll;
  const size_t count = level <= 3 ? 2 : 5;
  size_t best = SIZE_MAX;
  for (size_t t = 0; t < count; ++t) {
    size_t cost = FilterRow(types[t], row, prior, n, bpp, scratch);
    if (cost < best) {
      best = cost;
      out[0] = types[t];
      std::memcpy(out + 1, scratch, n);
    }
  }
}

struct Piece {
  int first, rows;
  std::vector<uint8_t> deflated;
  uLong adler;
  size_t rawBytes;
  bool ok;
};

// Filters rows [first, end) into out (each row a filter byte and the row).
void FilterRows(const PngRows& r, int level, int first, int end, std::vector<uint8_t>& out) {
  const size_t n = r.rowBytes, bpp = size_t(r.bytesPerPixel);
  std::vector<uint8_t> row(n), prior(n, 0), scratch(n);
  out.resize(size_t(end - first) * (n + 1));
  if (first > 0) r.fillRow(first - 1, prior.data());
  for (int y = first; y < end; ++y) {
    r.fillRow(y, row.data());
    FilterBest(row.data(), prior.data(), n, bpp, level, out.data() + size_t(y - first) * (n + 1), scratch.data());
    std::swap(row, prior);
  }
}

// Deflates one piece: the raw deflate of its filtered rows, primed with the
// last 32 KiB of the filtered rows before it, ended by a sync flush (or by
// the stream's final block for the last piece).
void DeflatePiece(const PngRows& r, int level, Piece& piece, bool last) {
  const size_t n1 = r.rowBytes + 1;
  std::vector<uint8_t> filtered, before;
  FilterRows(r, level, piece.first, piece.first + piece.rows, filtered);
  const int windowRows = int((kWindow + n1 - 1) / n1);
  const int from = std::max(0, piece.first - windowRows);
  if (from < piece.first) FilterRows(r, level, from, piece.first, before);
  z_stream z{};
  piece.ok = deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_FILTERED) == Z_OK;
  if (!piece.ok) return;
  if (!before.empty()) {
    const size_t keep = std::min(before.size(), kWindow);
    piece.ok = deflateSetDictionary(&z, before.data() + before.size() - keep, uInt(keep)) == Z_OK;
  }
  piece.deflated.resize(deflateBound(&z, uLong(filtered.size())) + 16);
  z.next_in = filtered.data();
  z.avail_in = uInt(filtered.size());
  z.next_out = piece.deflated.data();
  z.avail_out = uInt(piece.deflated.size());
  const int status = piece.ok ? deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH) : Z_STREAM_ERROR;
  piece.ok = piece.ok && (last ? status == Z_STREAM_END : status == Z_OK && z.avail_in == 0 && z.avail_out > 0);
  piece.deflated.resize(piece.deflated.size() - z.avail_out);
  deflateEnd(&z);
  piece.adler = adler32(1L, filtered.data(), uInt(filtered.size()));
  piece.rawBytes = filtered.size();
}

void PutBigEndian32(uint32_t v, uint8_t* out) {
  out[0] = uint8_t(v >> 24);
  out[1] = uint8_t(v >> 16);
  out[2] = uint8_t(v >> 8);
  out[3] = uint8_t(v);
}

// One IDAT chunk around data.
bool WriteChunk(const uint8_t* data, size_t size, const std::function<bool(const uint8_t*, size_t)>& write) {
  uint8_t head[8];
  PutBigEndian32(uint32_t(size), head);
  std::memcpy(head + 4, "IDAT", 4);
  uLong crc = crc32(crc32(0L, head + 4, 4), data, uInt(size));
  uint8_t tail[4];
  PutBigEndian32(uint32_t(crc), tail);
  return write(head, 8) && (size == 0 || write(data, size)) && write(tail, 4);
}

}  // namespace

bool WritePngImageData(const PngRows& r, int level, int threads,
                       const std::function<bool(const uint8_t*, size_t)>& write,
                       const std::function<bool(int)>& progress) {
  const int rowsPerPiece = int(std::max<size_t>(1, kPieceBytes / (r.rowBytes + 1)));
  const int pieces = (r.height + rowsPerPiece - 1) / rowsPerPiece;
  // The zlib header: deflate with a 32 KiB window, the level's class, and
  // the check bits that make the pair a multiple of 31.
  const int levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  uint8_t header[2] = {0x78, uint8_t(levelClass << 6)};
  header[1] = uint8_t(header[1] + (31 - (header[0] * 256 + header[1]) % 31) % 31);
  if (!WriteChunk(header, 2, write)) return false;
  uLong adler = adler32(0L, nullptr, 0);
  // Pieces deflated on every thread as their rows arrive, written in order,
  // progress told after each.
  std::vector<Piece> work(static_cast<size_t>(pieces));
  const auto pieceEnd = [&](int i) { return std::min(r.height, (i + 1) * rowsPerPiece); };
  PipelineSteps steps;
  steps.ready = [&](int i) { return !r.awaitRows || r.awaitRows(pieceEnd(i)); };
  steps.work = [&](int i, int) {
    Piece& piece = work[size_t(i)];
    piece.first = i * rowsPerPiece;
    piece.rows = pieceEnd(i) - piece.first;
    DeflatePiece(r, level, piece, i == pieces - 1);
    return piece.ok;
  };
  steps.done = [&](int i) {
    Piece piece = std::move(work[size_t(i)]);
    if (!WriteChunk(piece.deflated.data(), piece.deflated.size(), write)) return false;
    adler = adler32_combine(adler, piece.adler, z_off_t(piece.rawBytes));
    return progress(pieceEnd(i));
  };
  const int window = r.rowsAhead > 0 ? std::max(1, std::min(2 * threads, r.rowsAhead / rowsPerPiece)) : 2 * threads;
  if (!RunPipeline(pieces, threads, window, steps)) return false;
  uint8_t check[4];
  PutBigEndian32(uint32_t(adler), check);
  return WriteChunk(check, 4, write);
}

}  // namespace imageio
