// Conversion of text in the user's character set to Mac OS Roman.
#pragma once
#include <locale.h>

#include <string>

namespace platform_text {

// text is in the character set of locale; the result is Mac OS Roman.
std::string ToMacRoman(const std::string& text, locale_t locale);

}  // namespace platform_text
