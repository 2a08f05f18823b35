// The decimal text of the numeric controls: any item text is read as a
// number (never NaN), and that number written back as at most 14 characters of digits,
// sign, point and exponent. The first byte chooses the decimal places.
#include "dialog/decimal_text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const SInt32 decimals = SInt32(int8_t(data[0])) % 12;
  Str255 text;
  const size_t length = size - 1 > 255 ? 255 : size - 1;
  text[0] = UInt8(length);
  std::memcpy(text + 1, data + 1, length);
  const float value = ParseDReal(text);
  if (value != value) __builtin_trap();  // every text is a number

  Str255 written;
  std::memset(written, 0xAA, sizeof written);
  RealToStringFIX(value, written, decimals);
  if (written[0] == 0 || written[0] > 14) __builtin_trap();
  for (int i = 1; i <= written[0]; ++i)
    if (!std::strchr("0123456789.-+e", written[i])) __builtin_trap();
  return 0;
}
