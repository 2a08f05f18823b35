// Mac OS Roman to and from UTF-8 by the character set's own table.
#include "platform/mac_roman.h"

namespace {

// The upper half of Mac OS Roman (bytes 128..255) in Unicode; the lower half
// is ASCII. Byte 0xDB is the euro sign and 0xF0 the private-use code that
// the character set's own mapping gives it.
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

// Code points that the C library's mapping gives to a byte instead of the
// table's, taken on the way in so that its texts convert as it converts them.
constexpr struct {
  char16_t codePoint;
  UInt8 byte;
} kAlsoTaken[] = {{0x0394, 0xC6}, {0xE01E, 0xF0}};

char* AppendUtf8(char* out, UInt32 c) {
  if (c < 0x80) {
    *out++ = char(c);
  } else if (c < 0x800) {
    *out++ = char(0xC0 | (c >> 6));
    *out++ = char(0x80 | (c & 0x3F));
  } else {
    *out++ = char(0xE0 | (c >> 12));
    *out++ = char(0x80 | ((c >> 6) & 0x3F));
    *out++ = char(0x80 | (c & 0x3F));
  }
  return out;
}

bool IsContinuation(UInt8 b) { return (b & 0xC0) == 0x80; }

// Decodes the well-formed UTF-8 character at text[*at] (no overlong forms,
// no surrogates, nothing above U+10FFFF) and moves past it; false, not
// moving, for anything else.
bool NextCodePoint(const UInt8* text, size_t length, size_t* at, UInt32* c) {
  const UInt8 b0 = text[*at];
  const size_t count = b0 < 0x80 ? 1 : b0 < 0xC2 ? 0 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : b0 < 0xF5 ? 4 : 0;
  if (count == 0 || length - *at < count) return false;
  UInt32 value = count == 1 ? b0 : count == 2 ? (b0 & 0x1Fu) : count == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
  for (size_t i = 1; i < count; ++i) {
    if (!IsContinuation(text[*at + i])) return false;
    value = (value << 6) | (text[*at + i] & 0x3Fu);
  }
  constexpr UInt32 kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kLeast[count] || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) return false;
  *at += count;
  *c = value;
  return true;
}

// The invisible tag characters (U+E0000..U+E007F) are left out, as the C
// library leaves them out, rather than shown as marks.
bool IsTag(UInt32 c) { return c >= 0xE0000 && c <= 0xE007F; }

// The Mac OS Roman byte of a code point; false when the character set lacks it.
bool RomanByte(UInt32 c, UInt8* byte) {
  if (c < 0x80) {
    *byte = UInt8(c);
    return true;
  }
  for (int i = 0; i < 128; ++i)
    if (kUpperHalf[i] == c) {
      *byte = UInt8(0x80 + i);
      return true;
    }
  for (const auto& also : kAlsoTaken)
    if (also.codePoint == c) {
      *byte = also.byte;
      return true;
    }
  return false;
}

}  // namespace

size_t PlatformMacRomanToUtf8(const char* roman, size_t length, char* utf8) {
  char* out = utf8;
  for (size_t i = 0; i < length; ++i) {
    const UInt8 b = UInt8(roman[i]);
    out = AppendUtf8(out, b < 0x80 ? b : kUpperHalf[b - 0x80]);
  }
  return size_t(out - utf8);
}

size_t PlatformUtf8ToMacRoman(const char* utf8, size_t length, char* roman, Boolean* exact) {
  const UInt8* text = reinterpret_cast<const UInt8*>(utf8);
  size_t written = 0;
  bool allKnown = true;
  for (size_t at = 0; at < length;) {
    UInt32 c = 0;
    UInt8 byte = 0;
    const bool wellFormed = NextCodePoint(text, length, &at, &c);
    if (wellFormed && RomanByte(c, &byte)) {
      roman[written++] = char(byte);
      continue;
    }
    allKnown = false;
    if (wellFormed && IsTag(c)) continue;
    if (!wellFormed) ++at;
    while (at < length && IsContinuation(text[at])) ++at;
    roman[written++] = '?';
  }
  if (exact) *exact = allKnown;
  return written;
}
