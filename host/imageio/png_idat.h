// The image data of a PNG file (its IDAT chunks) made on several threads:
// rows filtered and deflated in pieces, each piece ending on a byte boundary
// (a sync flush) with the window of the piece before it as its dictionary,
// and their checksums combined, so that the pieces join into the one zlib
// stream that every PNG reader expects.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

namespace imageio {

struct PngRows {
  int width, height;
  int bytesPerPixel;  // of the file's pixels, at least 1
  size_t rowBytes;
  // Writes row y in the file's layout (16-bit samples big-endian) to out.
  std::function<void(int y, uint8_t* out)> fillRow;
  // Asked before rows [0, rows) are filled; false stops the write.
  std::function<bool(int rows)> awaitRows;
  // How many rows past those told written a piece may need (0: no bound).
  int rowsAhead = 0;
};

// Writes the IDAT chunks of a non-interlaced image, deflated at zlib level
// `level` (0 to 9), through write(data, size), telling progress(rows written)
// after each batch; false when a write fails, memory runs out or progress
// answers false.
bool WritePngImageData(const PngRows& rows, int level, int threads,
                       const std::function<bool(const uint8_t*, size_t)>& write,
                       const std::function<bool(int)>& progress);

}  // namespace imageio
