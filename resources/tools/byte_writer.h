// Appends numbers and counted strings in this machine's byte order.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace rescomp {

struct ByteWriter {
  std::vector<unsigned char>& out;

  void U8(unsigned v) { out.push_back(static_cast<unsigned char>(v)); }
  void U16(unsigned v) {
    uint16_t x = static_cast<uint16_t>(v);
    Raw(&x, 2);
  }
  void U32(uint32_t v) { Raw(&v, 4); }
  void F64(double v) { Raw(&v, 8); }
  void Raw(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    out.insert(out.end(), b, b + n);
  }
  // A length byte and the text (at most 255 bytes; the caller checks).
  void PString(const std::string& s) {
    U8(unsigned(s.size()));
    Raw(s.data(), s.size());
  }
  void PadEven() {
    if (out.size() % 2) U8(0);
  }
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "resource numbers are written little-endian");

}  // namespace rescomp
