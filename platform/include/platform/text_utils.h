// Number-to-text conversion and the clock with its date and time texts.
//
// Dates follow the classic convention: seconds since 1904-01-01 00:00 in local
// time. The texts follow the user's regional settings (LC_ALL, LC_TIME, LANG,
// as strftime's %x and %X give them) and come back as Mac OS Roman counted
// strings; characters that Mac OS Roman lacks are transliterated or become '?'.
#pragma once
#include "platform/types.h"

enum DateForm { shortDate = 0, longDate = 1, abbrevDate = 2 };

// Decimal text of a number: optional '-', digits without leading zeros.
PLATFORM_API void NumToString(long theNum, Str255 theString);

// The current local time in seconds since 1904.
PLATFORM_API void GetDateTime(unsigned long* secs);
// The date of dateTime. Only the short form exists here; every form gives it.
PLATFORM_API void DateString(unsigned long dateTime, enum DateForm form, Str255 result, Handle intlHandle);
// The time of day of dateTime: the locale's form with seconds, or hours and
// minutes in 24-hour form without.
PLATFORM_API void TimeString(unsigned long dateTime, Boolean wantSeconds, Str255 result, Handle intlHandle);

// Our own, for tests: makes GetDateTime answer the given POSIX time (seconds
// since 1970 UTC) until it is called with a negative value.
PLATFORM_API void PlatformSetFixedClock(SInt64 posixSeconds);
