// Locale text to Mac OS Roman through iconv ("MACINTOSH" is its name for the
// character set). Characters without a Mac OS Roman form are transliterated
// where iconv can, else written as '?'.
#include "src/text/mac_roman.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>

namespace platform_text {

std::string ToMacRoman(const std::string& text, locale_t locale) {
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  if (ascii) return text;  // ASCII is the same in every character set here

  const char* codeset = nl_langinfo_l(CODESET, locale);
  iconv_t cd = iconv_open("MACINTOSH//TRANSLIT", codeset && *codeset ? codeset : "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::string plain;
    for (unsigned char c : text) plain.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return plain;
  }
  std::string out;
  std::string in = text;
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (done != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // An unconvertible or broken sequence: one '?' for the byte, then resync.
    out.push_back('?');
    ++inPtr;
    --inLeft;
    while (inLeft > 0 && (static_cast<unsigned char>(*inPtr) & 0xC0) == 0x80) {
      ++inPtr;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace platform_text
