// Mac OS Roman (the model's text) to UTF-8 (the screen's) and back, through
// iconv, whose name for the character set is "MACINTOSH". Characters that
// Mac OS Roman lacks become '?'.
#include <errno.h>
#include <iconv.h>

#include "src/ui/ui_model.h"

namespace ui {
namespace {

bool IsAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

std::string Convert(const std::string& in, const char* to, const char* from, bool skipBadUtf8) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::string plain;
    for (unsigned char c : in) plain.push_back(c < 0x80 ? char(c) : '?');
    return plain;
  }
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
    while (skipBadUtf8 && inLeft > 0 && (static_cast<unsigned char>(*inPtr) & 0xC0) == 0x80) {
      ++inPtr;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string MacRomanToUtf8(const std::string& roman) {
  return IsAscii(roman) ? roman : Convert(roman, "UTF-8", "MACINTOSH", false);
}

std::string Utf8ToMacRoman(const std::string& utf8) {
  return IsAscii(utf8) ? utf8 : Convert(utf8, "MACINTOSH", "UTF-8", true);
}

}  // namespace ui
