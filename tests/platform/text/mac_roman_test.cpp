// Mac OS Roman and UTF-8: every byte both ways, and every character and
// malformed sequence on the way in against the C library's converter, which
// the screen and the keyboard used before.
#include "platform/mac_roman.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <string>

namespace {

using platform_text::MacRomanToUtf8;
using platform_text::Utf8ToMacRoman;
using platform_text::Utf8ToMacRomanLossy;

// The C library's conversion, '?' for each byte it refuses and for the
// continuation bytes that follow it.
std::string SystemConvert(const std::string& in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, iconv_t(-1));
  std::string source = in, out;
  char* inPtr = source.data();
  size_t inLeft = source.size();
  while (inLeft > 0) {
    char buffer[512];
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer, size_t(outPtr - buffer));
    if (done != size_t(-1)) break;
    if (errno == E2BIG) continue;
    out.push_back('?');
    ++inPtr;
    --inLeft;
    while (inLeft > 0 && (static_cast<unsigned char>(*inPtr) & 0xC0) == 0x80) ++inPtr, --inLeft;
  }
  iconv_close(cd);
  return out;
}

std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) return std::string(1, char(c));
  if (c < 0x800) return s + char(0xC0 | (c >> 6)) + char(0x80 | (c & 0x3F));
  if (c < 0x10000) return s + char(0xE0 | (c >> 12)) + char(0x80 | ((c >> 6) & 0x3F)) + char(0x80 | (c & 0x3F));
  return s + char(0xF0 | (c >> 18)) + char(0x80 | ((c >> 12) & 0x3F)) + char(0x80 | ((c >> 6) & 0x3F)) +
         char(0x80 | (c & 0x3F));
}

TEST(MacRoman, EveryByteRoundTripsAndMatchesTheSystemConverter) {
  for (int b = 0; b < 256; ++b) {
    const std::string roman(1, char(b));
    const std::string utf8 = MacRomanToUtf8(roman);
    std::string back;
    ASSERT_TRUE(Utf8ToMacRoman(utf8, &back)) << b;
    EXPECT_EQ(back, roman) << b;
    // Two bytes differ between the character set's own mapping and the C
    // library's: the logo (a private-use code) and the increment sign, which
    // the C library gives as the Greek capital delta.
    if (b == 0xF0 || b == 0xC6) continue;
    EXPECT_EQ(utf8, SystemConvert(roman, "UTF-8", "MACINTOSH")) << "byte " << b;
  }
}

TEST(MacRoman, EveryCharacterComesInAsTheSystemConverterTakesIt) {
  // Each character followed by 'a', so that a refusal stays one mark: every
  // character of the first plane and of the tags' block, and every 97th of
  // the other planes (the C library maps none of them).
  std::string text;
  for (char32_t c = 1; c < 0x110000; c += c < 0x10000 || (c >= 0xE0000 && c < 0xE0100) ? 1 : 97)
    if ((c < 0xD800 || c >= 0xE000) && c != 0x2206 && c != 0xF8FF) text += Utf8(c) + "a";
  const std::string ours = Utf8ToMacRomanLossy(text), system = SystemConvert(text, "MACINTOSH", "UTF-8");
  ASSERT_EQ(ours.size(), system.size());
  EXPECT_TRUE(ours == system) << "first difference at byte "
                              << std::mismatch(ours.begin(), ours.end(), system.begin()).first - ours.begin();
  // The character set's own codes of the increment sign and the logo are
  // taken as well.
  EXPECT_EQ(Utf8ToMacRomanLossy("\xE2\x88\x86\xEF\xA3\xBF"), "\xC6\xF0");
}

TEST(MacRoman, MalformedSequencesBecomeOneMarkEach) {
  const char* cases[] = {
      "\xC3",              // cut at the end
      "a\xC3z",            // cut before an ASCII byte
      "\x80\x80\x80x",     // continuation bytes alone
      "\xC0\x80",          // overlong NUL
      "\xE0\x80\xAF",      // overlong slash
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xF8\x88\x80\x80\x80",
      "\xFF\xFE",
      "\xE4\xB8\xAD\x80",  // a character Mac OS Roman lacks, then a stray continuation
      "\xC3\xA9\x80\xC3\xA9",
      "a\xF3\xA0\x80\x81" "b",  // a tag character, left out
  };
  for (const char* text : cases) {
    EXPECT_EQ(Utf8ToMacRomanLossy(text), SystemConvert(text, "MACINTOSH", "UTF-8")) << text;
    std::string roman = "kept";
    EXPECT_FALSE(Utf8ToMacRoman(text, &roman)) << text;
    EXPECT_EQ(roman, "kept");
  }
  std::string roman;
  EXPECT_FALSE(Utf8ToMacRoman("\xE4\xB8\xAD", &roman));  // a character Mac OS Roman lacks
  ASSERT_TRUE(Utf8ToMacRoman("caf\xC3\xA9 \xE2\x82\xAC", &roman));
  EXPECT_EQ(roman, "caf\x8E \xDB");
}

}  // namespace
