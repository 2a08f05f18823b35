/*
 * Checks the syntax of a number by hand before strtod sees it, because strtod alone would also
 * take hex, leading spaces and a plus sign. ParseNumberText handles the three special words first,
 * then asks IsDecimalNumberText, converts, and last refuses results that left the range of a
 * double.
 */
#include "host/core/number_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace hostcore {

namespace {

// Gives 0 when at lies at or past the end, so callers may ask about the place after a dot or sign
// unchecked.
size_t Digits(const std::string& text, size_t at) {
  size_t end = at;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return end - at;
}

}  // namespace

bool IsDecimalNumberText(const std::string& text) {
  size_t at = 0;
  if (at < text.size() && text[at] == '-') ++at;
  const size_t whole = Digits(text, at);
  // "0" and "0.5" pass, but "007" has three whole digits starting with 0 and fails.
  if (whole == 0 || (whole > 1 && text[at] == '0')) return false;
  at += whole;
  if (at < text.size() && text[at] == '.') {
    const size_t fraction = Digits(text, at + 1);
    if (fraction == 0) return false;
    at += 1 + fraction;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const size_t exponent = Digits(text, at);
    if (exponent == 0) return false;
    at += exponent;
  }
  return at == text.size();
}

bool ParseNumberText(const std::string& text, double* value, std::string* why) {
  if (text == "nan") *value = std::numeric_limits<double>::quiet_NaN();
  else if (text == "inf") *value = std::numeric_limits<double>::infinity();
  else if (text == "-inf") *value = -std::numeric_limits<double>::infinity();
  if (text == "nan" || text == "inf" || text == "-inf") return true;
  if (!IsDecimalNumberText(text)) {
    *why = "'" + text + "' is not a number (digits with an optional sign, fraction and exponent, or nan, inf, -inf)";
    return false;
  }
  // strtod sets errno on a range error but does not clear it otherwise, so an old ERANGE would
  // count against this text.
  errno = 0;
  const double d = std::strtod(text.c_str(), nullptr);
  // strtod gives ERANGE for underflow to a subnormal too; only a result of
  // zero or infinity for a text that is neither has lost the number.
  const bool lost = errno == ERANGE && (d == 0 || std::isinf(d));
  if (lost) {
    *why = text + " is " + (d == 0 ? "too close to zero" : "too large") + " for a number";
    return false;
  }
  *value = d;
  return true;
}

}  // namespace hostcore
