#include "host/imageio/jpeg_strips.h"

#include <algorithm>

namespace imageio {
namespace {

// A strip holds about this many pixels: enough that a compressor's setup
// is lost in its work, few enough that every thread gets strips.
constexpr int64_t kStripPixels = int64_t{1} << 17;
// A restart interval is a 16-bit count of MCUs.
constexpr int64_t kMostMcus = 65535;

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8, kEndOfImage = 0xD9, kStartOfScan = 0xDA;

// Frame headers of the Huffman-coded processes (not DHT, JPG or DAC).
bool IsFrameHeader(uint8_t code) {
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

}  // namespace

JpegStrips PlanJpegStrips(int width, int height, int mcuWidth, int mcuHeight) {
  const int64_t mcusPerRow = (int64_t(width) + mcuWidth - 1) / mcuWidth;
  const int64_t mcuRows = (int64_t(height) + mcuHeight - 1) / mcuHeight;
  const int64_t pixelsPerMcuRow = int64_t(width) * mcuHeight;
  int64_t perStrip = std::max<int64_t>(1, (kStripPixels + pixelsPerMcuRow - 1) / pixelsPerMcuRow);
  perStrip = std::min(perStrip, std::max<int64_t>(1, kMostMcus / std::max<int64_t>(1, mcusPerRow)));
  if (mcusPerRow > kMostMcus || perStrip >= mcuRows) return {height, 1, 0};
  const int64_t strips = (mcuRows + perStrip - 1) / perStrip;
  return {int(perStrip * mcuHeight), int(strips), unsigned(perStrip * mcusPerRow)};
}

bool FindJpegScan(const uint8_t* file, size_t size, size_t& heightAt, size_t& dataBegin, size_t& dataEnd) {
  if (size < 4 || file[0] != kMarker || file[1] != kStartOfImage) return false;
  if (file[size - 2] != kMarker || file[size - 1] != kEndOfImage) return false;
  bool frame = false;
  for (size_t at = 2; at + 4 <= size;) {
    if (file[at] != kMarker) return false;
    const uint8_t code = file[at + 1];
    const size_t length = size_t(file[at + 2]) << 8 | file[at + 3];
    if (length < 2 || at + 2 + length > size) return false;
    if (IsFrameHeader(code)) {
      if (length < 7) return false;
      heightAt = at + 5;
      frame = true;
    }
    if (code == kStartOfScan) {
      dataBegin = at + 2 + length;
      dataEnd = size - 2;
      return frame;
    }
    at += 2 + length;
  }
  return false;
}

}  // namespace imageio
