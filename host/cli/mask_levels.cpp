/*
 * Turns a decoded mask image into one selection byte per pixel by bringing each sample to the
 * 16-bit scale, weighting colours, applying alpha and rounding to 8 bits.
 */
#include "host/cli/mask_levels.h"

namespace filterhost {

namespace {

// Sample i on 0..65535 (16-bit host samples go back to their file values).
uint32_t Sample16(const imageio::Document& d, size_t i) {
  // 257 maps 255 exactly to 65535.
  if (d.depth == 8) return d.samples8[i] * 257u;
  if (d.fileValues16.size() == d.samples16.size()) return d.fileValues16[i];
  // Host samples run to 32768: that gives 65535, and 16384 gives 32768.
  return (uint32_t{d.samples16[i]} * 65535u + 16384u) / 32768u;
}

}  // namespace

bool MaskLevels(const imageio::Document& mask, std::vector<uint8_t>* levels, std::string* why) {
  const bool colours = mask.mode == imageio::Mode::grey || mask.mode == imageio::Mode::rgb;
  if (!colours || (mask.depth != 8 && mask.depth != 16) || mask.extraPlanes > 1) {
    *why = "a mask must be an 8- or 16-bit grey or RGB image (with or without alpha), not " +
           std::to_string(mask.depth) + "-bit " + imageio::ModeName(mask.mode) +
           (mask.extraPlanes > 1 ? " with " + std::to_string(mask.extraPlanes) + " extra planes" : "");
    return false;
  }
  const size_t pixels = static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height);
  // The general path would give the same bytes, as 257 s rounds back to s; this only saves the
  // work.
  if (mask.mode == imageio::Mode::grey && mask.depth == 8 && mask.extraPlanes == 0) {
    *levels = mask.samples8;
    return true;
  }
  const size_t planes = static_cast<size_t>(mask.planes());
  levels->resize(pixels);
  for (size_t p = 0; p < pixels; ++p) {
    const size_t at = p * planes;
    uint64_t y = Sample16(mask, at);
    // The weights add up to 10000, so white stays 65535. Pure 8-bit red gives 13933, and in the
    // end the byte 54.
    if (mask.mode == imageio::Mode::rgb)
      y = (2126u * y + 7152u * uint64_t{Sample16(mask, at + 1)} + 722u * uint64_t{Sample16(mask, at + 2)} + 5000u) /
          10000u;
    if (mask.extraPlanes == 1) y = (y * Sample16(mask, at + static_cast<size_t>(mask.colourPlanes)) + 32767u) / 65535u;
    (*levels)[p] = static_cast<uint8_t>((y * 255u + 32767u) / 65535u);
  }
  return true;
}

}  // namespace filterhost
