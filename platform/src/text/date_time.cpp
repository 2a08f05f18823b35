// The clock and its date and time texts in the user's regional form.
#include "platform/text_utils.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <time.h>

#include <atomic>
#include <cstring>
#include <string>

namespace {

// Seconds from 1904-01-01 to 1970-01-01.
constexpr long long kSeconds1904To1970 = 2082844800LL;

std::atomic<long long> gFixedClock{-1};

// text, in the character set of locale, as Mac OS Roman. The conversion goes
// through iconv ("MACINTOSH" is its name for the character set), the only
// converter that knows every locale's character set; what Mac OS Roman lacks
// is transliterated where iconv can, else written as '?'.
std::string LocaleToMacRoman(const std::string& text, locale_t locale) {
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

// The broken-down local time of a 1904-based local time value.
struct tm BrokenDown(unsigned long dateTime) {
  time_t posix = static_cast<time_t>(static_cast<long long>(dateTime) - kSeconds1904To1970);
  struct tm fields;
  std::memset(&fields, 0, sizeof fields);
  gmtime_r(&posix, &fields);  // already local: no zone to apply
  return fields;
}

// strftime in the user's LC_TIME settings, read from the environment at each
// call (the process's own locale stays as it is), as a Mac OS Roman counted string.
void FormatInUserLocale(const char* format, unsigned long dateTime, Str255 result) {
  result[0] = 0;
  struct tm fields = BrokenDown(dateTime);
  locale_t user = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) user = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return;
  char text[512];
  size_t length = strftime_l(text, sizeof text, format, &fields, user);
  std::string roman = LocaleToMacRoman(std::string(text, length), user);
  freelocale(user);
  if (roman.size() > 255) roman.resize(255);
  result[0] = static_cast<unsigned char>(roman.size());
  std::memcpy(result + 1, roman.data(), roman.size());
}

}  // namespace

void GetDateTime(unsigned long* secs) {
  if (!secs) return;
  long long fixed = gFixedClock.load();
  time_t now = fixed >= 0 ? static_cast<time_t>(fixed) : time(nullptr);
  struct tm local;
  std::memset(&local, 0, sizeof local);
  localtime_r(&now, &local);
  *secs = static_cast<unsigned long>(static_cast<long long>(now) + local.tm_gmtoff + kSeconds1904To1970);
}

void DateString(unsigned long dateTime, enum DateForm, Str255 result, Handle) {
  FormatInUserLocale("%x", dateTime, result);
}

void TimeString(unsigned long dateTime, Boolean wantSeconds, Str255 result, Handle) {
  FormatInUserLocale(wantSeconds ? "%X" : "%H:%M", dateTime, result);
}

void PlatformSetFixedClock(SInt64 posixSeconds) { gFixedClock.store(posixSeconds); }
