// The few exiv2 calls that its 0.27 (Debian 12) and 0.28 (Debian 13)
// releases spell differently, spelled once here.
#pragma once
#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <vector>

namespace imageio {

inline std::vector<uint8_t> BytesOf(const Exiv2::DataBuf& buffer) {
#if EXIV2_TEST_VERSION(0, 28, 0)
  if (buffer.size() == 0) return {};
  return std::vector<uint8_t>(buffer.c_data(), buffer.c_data() + buffer.size());
#else
  if (buffer.size_ <= 0) return {};
  return std::vector<uint8_t>(buffer.pData_, buffer.pData_ + buffer.size_);
#endif
}

// The n-th component of a datum as an integer.
inline int64_t IntegerOf(const Exiv2::Exifdatum& datum, size_t n = 0) {
#if EXIV2_TEST_VERSION(0, 28, 0)
  return datum.toInt64(n);
#else
  return datum.toLong(static_cast<long>(n));
#endif
}

}  // namespace imageio
