// Decimal text of the controls: parsing typed text and formatting values.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialog/decimal_text.h"
#include "tests/dialog/utils_fixture.h"

namespace {

float Parse(const std::string& text) {
  Str255 s;
  s[0] = UInt8(text.size());
  std::memcpy(s + 1, text.data(), text.size());
  return ParseDReal(s);
}

std::string Format(float x, SInt32 decimals) {
  Str255 s;
  std::memset(s, 0xEE, sizeof s);
  RealToStringFIX(x, s, decimals);
  return std::string(reinterpret_cast<char*>(s + 1), s[0]);
}

TEST(DecimalText, ParsingIsForgiving) {
  struct Case {
    const char* text;
    float value;
  } cases[] = {
      {"", 0.0f},        {"12.5", 12.5f},   {".5", 0.5f},       {"1.2.3", 0.0f},     {"2.5e-1", 0.25f},
      {"1e3", 1000.0f},  {"1,5", 15.0f},    {"3x", 3.0f},       {"e5", 0.0f},        {"1e+2", 100.0f},
      {"1e2x3", 1e23f},  {"2.", 2.0f},      {"7e", 7.0f},       {" 4 2 ", 42.0f},    {"1.5e38", 1.5e38f},
      {"-3.25", -3.25f}, {"0.1", 0.1f},     {"1.2.e5", 0.0f},   {"1e1.5", 1e15f},    {"3.4e-38", 3.4e-38f},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.value) << '"' << c.text << '"';
  float minus = Parse("-");
  EXPECT_EQ(minus, 0.0f);
  EXPECT_TRUE(std::signbit(minus));  // a lone minus sign is negative zero
  // Beyond the table the result stays within single precision.
  EXPECT_TRUE(std::isfinite(Parse("1e99")));
  EXPECT_EQ(Parse("1e-99"), 0.0f);
  EXPECT_TRUE(std::isfinite(Parse("9e99999999999999999")));
}

TEST(DecimalText, FormattingFixedAndExponentForms) {
  struct Case {
    float x;
    SInt32 decimals;
    const char* text;
  } cases[] = {
      {1.5f, 2, "1.50"},          {0.25f, 2, "0.25"},        {3.14159f, 2, "3.14"},     {1234.5f, 2, "1234.50"},
      {0.05f, 2, "0.05"},         {0.005f, 2, "0.00"},       {-2.0f, 2, "-2.00"},       {0.0f, 2, "0.0"},
      {1000.0f, 2, "1000.00"},    {12345.0f, 2, "1.23450e+4"}, {0.0005f, 2, "0.50000e-3"}, {100000.0f, 2, "10.00000e+4"},
      {123.456f, 5, "123.456"},   {5.0f, 0, "5."},           {1.999f, 2, "1.99"},       {0.0f, 7, "0.0"},
      {-0.0f, 2, "0.0"},          {NAN, 2, "0.0"},           {100.0f, 2, "100.00"},     {-12345.0f, 0, "-1.23450e+4"},
      {1.0f, 2, "1.00"},          {10.0f, 1, "10.0"},        {1e-10f, 2, "0.10000e-9"}, {0.001f, 2, "0.00"},
      {3.95f, 2, "3.95"},         {2.5f, -3, "2."},          {0.5f, 9, "0.50000"},      {200.0f, 0, "200."},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.x, c.decimals), c.text) << c.x << " with " << c.decimals;
  for (float x : {-3.4e38f, -1.23456e-20f, 7.77777e37f}) EXPECT_LE(Format(x, 50).size(), 14u) << x;
}

TEST(DecimalText, WrittenTextReadsBackWithinItsPrecision) {
  for (int i = -4000; i <= 4000; i += 7) {
    float x = float(i) * 0.537f;
    float back = Parse(Format(x, 2));
    float magnitude = std::fabs(x);
    float tolerance = magnitude >= 10000.0f ? magnitude * 1e-5f : magnitude < 0.001f ? 1e-8f : 0.01f;
    EXPECT_NEAR(back, x, tolerance) << Format(x, 2);
  }
  for (float x : {12345.0f, 0.0005f, 123456789.0f, 3e-9f}) EXPECT_NEAR(Parse(Format(x, 2)), x, std::fabs(x) * 1e-5f);
}

// The C library's decimal conversion is the independent reference: a text
// the parser reads as digits, point and exponent must give what strtod gives
// (to single precision) for exponents inside the table, and for every other
// exponent a number in single-precision range, never NaN.
TEST(DecimalText, ParsingAgreesWithTheCLibraryAndNeverGivesNaN) {
  const char* mantissas[] = {"0", "-0", "0.000", "1", "-1", "7.25", "-3.5", "123456789", ".0001", "99999"};
  const int exponents[] = {-2000000000, -99999, -999, -400, -309, -60, -39, -38, -20, -1, 0,
                           1, 20, 38, 39, 60, 308, 309, 999, 99999, 2000000000};
  for (const char* mantissa : mantissas) {
    for (int exponent : exponents) {
      char text[64];
      std::snprintf(text, sizeof text, "%se%d", mantissa, exponent);
      const float got = Parse(text);
      ASSERT_FALSE(std::isnan(got)) << text;
      ASSERT_LE(std::fabs(got), FLT_MAX) << text;
      const double reference = std::strtod(text, nullptr);
      if (reference == 0.0) {
        EXPECT_EQ(got, 0.0f) << text;
      } else if (exponent >= -38 && exponent <= 38 && std::fabs(reference) <= FLT_MAX &&
                 std::fabs(reference) >= FLT_MIN) {
        EXPECT_NEAR(got, reference, std::fabs(reference) * 1e-6) << text;
      }
    }
  }
}

// Finite values at the top of the range are formatted by the rule, not
// pinned to 3.4e38 first. The worked values come from the steps carried out
// apart from this code, in single precision; ln 10 rounded upward lowers the
// mantissa slightly, as for 1000. Every such text reads back (by the C
// library) within the printed precision.
TEST(DecimalText, LargestFiniteValuesFormatByTheRule) {
  EXPECT_EQ(Format(FLT_MAX, 2), "3.40281e+38");  // its rounding sum overflows single precision
  EXPECT_EQ(Format(-FLT_MAX, 2), "-3.40281e+38");
  EXPECT_EQ(Format(3.40278e38f, 2), "3.40277e+38");
  EXPECT_EQ(Format(3.402e38f, 2), "3.40199e+38");
  EXPECT_EQ(Format(3.4e38f, 2), "3.39999e+38");
  for (float x = 3.3e38f; std::isfinite(x); x = std::nextafter(x * 1.000001f, INFINITY)) {
    const std::string text = Format(x, 2);
    ASSERT_NEAR(std::strtod(text.c_str(), nullptr), x, x * 1e-5) << x << " gave " << text;
  }
  {
    const std::string text = Format(FLT_MAX, 2);
    EXPECT_NEAR(std::strtod(text.c_str(), nullptr), FLT_MAX, FLT_MAX * 1e-5) << text;
  }
  // Infinities are handled apart: the largest finite value's text.
  EXPECT_EQ(Format(INFINITY, 2), "3.40281e+38");
}

class GetDRealTest : public UtilsTest {};

TEST_F(GetDRealTest, ReadsTheItemText) {
  DialogRef d = GetNewZuvDialog(500, nullptr, reinterpret_cast<WindowRef>(-1));
  ASSERT_NE(d, nullptr);
  const unsigned char text[] = {5, '-', '2', '.', '5', 'q'};
  DialogItemType kind;
  Handle h;
  Rect r;
  GetDialogItem(d, 3, &kind, &h, &r);
  SetDialogItemText(h, text);
  float value = 0;
  GetDReal(d, 3, &value);
  EXPECT_EQ(value, -2.5f);
  DisposeDialog(d);
}

}  // namespace
