// What fuzzing found, one case per finding, so that none comes back. The
// inputs are the fuzzers' own, kept in fuzz/regressions.
#include "dialog/decimal_text.h"
#include "host/core/descriptor_json.h"
#include "host/imageio/image_file.h"
#include "platform/control.h"
#include "platform/dialogs.h"
#include "platform/resources.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Regression(const std::string& name) {
  std::ifstream in(std::string(DOG_REGRESSIONS) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

long PeakKilobytes() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A 216-byte PNG whose text chunk declares 1.5 GB: libpng cleared a buffer of
// that size before finding the file short.
TEST(FuzzFindings, PngChunkDeclaringHugeLengthTouchesNoMemory) {
  const std::vector<uint8_t> file = Regression("png/long-text-chunk");
  const long before = PeakKilobytes();
  imageio::Document doc;
  std::string why;
  EXPECT_FALSE(imageio::ReadImageMemory(file.data(), file.size(), "long-text-chunk.png", doc, why));
  EXPECT_NE(why.find("cannot read PNG"), std::string::npos) << why;
  EXPECT_LT(PeakKilobytes() - before, 64 * 1024);
}

// Numbers beyond a double made the JSON library throw an exception that the
// script reader did not catch: the host ended with std::terminate.
TEST(FuzzFindings, ScriptNumbersBeyondADoubleAreRefusedWithAReason) {
  const std::vector<uint8_t> found = Regression("playback/number-overflow");
  const std::string texts[] = {
      std::string(found.begin(), found.end()),
      R"({"values": [{"key": "DOGa", "type": "float", "value": 1e400}]})",
      R"({"values": [{"key": "DOGa", "type": "float", "value": -2e308}]})",
  };
  for (const std::string& text : texts) {
    hostcore::Descriptor d;
    std::string why;
    EXPECT_FALSE(hostcore::DescriptorFromJson(text, &d, &why)) << text;
    EXPECT_NE(why.find("is too large for a number"), std::string::npos) << why;
  }
}

// "1e-45" reads as a denormal; formatting it turned an infinite mantissa into
// digits. The same held for values at the top of the range and infinities.
TEST(FuzzFindings, DecimalTextOfExtremeValuesStaysShortAndPlain) {
  const std::vector<uint8_t> found = Regression("decimal_text/denormal");  // decimals byte, then the text
  Str255 text;
  text[0] = UInt8(found.size() - 1);
  std::memcpy(text + 1, found.data() + 1, found.size() - 1);
  const float denormal = ParseDReal(text);
  EXPECT_GT(denormal, 0.0f);
  EXPECT_LT(denormal, FLT_MIN);

  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {denormal, -denormal, FLT_MIN, FLT_MAX, -FLT_MAX, 3.4e38f, inf, -inf};
  for (float x : values) {
    for (SInt32 decimals : {-3, 0, 2, 9}) {
      Str255 out;
      RealToStringFIX(x, out, decimals);
      const std::string s(reinterpret_cast<const char*>(out + 1), out[0]);
      EXPECT_TRUE(out[0] >= 1 && out[0] <= 14) << x << " gives " << s;
      EXPECT_EQ(s.find_first_not_of("0123456789.-+e"), std::string::npos) << x << " gives " << s;
    }
  }
  // Beyond the finite normal range a value reads like the nearest end of it:
  // the smallest normal value, or the largest finite one, which is formatted
  // by the rule like every finite value. Ordinary values are untouched.
  auto format = [](float x) {
    Str255 out;
    RealToStringFIX(x, out, 2);
    return std::string(reinterpret_cast<const char*>(out + 1), out[0]);
  };
  EXPECT_EQ(format(denormal), format(FLT_MIN));
  EXPECT_NE(format(FLT_MAX), format(3.4e38f));
  EXPECT_EQ(format(inf), format(FLT_MAX));
  EXPECT_EQ(format(-inf), "-" + format(FLT_MAX));
  EXPECT_EQ(format(12345.0f), "1.23450e+4");
  // Many digits inside the table's exponents pin to the range as well.
  const char many[] = "\x0e" "99999999999e38";
  EXPECT_EQ(ParseDReal(reinterpret_cast<ConstStr255Param>(many)), FLT_MAX);
}

// A module file whose section table offset wraps around 64 bits: the reader
// took a section header from before its buffer.
TEST(FuzzFindings, ModuleWithWrappingSectionOffsetIsRefused) {
  const std::string path = std::string(DOG_REGRESSIONS) + "/resources/wrapped-section-offset";
  EXPECT_EQ(PlatformOpenResFile(path.c_str()), kResFileNotOpened);
  EXPECT_EQ(ResError(), mapReadErr);
}

// A dialog template whose bounds span most of the 16-bit plane: the window's
// backing buffer would have taken 2.5 GB, and its failure threw through the
// Dialog Manager.
TEST(FuzzFindings, DialogTemplateWithHugeBoundsMakesNoDialog) {
  PlatformSetDialogBackend(kPlatformDialogScripted);
  const std::string path = std::string(DOG_REGRESSIONS) + "/resources/huge-dialog-bounds";
  const std::vector<uint8_t> table = Regression("resources/huge-dialog-bounds");
  const SInt16 file = PlatformOpenResFile(path.c_str());
  ASSERT_NE(file, kResFileNotOpened);
  const long before = PeakKilobytes();
  int templates = 0;
  // The table's entries: 16-byte header, then type, id, reserved, offset, length.
  uint32_t count;
  std::memcpy(&count, table.data() + 8, 4);
  for (uint32_t i = 0; i < count && 16 + 16 * (i + 1) <= table.size(); ++i) {
    uint32_t type;
    int16_t id;
    std::memcpy(&type, table.data() + 16 + 16 * i, 4);
    std::memcpy(&id, table.data() + 20 + 16 * i, 2);
    if (type != FOUR_CHAR_CODE("DLOG")) continue;
    ++templates;
    if (DialogRef dialog = GetNewDialog(id, nullptr, reinterpret_cast<WindowRef>(-1))) DisposeDialog(dialog);
  }
  CloseResFile(file);
  EXPECT_GT(templates, 0);
  EXPECT_LT(PeakKilobytes() - before, 300 * 1024);
}

}  // namespace
