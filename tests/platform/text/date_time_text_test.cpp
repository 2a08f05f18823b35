// The clock's date and time texts in the user's regional settings, as Mac OS
// Roman counted strings.
#include "platform/text_utils.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdlib>
#include <string>

#include "tests/whole_files.h"

// glibc 2.36's newlocale loses its copy of LOCPATH on every call; only these
// tests set LOCPATH (to reach locales of their own).
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace {

constexpr SInt64 kFixedTime = 1700000000;  // 2023-11-14 22:13:20 UTC

std::string Text(const Str255 text) { return std::string(reinterpret_cast<const char*>(text + 1), text[0]); }

// Date and time-with-seconds texts of the fixed clock under the given
// environment settings.
std::string DateAndTime(const char* localeName, const char* zone) {
  setenv("LC_ALL", localeName, 1);
  setenv("TZ", zone, 1);
  tzset();
  PlatformSetFixedClock(kFixedTime);
  unsigned long now = 0;
  GetDateTime(&now);
  Str255 date;
  Str255 time;
  DateString(now, shortDate, date, nullptr);
  TimeString(now, true, time, nullptr);
  PlatformSetFixedClock(-1);
  return Text(date) + " " + Text(time);
}

class DateTimeText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { locales_ = new dogtest::TempFolder(); }
  static void TearDownTestSuite() {
    delete locales_;
    locales_ = nullptr;
  }
  void SetUp() override { setenv("LOCPATH", locales_->path().c_str(), 1); }
  void TearDown() override {
    unsetenv("LOCPATH");
    unsetenv("LC_ALL");
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  // A locale of another region ("de_DE"), compiled into a folder of the
  // test's own when first wanted from the system's locale sources: "" when
  // it is there, otherwise why not. localedef leaves an empty folder behind
  // when it fails, so only a compiled LC_TIME counts.
  std::string Make(const std::string& region) {
    const std::string folder = *locales_ / (region + ".UTF-8");
    if (Exists(folder + "/LC_TIME")) return "";
    for (const std::string& source : {"/usr/share/i18n/locales/" + region, std::string(kCharmap)})
      if (!Exists(source)) return "no " + source + ": install Debian's locales package (scripts/packages.txt)";
    const std::string log = folder + ".log";
    const std::string command = "localedef -i " + region + " -f UTF-8 '" + folder + "' >'" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    if (Exists(folder + "/LC_TIME")) return "";
    return "localedef could not make " + region + " (status " + std::to_string(status) + "): " + ReadWholeFile(log);
  }

  static constexpr const char* kCharmap = "/usr/share/i18n/charmaps/UTF-8.gz";
  static dogtest::TempFolder* locales_;
};
dogtest::TempFolder* DateTimeText::locales_ = nullptr;

TEST_F(DateTimeText, FollowsTheUsersLocale) {
  EXPECT_EQ(DateAndTime("C", "UTC0"), "11/14/23 22:13:20");
  EXPECT_EQ(DateAndTime("C.UTF-8", "UTC0"), "11/14/23 22:13:20");
  ASSERT_EQ(Make("de_DE"), "");
  EXPECT_EQ(DateAndTime("de_DE.UTF-8", "UTC0"), "14.11.2023 22:13:20");
}

// Characters that Mac OS Roman lacks become '?'.
TEST_F(DateTimeText, TextIsMacRoman) {
  ASSERT_EQ(Make("ja_JP"), "");
  EXPECT_EQ(DateAndTime("ja_JP.UTF-8", "UTC0"), "2023?11?14? 22?13?20?");
}

TEST_F(DateTimeText, ClockIsLocalTime) {
  EXPECT_EQ(DateAndTime("C", "CET-1"), "11/14/23 23:13:20");
  EXPECT_EQ(DateAndTime("C", "EST5"), "11/14/23 17:13:20");
}

TEST_F(DateTimeText, ClockCountsSecondsSince1904) {
  setenv("TZ", "UTC0", 1);
  tzset();
  unsigned long now = 0;
  GetDateTime(&now);
  long long expected = static_cast<long long>(time(nullptr)) + 2082844800LL;
  EXPECT_NEAR(static_cast<double>(now), static_cast<double>(expected), 5.0);
  Str255 shortTime;
  TimeString(2082844800UL + 3600 * 9 + 60 * 5 + 7, false, shortTime, nullptr);
  EXPECT_EQ(Text(shortTime), "09:05");
}

}  // namespace
