// The one grammar of numbers that people write for filter values, in
// --param texts and script files alike: JSON's decimal numbers (an optional
// minus, digits, an optional fraction and exponent; no hex, no leading plus
// or dot), and the words nan, inf and -inf. A number beyond what a double
// holds, too large or too small (1e400, 1e-400), is refused, not rounded to
// infinity or zero.
#pragma once
#include <string>

namespace hostcore {

// *value from text; false with *why ("'0x10' is not a number", ...).
bool ParseNumberText(const std::string& text, double* value, std::string* why);

// Whether text is a JSON decimal number (the syntax alone).
bool IsDecimalNumberText(const std::string& text);

}  // namespace hostcore
