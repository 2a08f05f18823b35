// Our own: Mac OS Roman, the character set of the plug-in's texts, to and
// from UTF-8, for texts that meet the screen, the keyboard and files people
// read and write. The mapping is the character set's own; on the way in it
// also takes the two characters the C library gives instead (the Greek
// capital delta for the increment sign, U+E01E for the logo).
#pragma once
#include "platform/types.h"

// Writes the UTF-8 form of length Mac OS Roman bytes to utf8, which holds
// 3 × length bytes, and returns its length.
PLATFORM_API size_t PlatformMacRomanToUtf8(const char* roman, size_t length, char* utf8);
// Writes the Mac OS Roman form of length UTF-8 bytes to roman, which holds
// length bytes, and returns its length. A character that Mac OS Roman lacks
// becomes '?', and so does a malformed sequence (its first byte and the
// continuation bytes after it); the invisible tag characters U+E0000..U+E007F
// are left out. *exact (when given) is false when any of these occurred.
PLATFORM_API size_t PlatformUtf8ToMacRoman(const char* utf8, size_t length, char* roman, Boolean* exact);

#ifdef __cplusplus
#include <string>

namespace platform_text {

inline std::string MacRomanToUtf8(const std::string& roman) {
  std::string utf8(3 * roman.size(), '\0');
  utf8.resize(PlatformMacRomanToUtf8(roman.data(), roman.size(), utf8.data()));
  return utf8;
}

// '?' for every character that Mac OS Roman lacks.
inline std::string Utf8ToMacRomanLossy(const std::string& utf8) {
  std::string roman(utf8.size(), '\0');
  roman.resize(PlatformUtf8ToMacRoman(utf8.data(), utf8.size(), roman.data(), nullptr));
  return roman;
}

// False, and *roman untouched, when the text is not UTF-8 or holds a
// character that Mac OS Roman lacks.
inline bool Utf8ToMacRoman(const std::string& utf8, std::string* roman) {
  std::string out(utf8.size(), '\0');
  Boolean exact = true;
  out.resize(PlatformUtf8ToMacRoman(utf8.data(), utf8.size(), out.data(), &exact));
  if (!exact) return false;
  *roman = std::move(out);
  return true;
}

}  // namespace platform_text
#endif
