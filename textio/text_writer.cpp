// Text items written through a File Manager reference number.
#include "textio/text_writer.h"

#include "platform/files.h"
#include "platform/text_utils.h"

#include <cmath>
#include <cstring>

namespace {

OSErr WriteBytes(SInt16 refNum, const void* bytes, SInt32 count) {
  if (count <= 0) return noErr;
  SInt32 moved = count;
  return FSWrite(refNum, &moved, bytes);
}

// The item's bytes, then the separators that were asked for.
OSErr WriteItem(SInt16 refNum, const void* bytes, SInt32 count, Boolean tabAfter, Boolean lineEndAfter) {
  static const char kTab = kTabChar;
  static const char kLineEnd = kLineEndChar;
  OSErr err = WriteBytes(refNum, bytes, count);
  if (err == noErr && tabAfter) err = WriteBytes(refNum, &kTab, 1);
  if (err == noErr && lineEndAfter) err = WriteBytes(refNum, &kLineEnd, 1);
  return err;
}

void AppendChar(StringPtr text, unsigned char c) {
  if (text[0] < 255) text[++text[0]] = c;
}

// A digit of the formatting; its integer part can come out as 10 after the
// rounding half-unit is added to a value just below a power of ten.
void AppendDigit(StringPtr text, int digit) {
  if (digit == 10) {
    AppendChar(text, '1');
    AppendChar(text, '0');
  } else {
    AppendChar(text, static_cast<unsigned char>('0' + digit));
  }
}

void AppendLiteral(StringPtr text, const char* literal) {
  while (*literal) AppendChar(text, static_cast<unsigned char>(*literal++));
}

}  // namespace

OSErr WriteStr(SInt16 refNum, ConstStr255Param text, Boolean tabAfter, Boolean lineEndAfter) {
  return WriteItem(refNum, text ? text + 1 : nullptr, text ? text[0] : 0, tabAfter, lineEndAfter);
}

OSErr WriteCString(SInt16 refNum, const char* text, Boolean tabAfter, Boolean lineEndAfter) {
  size_t length = text ? std::strlen(text) : 0;
  if (length > 0x7FFFFFFF) length = 0x7FFFFFFF;
  return WriteItem(refNum, text, static_cast<SInt32>(length), tabAfter, lineEndAfter);
}

OSErr WriteVal(SInt16 refNum, SInt32 value, Boolean tabAfter, Boolean lineEndAfter) {
  Str255 text;
  NumToString(value, text);
  return WriteStr(refNum, text, tabAfter, lineEndAfter);
}

OSErr WriteReal(SInt16 refNum, float value, Boolean tabAfter, Boolean lineEndAfter) {
  Str255 text;
  RealToString(value, text);
  return WriteStr(refNum, text, tabAfter, lineEndAfter);
}

// The decimal exponent comes from a ratio of natural logarithms truncated
// toward zero, and every power of ten is exp(k ln 10); the texts depend on
// exactly this double-precision arithmetic.
void RealToString(float value, StringPtr result) {
  result[0] = 0;
  if (value == 0.0f || std::isnan(value)) {
    AppendLiteral(result, "0.0");
    return;
  }
  if (value < 0.0f) {
    AppendChar(result, '-');
    value = -value;
  }
  if (std::isinf(value)) {  // the formatting is defined for finite values only
    AppendLiteral(result, "inf");
    return;
  }

  const double x = value;
  const double L = std::log(10.0);
  int e = static_cast<int>(std::trunc(std::log(x) / L));
  double r = (x + 5.0 * std::exp(static_cast<double>(e - 6) * L)) * std::exp(static_cast<double>(-e) * L);

  if (e < -2 || e > 3) {
    int digit = static_cast<int>(r);
    AppendDigit(result, digit);
    AppendChar(result, '.');
    for (int i = 0; i < 5; ++i) {
      r = (r - digit) * 10.0;
      digit = static_cast<int>(r);
      AppendDigit(result, digit);
    }
    AppendChar(result, 'e');
    AppendChar(result, e < 0 ? '-' : '+');
    Str255 exponent;
    NumToString(e < 0 ? -e : e, exponent);
    for (int i = 1; i <= exponent[0]; ++i) AppendChar(result, exponent[i]);
    return;
  }

  if (e < 0) {
    r = r * std::exp(static_cast<double>(e) * L);
    e = 0;
  }
  for (int i = 1; i <= 6; ++i) {
    int digit = static_cast<int>(r);
    AppendDigit(result, digit);
    if (i == e + 1) AppendChar(result, '.');
    r = (r - digit) * 10.0;
  }
}
