// Conversions between file samples and the host's sample scales.
#pragma once
#include <cstdint>
#include <cstring>

namespace imageio {

constexpr uint32_t kHostTop16 = 32768;

// A 16-bit file sample (0..65535) on the host's 0..32768 scale. Exact integer
// arithmetic: every host value comes back to itself through HostToFile16.
constexpr uint16_t FileToHost16(uint32_t s) {
  return static_cast<uint16_t>((s * 32768u + 32767u) / 65535u);
}

// A host 16-bit sample back to the file's 0..65535 scale (values above the
// host's top are taken as the top).
constexpr uint16_t HostToFile16(uint32_t h) {
  if (h > kHostTop16) h = kHostTop16;
  return static_cast<uint16_t>((h * 65535u + 16384u) / 32768u);
}

// The file value to write for host sample h whose file value was original:
// the original while the host value is still the one it was read as.
constexpr uint16_t FileValue16(uint16_t h, uint16_t original) {
  return FileToHost16(original) == h ? original : HostToFile16(h);
}

// A float file sample on the host's 0..1 scale (NaN becomes 0).
inline float FileToHost32(float v) {
  if (!(v > 0.0f)) return 0.0f;  // also NaN
  return v < 1.0f ? v : 1.0f;
}

inline float FileValue32(float h, float original) {
  float in = FileToHost32(original);
  return std::memcmp(&in, &h, sizeof h) == 0 ? original : h;
}

}  // namespace imageio
