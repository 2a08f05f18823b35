// Text items written to files, and the toolkit's formatting of reals.
#include "textio/text_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/control.h"
#include "platform/files.h"
#include "platform/text_utils.h"
#include "tests/whole_files.h"

namespace {

// Checks the number formatters by the text they return and the item writers by the bytes that
// reach a real file. RealText turns a counted string, length in byte 0, into a std::string for
// comparison. The fixture gives each file test its own open reference; a test writes through it,
// then reads back through Written, which closes it, or through the same reference. Write faults
// are shared platform state, so they are reset before and after a test.
std::string RealText(float value) {
  Str255 text;
  RealToString(value, text);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

struct RealCase {
  float value;
  const char* text;
};

// For 123.456 the exponent is 2, so 0.0005 is added before scaling to 1.234565, and the point
// follows the third digit. 12345.678 has exponent 4, above the fixed form's limit of 3.
TEST(RealToString, GivesSixSignificantDigitsInFixedOrExponentForm) {
  const RealCase cases[] = {
      {1.0f, "1.00000"},
      {-1.0f, "-1.00000"},
      {3.14159265f, "3.14159"},
      {2.5f, "2.50000"},
      {123.456f, "123.456"},
      {100.0f, "100.000"},
      {0.5f, "0.50000"},
      {0.05f, "0.05000"},
      {0.00123f, "0.00123"},
      // The half-unit is added relative to 10^e with e = -1: no rounding up.
      {0.012349f, "0.01234"},
      // The first digit comes out as 10 just below a power of ten.
      {9.999999f, "10.00000"},
      // ln ratios put exact powers of ten one step low.
      {1000.0f, "1000.000"},
      {0.001f, "0.00100"},
      {10000.0f, "1.00000e+4"},
      {12345.678f, "1.23457e+4"},
      {1e10f, "1.00000e+10"},
      {-2.5e7f, "-2.50000e+7"},
      // Truncation toward zero gives values below 0.001 a leading 0.
      {0.000123456f, "0.12346e-3"},
      {1.5e-10f, "0.15000e-9"},
      {0.0f, "0.0"},
      {-0.0f, "0.0"},
      {std::numeric_limits<float>::quiet_NaN(), "0.0"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  for (const RealCase& c : cases) EXPECT_EQ(RealText(c.value), c.text) << "value " << c.value;
}

// The smallest long has no positive counterpart, so negating it as a long cannot give its digits.
// Its expected text is that of a 64-bit long.
TEST(NumToString, GivesSignAndDigitsWithoutLeadingZeros) {
  const struct {
    long value;
    const char* text;
  } cases[] = {{0, "0"}, {7, "7"}, {-42, "-42"}, {1000000, "1000000"}, {INT32_MIN, "-2147483648"},
               {std::numeric_limits<long>::min(), "-9223372036854775808"}};
  for (const auto& c : cases) {
    Str255 text;
    NumToString(c.value, text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), c.text);
  }
}

class TextWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformFaultReset();
    path_ = folder_ / "items.txt";
    Str255 name;
    // The length goes into one byte, so the path must not exceed 255 bytes.
    name[0] = static_cast<unsigned char>(path_.size());
    std::memcpy(name + 1, path_.data(), path_.size());
    FSSpec fsSpec;
    FSMakeFSSpec(0, 0, name, &fsSpec);
    ASSERT_EQ(FSpCreate(&fsSpec, 0, FOUR_CHAR_CODE("TEXT"), smCurrentScript), noErr);
    ASSERT_EQ(FSpOpenDF(&fsSpec, fsRdWrPerm, &ref_), noErr);
  }
  // Runs even when an assertion in SetUp fails; a ref_ of 0 means there is nothing to close.
  void TearDown() override {
    PlatformFaultReset();
    if (ref_) FSClose(ref_);
  }
  // Closes before reading so that the file is complete, and clears ref_ so that TearDown does not
  // close it twice.
  std::string Written() {
    FSClose(ref_);
    ref_ = 0;
    return ReadWholeFile(path_);
  }

  dogtest::TempFolder folder_;
  std::string path_;
  SInt16 ref_ = 0;
};

TEST_F(TextWriterTest, WritesItemThenTabThenLineEnd) {
  const unsigned char label[] = "\x05Width";
  EXPECT_EQ(WriteStr(ref_, label, true, false), noErr);
  EXPECT_EQ(WriteVal(ref_, -42, true, true), noErr);
  // Empty and null texts write no bytes of their own but still get their separators: here a bare
  // line end, next a bare tab.
  EXPECT_EQ(WriteCString(ref_, "", false, true), noErr);
  EXPECT_EQ(WriteCString(ref_, nullptr, true, false), noErr);
  EXPECT_EQ(WriteCString(ref_, "\xAA" "x", false, false), noErr);
  EXPECT_EQ(WriteReal(ref_, 2.5f, false, true), noErr);
  EXPECT_EQ(Written(), "Width\t-42\t\r\r\t\xAAx2.50000\r");
}

// A failing write ends the item: the separators that follow are not written.
TEST_F(TextWriterTest, WriteErrorStopsTheItem) {
  const struct {
    long failingWrite;  // 1: the item, 2: the tab, 3: the line end
    const char* written;
  } cases[] = {{1, ""}, {2, "abc"}, {3, "abc\t"}};
  for (const auto& c : cases) {
    // The rows share one file, so each starts by emptying it and rewinding.
    ASSERT_EQ(SetEOF(ref_, 0), noErr);
    ASSERT_EQ(SetFPos(ref_, fsFromStart, 0), noErr);
    PlatformFaultReset();
    PlatformFaultArm(kPlatformFaultFileWrite, c.failingWrite, false);
    EXPECT_EQ(WriteCString(ref_, "abc", true, true), dskFulErr) << "failing write " << c.failingWrite;
    // Disarmed before the file is read back.
    PlatformFaultReset();
    SInt32 length = -1;
    ASSERT_EQ(GetEOF(ref_, &length), noErr);
    std::string bytes(size_t(length), '\0');
    ASSERT_EQ(SetFPos(ref_, fsFromStart, 0), noErr);
    SInt32 count = length;
    if (length > 0) FSRead(ref_, &count, bytes.data());
    EXPECT_EQ(bytes, c.written) << "failing write " << c.failingWrite;
  }
}

}  // namespace
