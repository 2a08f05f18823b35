// The upper half of Mac OS Roman (bytes 128..255) in Unicode; the lower half
// is ASCII. Byte 0xDB is the euro sign and 0xF0 the private-use code that
// the character set's own mapping gives it.
#include "host/core/mac_roman.h"

#include <cstdint>

namespace hostcore {

namespace {

// Converts text between Mac OS Roman and UTF-8 through one table, so both directions agree.
// Decoding takes the byte minus 128 as the index; encoding turns each UTF-8 character into a code
// point and searches the table for it. ASCII bypasses the table both ways. Encoding is strict: one
// malformed or unlisted character fails the whole text and leaves *roman as it was.
constexpr char16_t kUpperHalf[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Three bytes are enough because the table's entries are 16-bit values. Byte 0xDB, for example, is
// 0x20AC and becomes E2 82 AC.
void AppendUtf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    out->push_back(char(c));
  } else if (c < 0x800) {
    out->push_back(char(0xC0 | (c >> 6)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else {
    out->push_back(char(0xE0 | (c >> 12)));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  }
}

// Decodes one UTF-8 character at text[*at]; false for a malformed sequence.
bool NextCodePoint(const std::string& text, size_t* at, uint32_t* c) {
  const auto byte = [&](size_t i) { return uint8_t(text[i]); };
  const uint8_t b0 = byte(*at);
  // The leading one bits of the first byte give the length; 0 marks a byte that cannot start a
  // character, such as a continuation byte.
  int length = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
  // The whole length must fit in the text before a continuation byte is read.
  if (length == 0 || *at + size_t(length) > text.size()) return false;
  uint32_t value = length == 1 ? b0 : length == 2 ? (b0 & 0x1Fu) : length == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
  for (int i = 1; i < length; ++i) {
    const uint8_t b = byte(*at + size_t(i));
    if ((b & 0xC0) != 0x80) return false;
    // Each continuation byte adds six low bits: C3 A4 starts as 3 and becomes (3 << 6) | 0x24 =
    // 0xE4, which Utf8ToMacRoman finds at index 10 and writes as byte 0x8A.
    value = (value << 6) | (b & 0x3Fu);
  }
  *at += size_t(length);
  *c = value;
  return true;
}

}  // namespace

std::string MacRomanToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const uint8_t b = uint8_t(ch);
    AppendUtf8(&out, b < 0x80 ? b : kUpperHalf[b - 0x80]);
  }
  return out;
}

bool Utf8ToMacRoman(const std::string& text, std::string* roman) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    uint32_t c = 0;
    // This call moves at past the character, so the loop has no step of its own; on failure at
    // stays put and the loop must be left.
    if (!NextCodePoint(text, &at, &c)) return false;
    if (c < 0x80) {
      out.push_back(char(c));
      continue;
    }
    int found = -1;
    for (int i = 0; i < 128 && found < 0; ++i)
      if (kUpperHalf[i] == c) found = i;
    if (found < 0) return false;
    out.push_back(char(0x80 + found));
  }
  *roman = std::move(out);
  return true;
}

}  // namespace hostcore
