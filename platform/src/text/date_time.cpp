// The clock and its date and time texts in the user's regional form.
#include "platform/text_utils.h"
#include "src/text/mac_roman.h"

#include <locale.h>
#include <time.h>

#include <atomic>
#include <cstring>
#include <string>

namespace {

// Seconds from 1904-01-01 to 1970-01-01.
constexpr long long kSeconds1904To1970 = 2082844800LL;

std::atomic<long long> gFixedClock{-1};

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
  std::string roman = platform_text::ToMacRoman(std::string(text, length), user);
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
