// Decimal text for controls. Precision is fixed step by step: the parser
// builds its mantissa and divisor in double precision; the formatter takes
// only the natural logarithm and the decade's division in double precision
// and everything else (ln 10, the exponent arguments, both powers of ten,
// the rounding sum, the mantissa and the digit steps) in single precision.
#include "dialog/decimal_text.h"

#include <cmath>

namespace {

// 10^-38 ... 10^38, indexed by exponent + 38.
const double kPowersOfTen[77] = {
    1e-38, 1e-37, 1e-36, 1e-35, 1e-34, 1e-33, 1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23,
    1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,
    1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,
    1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,
    1e26,  1e27,  1e28,  1e29,  1e30,  1e31,  1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38};

const SInt32 kMaxExponent = 38;
// Exponent digits stop accumulating here, so that long digit runs cannot
// overflow; such exponents lie outside the table either way.
const SInt32 kExponentCap = 100000;

// Infinities and denormals (whose decade scale would overflow) are formatted
// as the nearest of these, the extremes of the finite normal range.
const float kLargestFormatted = 3.40282347e38f;
const float kSmallestFormatted = 1.17549435e-38f;

struct TextWriter {
  StringPtr text;
  int length;
  void Put(char c) {
    if (length < 255) text[++length] = static_cast<unsigned char>(c);
  }
  // A digit step's integer part; 10 (an exact power of ten) becomes "10".
  void Digit(int d) {
    if (d >= 10) {
      Put(char('0' + d / 10));
      d %= 10;
    }
    Put(char('0' + (d < 0 ? 0 : d)));
  }
};

// The next digit of m, then m = (m - digit) * 10, in single precision.
int NextDigit(float& m) {
  int d = static_cast<int>(m);
  m = (m - static_cast<float>(d)) * 10.0f;
  return d;
}

}  // namespace

float ParseDReal(ConstStr255Param s) {
  int n = s ? s[0] : 0;
  if (n == 0) return 0.0f;
  int i = 1;
  bool negative = false;
  if (s[1] == '-') {
    negative = true;
    i = 2;
  }
  double m = 0.0, q = 1.0;
  bool point = false, exponent = false, exponentNegative = false;
  SInt32 e = 0;
  for (; i <= n; ++i) {
    unsigned char c = s[i];
    bool digit = c >= '0' && c <= '9';
    if (exponent) {
      if (c == '-') exponentNegative = true;
      else if (digit && e < kExponentCap) e = 10 * e + (c - '0');
    } else if (digit) {
      m = 10.0 * m + (c - '0');
      if (point) q = 10.0 * q;
    } else if (c == '.') {
      if (point) return 0.0f;
      point = true;
    } else if (c == 'e' || c == 'E') {
      exponent = true;
    }
  }
  // A zero mantissa is zero whatever the exponent (0 times an infinite
  // power of ten would be NaN).
  if (m == 0.0) return negative ? -0.0f : 0.0f;
  double value = (negative ? -m : m) / q;
  SInt32 power = exponentNegative ? -e : e;
  // Beyond the table: the nearest single-precision value. Either way the
  // value is pinned to the single-precision range (many digits can pass it).
  double scaled = power >= -kMaxExponent && power <= kMaxExponent
                      ? value * kPowersOfTen[power + 38]
                      : value * std::pow(10.0, double(power < -400 ? -400 : power > 400 ? 400 : power));
  if (scaled > 3.4028234663852886e38) return 3.4028234663852886e38f;
  if (scaled < -3.4028234663852886e38) return -3.4028234663852886e38f;
  return static_cast<float>(scaled);
}

void GetDReal(DialogRef dialog, DialogItemIndex item, float* value) {
  DialogItemType kind = 0;
  Handle h = nullptr;
  Rect box;
  Str255 text;
  GetDialogItem(dialog, item, &kind, &h, &box);
  GetDialogItemText(h, text);
  *value = ParseDReal(text);
}

void RealToStringFIX(float x, StringPtr text, SInt32 decimals) {
  TextWriter out{text, 0};
  if (x == 0.0f || x != x) {
    out.Put('0');
    out.Put('.');
    out.Put('0');
    text[0] = static_cast<unsigned char>(out.length);
    return;
  }
  if (x < 0.0f) {
    out.Put('-');
    x = -x;
  }
  if (x > kLargestFormatted) x = kLargestFormatted;
  if (x < kSmallestFormatted) x = kSmallestFormatted;
  const float L = std::log(10.0f);
  int E = static_cast<int>(std::log(static_cast<double>(x)) / static_cast<double>(L));
  float unit = static_cast<float>(std::exp(static_cast<double>(static_cast<float>(E - 6) * L)));
  float r = x + 5.0f * unit;
  float scale = static_cast<float>(std::exp(static_cast<double>(static_cast<float>(-E) * L)));
  float m = r * scale;
  // The top units of the range (above about 3.40277e38) overflow the single
  // rounding sum; their mantissa is the same sum and scale taken in double.
  if (std::isinf(r)) m = static_cast<float>((static_cast<double>(x) + static_cast<double>(5.0f * unit)) * scale);

  if (E >= -2 && E <= 3) {
    if (E < 0) {
      m = r;
      E = 0;
    }
    int places = decimals < 0 ? 0 : decimals;
    if (places > 5 - E) places = 5 - E;
    for (int position = 0; position <= E; ++position) out.Digit(NextDigit(m));
    out.Put('.');
    for (int k = 0; k < places; ++k) out.Digit(NextDigit(m));
  } else {
    out.Digit(NextDigit(m));
    out.Put('.');
    for (int k = 0; k < 5; ++k) out.Digit(NextDigit(m));
    out.Put('e');
    out.Put(E >= 0 ? '+' : '-');
    int magnitude = E < 0 ? -E : E;
    if (magnitude >= 10) out.Put(char('0' + magnitude / 10));
    out.Put(char('0' + magnitude % 10));
  }
  text[0] = static_cast<unsigned char>(out.length);
}
