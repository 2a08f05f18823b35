// The GIMP bridge's parts that do not need GIMP: the module catalogue, the
// procedure arguments and the sample transfer between GIMP and the host.
#include "host/gimp/module_catalogue.h"
#include "host/gimp/procedure_arguments.h"
#include "host/gimp/region_document.h"
#include "host/imageio/sample_scale.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

namespace gimpbridge {
namespace {

using hostcore::ParameterInfo;
using hostcore::ValueKind;

// Exercises the bridge's conversions without starting GIMP, mostly by feeding literal tables to a
// function and comparing the result. The catalogue tests load a built module from a temporary
// folder, so they skip when that build is absent. The argument tests share one description with a
// parameter of each kind, and run it both ways: arguments to a descriptor, and a descriptor back
// to arguments. The region tests send samples to a host document and back, and check that samples
// nobody touched return bit for bit.
TEST(GimpBridgeNames, ProcedureNamesAndImageTypes) {
  // A run of characters other than letters and digits becomes one hyphen, and none is left at
  // either end: "  Unsharp -- Mask 2x! " gives "unsharp-mask-2x" after the prefix. A name without
  // a letter or digit gives an empty string, not the bare prefix.
  const struct {
    const char* module;
    const char* procedure;
  } names[] = {
      {"Difference of Gaussians", "plug-in-difference-of-gaussians"},
      {"  Unsharp -- Mask 2x! ", "plug-in-unsharp-mask-2x"},
      {"Caf\x8e Filter", "plug-in-caf-filter"},  // Mac OS Roman bytes are separators
      {"***", ""},
      {"", ""},
  };
  for (const auto& n : names) EXPECT_EQ(ProcedureNameFor(n.module), n.procedure) << n.module;

  // RGB comes before GRAY in the result whatever the order of the modes. CMYK, Lab and 96-bit RGB
  // add nothing, so a module with only those gets an empty string.
  const struct {
    std::vector<SInt16> modes;
    const char* types;
  } types[] = {
      {{plugInModeRGB48}, "RGB*"},
      {{plugInModeGray16, plugInModeCMYKColor}, "GRAY*"},
      {{plugInModeGrayScale, plugInModeRGBColor, plugInModeLabColor}, "RGB*, GRAY*"},
      {{plugInModeCMYKColor, plugInModeLabColor, plugInModeRGB96}, ""},
  };
  for (const auto& t : types) EXPECT_EQ(ImageTypesFor(t.modes), t.types);
}

class GimpBridgeCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = dogtest::MakeTempFolder("gimp-catalogue");
    // A fatal failure here keeps the test body from running, so no file is copied to a path built
    // from an empty folder name.
    ASSERT_FALSE(folder_.empty());
    build_ = std::getenv("DOG_BUILD_DIR") ? std::getenv("DOG_BUILD_DIR") : ".";
  }
  void TearDown() override { dogtest::RemoveTempFolder(folder_); }
  std::string folder_;
  std::string build_;
};

TEST_F(GimpBridgeCatalogue, ListsModulesWithDescriptionsOnceEach) {
  namespace fs = std::filesystem;
  const fs::path module = build_ + "/plugins/dog.so";
  if (!fs::exists(module)) GTEST_SKIP() << module << " is not built";
  fs::copy_file(module, folder_ + "/dog.so");
  // The hyphen (0x2D) sorts before the dot (0x2E), which puts dog-copy.so ahead of dog.so although
  // it is copied second.
  fs::copy_file(module, folder_ + "/dog-copy.so");                             // same name: one procedure
  fs::copy_file(build_ + "/lib/libplatform.so", folder_ + "/libplatform.so");  // no description
  std::ofstream(folder_ + "/readme.txt") << "not a module";

  std::vector<std::string> skipped;
  const std::vector<CatalogueEntry> catalogue = ReadCatalogue(folder_, &skipped);
  // Fatal, because the reference to the first entry below would be invalid on an empty catalogue.
  ASSERT_EQ(catalogue.size(), 1u);
  const CatalogueEntry& e = catalogue[0];
  // dog-copy.so sorts first and keeps the name; dog.so is the second.
  EXPECT_EQ(e.path, folder_ + "/dog-copy.so");
  EXPECT_EQ(e.procedure, "plug-in-difference-of-gaussians");
  EXPECT_EQ(e.menuPath, "<Image>/Filters/Band Pass");
  EXPECT_EQ(e.menuLabel, "Difference of Gaussians...");
  EXPECT_EQ(e.imageTypes, "RGB*, GRAY*");
  ASSERT_EQ(e.description.parameters.size(), 3u);
  EXPECT_EQ(e.description.parameters[1].key, FOUR_CHAR_CODE("DOGb"));
  // Four files lie in the folder, one is catalogued and two are reported; readme.txt is passed
  // over without a message.
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_NE(skipped[0].find("dog.so: plug-in-difference-of-gaussians is already taken"), std::string::npos)
      << skipped[0];
  EXPECT_NE(skipped[1].find("libplatform.so"), std::string::npos) << skipped[1];
  // The result points into the vector that was passed in, so it is valid only while that vector
  // lives and is not resized.
  EXPECT_EQ(FindEntry(catalogue, "plug-in-difference-of-gaussians"), &catalogue[0]);
  EXPECT_EQ(FindEntry(catalogue, "plug-in-other"), nullptr);
  // A missing folder counts as an empty one, and the list of skipped files may be null.
  EXPECT_TRUE(ReadCatalogue(folder_ + "/missing", nullptr).empty());
}

// The tests address these parameters by position: 0 is the float, 1 the integer, 2 the boolean, 3
// the enumerated value and 4 the text. A change of order, range or default must be carried into
// the argument lists and the expected messages.
hostcore::ModuleDescription MixedDescription() {
  hostcore::ModuleDescription d;
  d.name = "Mixed";
  d.parameters = {
      {FOUR_CHAR_CODE("wdth"), "Width", "", ValueKind::Float, 0, 4, 1, "px^2"},
      {FOUR_CHAR_CODE("cnt "), "Count", "", ValueKind::Integer, -3, 10, 2, ""},
      {FOUR_CHAR_CODE("flag"), "Flag", "", ValueKind::Boolean, 0, 1, 1, ""},
      {FOUR_CHAR_CODE("unCd"), "Unit", "", ValueKind::Enumerated, 0, 4294967295.0, 0, ""},
      {FOUR_CHAR_CODE("Pth "), "Output file", "", ValueKind::Text, 0, 0, 0, ""},
  };
  return d;
}

ArgumentValue N(double v) { return {v, ""}; }
ArgumentValue T(const char* text) { return {0, text}; }

// Each row passes one argument per parameter, in the order of MixedDescription. The last row
// passes three, and its message counts three more on both sides: 5 + 3 = 8 expected, 3 + 3 = 6
// given.
TEST(GimpBridgeArguments, PlayBackValuesInRangeAndRefuseTheRest) {
  // NaN compares false with both bounds, so a check for "below the minimum or above the maximum"
  // would let it through; its row demands a refusal.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::vector<ArgumentValue> args;
    const char* refusal;  // empty: accepted
  } cases[] = {
      {{N(0), N(-3), N(0), N(0), T("")}, ""},
      {{N(4), N(10), N(1), N(-1), T("/tmp/caf\xc3\xa9.txt")}, ""},  // -1 carries 2^32 - 1; é is in Mac OS Roman
      {{N(4.0001), N(0), N(0), N(0), T("")}, "width (wdth): 4.0001 is outside 0 to 4 px^2"},
      {{N(nan), N(0), N(0), N(0), T("")}, "width (wdth): nan is outside"},
      {{N(1), N(2.5), N(0), N(0), T("")}, "count (cnt ): 2.5 is not a whole number from -3 to 10"},
      {{N(1), N(11), N(0), N(0), T("")}, "count (cnt ): 11 is not a whole number"},
      {{N(1), N(2), N(2), N(0), T("")}, "flag (flag): 2 is neither 0 nor 1"},
      {{N(1), N(2), N(1), N(0), T("\xe2\x9c\x93")}, "output-file (Pth ): the text holds a character"},
      {{N(1), N(2), N(1)}, "the procedure takes 8 arguments, not 6"},
  };
  const hostcore::ModuleDescription d = MixedDescription();
  for (const auto& c : cases) {
    hostcore::Descriptor descriptor;
    std::string why;
    const bool accepted = DescriptorFromArguments(d, c.args, &descriptor, &why);
    if (!*c.refusal) {
      ASSERT_TRUE(accepted) << why;
      ASSERT_EQ(descriptor.values.size(), 5u);
      EXPECT_EQ(descriptor.values[0].kind, ValueKind::Float);
      EXPECT_EQ(descriptor.values[0].real, c.args[0].number);
      EXPECT_EQ(descriptor.values[1].integer, static_cast<SInt32>(c.args[1].number));
      EXPECT_EQ(descriptor.values[2].boolean, c.args[2].number != 0);
      // The type differs from the parameter's key 'unCd' and appears nowhere in MixedDescription,
      // so the conversion itself has to supply it.
      EXPECT_EQ(descriptor.values[3].enumType, FOUR_CHAR_CODE("UniT"));
      // The argument is signed while the enumerated value is unsigned, so -1 stands for the same
      // 32 bits as 4294967295.
      EXPECT_EQ(descriptor.values[3].enumValue, c.args[3].number < 0 ? 4294967295u : 0u);
      // Texts go to the module in Mac OS Roman.
      if (!c.args[4].text.empty()) {
        EXPECT_EQ(descriptor.values[4].text, "/tmp/caf\x8e.txt");
      }
    } else {
      EXPECT_FALSE(accepted);
      // The table holds only a fragment of the message, so text around it may change without
      // breaking the row.
      EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
    }
  }
}

// What a dialog confirmed goes back into GIMP 3's config as arguments that
// play the same descriptor back; keys it did not record, or recorded as
// another kind, keep the config's value.
TEST(GimpBridgeArguments, RecordedDescriptorBecomesArgumentsThatPlayItBack) {
  const hostcore::ModuleDescription d = MixedDescription();
  const std::vector<ArgumentValue> config = {N(1), N(2), N(1), N(0), T("/tmp/old.txt")};
  hostcore::Descriptor recorded;
  // 'unCd' is left out on purpose, so that its argument has to come from config.
  recorded.values = {hostcore::FloatValue(FOUR_CHAR_CODE("wdth"), 2.5),
                     hostcore::IntegerValue(FOUR_CHAR_CODE("cnt "), -3),
                     hostcore::BooleanValue(FOUR_CHAR_CODE("flag"), false),
                     hostcore::TextValue(FOUR_CHAR_CODE("Pth "), "/tmp/caf\x8e.txt")};
  const std::vector<ArgumentValue> back = ArgumentsFromDescriptor(d, recorded, config);
  ASSERT_EQ(back.size(), config.size());
  EXPECT_EQ(back[0].number, 2.5);
  EXPECT_EQ(back[1].number, -3);
  EXPECT_EQ(back[2].number, 0);
  EXPECT_EQ(back[3].number, 0);  // not recorded: the config's
  EXPECT_EQ(back[4].text, "/tmp/caf\xc3\xa9.txt");
  hostcore::Descriptor replayed;
  std::string why;
  // Closes the circle: the arguments just produced must pass the same range and text checks as
  // arguments typed by a caller.
  ASSERT_TRUE(DescriptorFromArguments(d, back, &replayed, &why)) << why;
  EXPECT_EQ(replayed.values[0].real, 2.5);
  EXPECT_EQ(replayed.values[4].text, "/tmp/caf\x8e.txt");

  // The key matches but the kind does not. The integer 3 would fit the float's range of 0 to 4,
  // yet it is ignored and config's 1 stays.
  hostcore::Descriptor wrongKind;
  wrongKind.values = {hostcore::IntegerValue(FOUR_CHAR_CODE("wdth"), 3)};
  EXPECT_EQ(ArgumentsFromDescriptor(d, wrongKind, config)[0].number, 1);
}

TEST(GimpBridgeArguments, DefaultsAndProcedureParameters) {
  const hostcore::Descriptor defaults = DefaultDescriptor(MixedDescription());
  // The descriptor is shorter than the parameter list. Positions 0 to 3 still match the parameters
  // only because the text comes last.
  ASSERT_EQ(defaults.values.size(), 4u);  // the text has no default to play
  EXPECT_EQ(defaults.values[0].real, 1.0);
  EXPECT_EQ(defaults.values[1].integer, 2);
  EXPECT_TRUE(defaults.values[2].boolean);

  const hostcore::ModuleDescription d = MixedDescription();
  const ArgumentInfo width = ArgumentInfoFor(d.parameters[0]);
  EXPECT_EQ(width.type, ArgumentType::Float);
  EXPECT_EQ(width.name, "width");
  EXPECT_EQ(width.description, "Width: float 0 to 4 px^2, default 1");
  // A boolean travels as an integer argument, which is why the conversion has to refuse values
  // such as 2.
  EXPECT_EQ(ArgumentInfoFor(d.parameters[2]).type, ArgumentType::Int32);
  EXPECT_EQ(ArgumentInfoFor(d.parameters[4]).type, ArgumentType::String);
  EXPECT_EQ(ArgumentInfoFor(d.parameters[4]).name, "output-file");
  // Without a name the argument is called after its key: lower case, with the space turned into x,
  // so "Pth " gives "key-pthx".
  ParameterInfo nameless{FOUR_CHAR_CODE("Pth "), "", "", ValueKind::Text, 0, 0, 0, ""};
  EXPECT_EQ(ArgumentInfoFor(nameless).name, "key-pthx");
}

TEST(GimpBridgeRegion, SamplesComeBackAsGimpGaveThemUnlessTheModuleChangedThem) {
  // 16-bit RGBA: GIMP's 0..65535 on the host's 0..32768 scale and back.
  const RegionShape shape{3, 1, 3, true, 16};
  // One row of three pixels with four interleaved samples each. The values sit at the ends and the
  // middle of the range, where rounding between the two scales shows.
  std::vector<uint16_t> gimp = {0, 1, 2, 65535, 32767, 32768, 65534, 40000, 12345, 3, 65533, 7};
  imageio::Document doc;
  std::string why;
  ASSERT_TRUE(DocumentFromRegion(shape, gimp.data(), &doc, &why)) << why;
  EXPECT_EQ(doc.mode, imageio::Mode::rgb);
  EXPECT_EQ(doc.colourPlanes, 3);
  EXPECT_EQ(doc.extraPlanes, 1);
  ASSERT_EQ(doc.extraKinds.size(), 1u);
  EXPECT_EQ(doc.extraKinds[0], imageio::ExtraKind::unassociatedAlpha);
  for (size_t i = 0; i < gimp.size(); ++i) EXPECT_EQ(doc.samples16[i], imageio::FileToHost16(gimp[i]));

  std::vector<uint16_t> back(gimp.size());
  // Only the document is passed, so it has to carry GIMP's own values beside the host samples; the
  // host scale has about half as many steps and could not restore them.
  RegionFromDocument(doc, back.data());
  EXPECT_EQ(back, gimp);  // 1 and 2 share a host value, yet each keeps its own

  // A changed sample is scaled afresh: 16384 / 32768 * 65535 = 32767.5, which rounds to 32768.
  doc.samples16[1] = 16384;  // changed by the module
  doc.samples16[2] = imageio::FileToHost16(1);  // changed to the value of another
  RegionFromDocument(doc, back.data());
  EXPECT_EQ(back[1], 32768);
  EXPECT_EQ(back[2], imageio::HostToFile16(imageio::FileToHost16(1)));
  EXPECT_EQ(back[0], 0);

  // 8-bit grey passes as it is.
  const RegionShape grey{4, 2, 1, false, 8};
  std::vector<uint8_t> g8 = {0, 1, 127, 128, 254, 255, 9, 200};
  // doc still holds the 16-bit RGBA region, so the checks below also show that the mode, the extra
  // planes and the samples are replaced.
  ASSERT_TRUE(DocumentFromRegion(grey, g8.data(), &doc, &why)) << why;
  EXPECT_EQ(doc.mode, imageio::Mode::grey);
  EXPECT_EQ(doc.extraPlanes, 0);
  EXPECT_EQ(doc.samples8, g8);
  std::vector<uint8_t> b8(g8.size());
  RegionFromDocument(doc, b8.data());
  EXPECT_EQ(b8, g8);
}

TEST(GimpBridgeRegion, ShapesOutsideGreyAndRgbAt8And16BitsAreRefused) {
  // In turn: two colour planes, 32 bits per sample, no width, and a negative height.
  const RegionShape bad[] = {{4, 4, 2, false, 8}, {4, 4, 3, false, 32}, {0, 4, 1, false, 8}, {4, -1, 1, true, 16}};
  // The 32-bit shape would need 4 * 4 * 3 * 4 = 192 bytes, more than this buffer has, so the
  // refusal must come before any sample is read.
  uint8_t samples[64] = {};
  for (const RegionShape& s : bad) {
    EXPECT_EQ(RegionBytes(s), 0u);
    imageio::Document doc;
    std::string why;
    EXPECT_FALSE(DocumentFromRegion(s, samples, &doc, &why));
    EXPECT_FALSE(why.empty());
  }
  // 100000 * 100000 pixels * 4 planes * 2 bytes, far beyond what 32 bits can count.
  EXPECT_EQ(RegionBytes({100000, 100000, 3, true, 16}), 80000000000ull);  // counted in 64 bits
}

}  // namespace
}  // namespace gimpbridge
