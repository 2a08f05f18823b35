// Mac OS Roman, the character set of the plug-in's texts, to and from UTF-8,
// for texts that leave the host in files people read and write.
#pragma once
#include <string>

namespace hostcore {

std::string MacRomanToUtf8(const std::string& text);
// False when the text is not UTF-8 or holds a character Mac OS Roman lacks.
bool Utf8ToMacRoman(const std::string& text, std::string* roman);

}  // namespace hostcore
