// A baseline JPEG made on several threads: its rows cut into strips of whole
// MCU rows, each strip compressed on its own with the file's settings and a
// restart interval of one strip, and the strips' scan data joined with
// restart markers. The file is byte for byte the one a single compressor
// with that restart interval writes. How the rows are cut depends on the
// image's shape alone, so the file does not depend on the threads used.
#pragma once
#include <cstddef>
#include <cstdint>

namespace imageio {

struct JpegStrips {
  int rows;           // of every strip but the last
  int count;          // 1: the image is compressed whole, without restarts
  unsigned interval;  // MCUs per strip, the file's restart interval
};

// The strips of an image whose MCUs measure mcuWidth x mcuHeight pixels.
JpegStrips PlanJpegStrips(int width, int height, int mcuWidth, int mcuHeight);

// In a whole JPEG file as a compressor wrote it: the offsets of its frame
// header's height field and of its scan data (after the scan header, up to
// the end marker). False when the file is not laid out that way.
bool FindJpegScan(const uint8_t* file, size_t size, size_t& heightAt, size_t& dataBegin, size_t& dataEnd);

}  // namespace imageio
