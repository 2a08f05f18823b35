// Headless GIMP runs of the bridge (one GIMP start for all cases): every
// image type the bridge hands over, with no selection, a rectangle, a
// feathered ellipse and a layer with offsets, each compared with filterhost
// on the same file; and the refusals GIMP shows as the call's error.
#include "tests/gimp/gimp_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace gimptest {
namespace {

// Builds one Script-Fu file with a call for every pairing of image type and selection plus some
// special cases, runs GIMP once on it, and then judges the files it left behind. For each pairing
// filterhost filters the same input with the same values and rectangle, and CompareWithHost sets
// its output against GIMP's. Input images must be on disk before GIMP starts, and the results file
// must be closed by the script before it is read. Case names tie everything together: they key the
// results and form the names of the output and mask files.
struct ImageType {
  const char* name;
  int colourPlanes;
  bool alpha;
  int depth;
};

constexpr ImageType kTypes[] = {
    {"grey8", 1, false, 8},  {"greyA8", 1, true, 8},  {"rgb8", 3, false, 8},  {"rgbA8", 3, true, 8},
    {"grey16", 1, false, 16}, {"greyA16", 1, true, 16}, {"rgb16", 3, false, 16}, {"rgbA16", 3, true, 16},
};

// The offsets place the layer within the image, so a selection given in image coordinates has to
// be shifted by them before it fits the layer. Kind 3, a selection beside the layer, appears only
// in the separate "beside" call.
struct SelectionCase {
  const char* name;
  int kind;  // as select in bridge-cases.scm
  int offsetX;
  int offsetY;
};

// The rectangle and the ellipse both reach past the layer's top left corner.
constexpr SelectionCase kSelections[] = {{"whole", 0, 0, 0}, {"rect", 1, 12, 7}, {"ellipse", 2, 12, 7}};

// Kept as text because the same digits go into the Scheme call and into filterhost's --param, with
// no formatting step between them that could alter a value.
struct Values {
  std::string w1, w2, gain;
};

// Different values per type so that each run exercises the playback.
Values ValuesFor(size_t typeIndex) {
  static const Values kValues[] = {{"1.0", "4.0", "100.0"}, {"0.5", "2.75", "80.0"}, {"2.25", "6.0", "150.0"},
                                   {"1.5", "3.5", "120.0"}};
  // Eight types share four sets, so types 0 and 4 (grey8 and grey16) run with the same values.
  return kValues[typeIndex % 4];
}

constexpr int kWidth = 48;
constexpr int kHeight = 36;

class GimpBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = MissingForGimp();
    // A skip in SetUp also keeps the test body from running, so dir_ is never used while it is
    // empty.
    if (!missing.empty()) GTEST_SKIP() << missing;
    dir_ = folder_.path() + "/";
  }
  std::string File(const std::string& name) const { return dir_ + name; }

  TempFolder folder_;
  std::string dir_;
};

// The strings are put between double quotes as they are, so names and paths must contain no quote
// or backslash. run is inserted bare: it has to be a Scheme expression that yields a procedure
// taking an image and a layer.
std::string Call(const std::string& name, const std::string& in, const std::string& out, const std::string& mask,
                 int kind, int ox, int oy, const std::string& run) {
  return "(run-case \"" + name + "\" \"" + in + "\" \"" + out + "\" \"" + mask + "\" " + std::to_string(kind) + " " +
         std::to_string(ox) + " " + std::to_string(oy) + " " + run + ")\n";
}

std::string FilterWith(const Values& v) { return "(filter-with " + v.w1 + " " + v.w2 + " " + v.gain + ")"; }

std::vector<std::string> ParamArgs(const Values& v) {
  return {"--quiet", "--param", "DOGa=" + v.w1, "--param", "DOGb=" + v.w2, "--param", "DOGc=" + v.gain};
}

TEST_F(GimpBatch, EveryTypeAndSelectionGivesTheCommandLineHostsPixels) {
  std::string script = "(load \"" + SourceDir() + "/tests/gimp/bridge-cases.scm\")\n" +
                       "(open-results \"" + File("results.txt") + "\")\n";
  // Before any run has recorded values, a run with last values plays the
  // module's defaults.
  script += Call("defaults", File("in-rgb8.png"), File("out-defaults.png"), "", 0, 0, 0, "filter-with-last-values");
  // Also writes in-rgb8.png, which the "defaults" call above already names; that is fine because
  // GIMP starts only after the loop.
  for (size_t t = 0; t < std::size(kTypes); ++t) {
    const ImageType& type = kTypes[t];
    WritePng(File(std::string("in-") + type.name + ".png"),
             MakeImage(kWidth, kHeight, type.colourPlanes, type.alpha, type.depth, unsigned(t + 1)));
    for (const SelectionCase& s : kSelections) {
      const std::string name = std::string(type.name) + "-" + s.name;
      // A rectangle selects 0 or 255: filterhost's --rect alone is the same.
      const std::string mask = s.kind == 2 ? File("mask-" + name + ".png") : "";
      script += Call(name, File(std::string("in-") + type.name + ".png"), File("out-" + name + ".png"), mask, s.kind,
                     s.offsetX, s.offsetY, FilterWith(ValuesFor(t)));
    }
  }
  // What the bridge refuses, and a selection that misses the layer.
  const std::string rgb8 = File("in-rgb8.png");
  // The lambda converts the image first and then calls the filter on it, so the refusal comes from
  // the state of the image at the call and not from the file.
  script += Call("indexed", rgb8, File("out-indexed.png"), "", 0, 0, 0,
                 "(lambda (image layer) (gimp-image-convert-indexed image CONVERT-DITHER-NONE "
                 "CONVERT-PALETTE-GENERATE 255 FALSE FALSE \"\") ((filter-with 1.0 4.0 100.0) image layer))");
  script += Call("float", rgb8, File("out-float.png"), "", 0, 0, 0,
                 "(lambda (image layer) (gimp-image-convert-precision image PRECISION-FLOAT-GAMMA) "
                 "((filter-with 1.0 4.0 100.0) image layer))");
  // Only the second width is out of range (40, where 10 is the limit), so the message must name
  // that parameter.
  script += Call("range", rgb8, File("out-range.png"), "", 0, 0, 0, "(filter-with 1.0 40.0 100.0)");
  script += Call("beside", rgb8, File("out-beside.png"), "", 3, 12, 7,
                 "(filter-with 1.0 4.0 100.0)");
  script += "(close-results)\n";
  WriteText(File("cases.scm"), script);

  ASSERT_EQ(RunGimp(File("profile"), File("cases.scm"), false, File("gimp.log")), 0) << ReadText(File("gimp.log"));
  const auto results = ReadResults(File("results.txt"));
  const std::string config = File("filterhost-config");
  const std::string hostLog = File("filterhost.log");

  // Fetches the eight words of a successful case: "ok", a flag that is 1 when there was something
  // to filter, four numbers of the rectangle, and the layer's two offsets. On anything else it
  // records a failure and returns null, which lets the caller go on with the other cases. The
  // pointer refers into results.
  auto ok = [&](const std::string& name) -> const std::vector<std::string>* {
    auto it = results.find(name);
    if (it == results.end() || it->second.size() != 8 || it->second[0] != "ok") {
      ADD_FAILURE() << name << ": " << (it == results.end() ? "no result" : "result") << " "
                    << (it == results.end() ? "" : testing::PrintToString(it->second)) << "\n"
                    << ReadText(File("gimp.log"));
      return nullptr;
    }
    return &it->second;
  };

  if (ok("defaults")) {
    // Spells out the module's defaults, so a changed default in the module makes this comparison
    // fail.
    ASSERT_EQ(RunFilterhost({"--quiet", "--param", "DOGa=1", "--param", "DOGb=4", "--param", "DOGc=100", rgb8,
                             File("host-defaults.png")},
                            config, hostLog), 0) << ReadText(hostLog);
    EXPECT_TRUE(SameSamples(ReadPng(File("out-defaults.png")), ReadPng(File("host-defaults.png"))));
  }

  for (size_t t = 0; t < std::size(kTypes); ++t) {
    const ImageType& type = kTypes[t];
    const std::string in = File(std::string("in-") + type.name + ".png");
    const imageio::Document original = ReadPng(in);
    for (const SelectionCase& s : kSelections) {
      const std::string name = std::string(type.name) + "-" + s.name;
      SCOPED_TRACE(name);
      const std::vector<std::string>* r = ok(name);
      // ok has already recorded the failure; going on without the rectangle would only add
      // misleading errors.
      if (!r) continue;
      EXPECT_EQ((*r)[1], "1");
      const std::string rect = (*r)[2] + "," + (*r)[3] + "," + (*r)[4] + "," + (*r)[5];
      EXPECT_EQ((*r)[6], std::to_string(s.offsetX));
      EXPECT_EQ((*r)[7], std::to_string(s.offsetY));

      std::vector<std::string> masked = ParamArgs(ValuesFor(t));
      Plane mask;
      if (s.kind == 2) {
        // The mask file covers the image, so it is read from the layer's offset: with offsets 12
        // and 7, mask pixel (0, 0) is image pixel (12, 7).
        mask = ReadMask(File("mask-" + name + ".png"), s.offsetX, s.offsetY, kWidth, kHeight);
        // filterhost gets an 8-bit copy, while the comparison below keeps the mask at its full
        // depth to weight the blend.
        WriteMask8(File("mask8-" + name + ".png"), mask);
        masked.insert(masked.end(), {"--mask", File("mask8-" + name + ".png")});
      }
      // The rectangle that GIMP gave the bridge; filterhost's default would be
      // the 8-bit mask's bounds, which a 16-bit selection's faint edge exceeds.
      std::vector<std::string> filtered = ParamArgs(ValuesFor(t));
      masked.insert(masked.end(), {"--rect", rect, in, File("host-" + name + ".png")});
      // The second run leaves out the mask and gives the fully filtered pixels, from which
      // CompareWithHost computes its own blend. Without an ellipse both runs have the same
      // arguments apart from the output file.
      filtered.insert(filtered.end(), {"--rect", rect, in, File("host-filtered-" + name + ".png")});
      ASSERT_EQ(RunFilterhost(masked, config, hostLog), 0) << ReadText(hostLog);
      ASSERT_EQ(RunFilterhost(filtered, config, hostLog), 0) << ReadText(hostLog);

      const imageio::Document gimp = ReadPng(File("out-" + name + ".png"));
      ASSERT_EQ(gimp.depth, type.depth);
      // Fatal, because samples are located by multiplying with the plane count; with differing
      // counts the comparison would pair unrelated samples.
      ASSERT_EQ(gimp.planes(), original.planes());
      // Partly selected pixels: within one step of the blend in linear light
      // (GIMP blends in single-precision floats, then rounds).
      const Comparison c = CompareWithHost(gimp, ReadPng(File("host-" + name + ".png")),
                                           ReadPng(File("host-filtered-" + name + ".png")), original,
                                           s.kind == 2 ? &mask : nullptr, 1);
      EXPECT_EQ(c.exactMismatches, 0) << c.firstMismatch;
      EXPECT_EQ(c.partialBeyond, 0) << c.firstMismatch << "; worst " << c.worstPartial;
      if (s.kind == 2) {
        // Without this check a mask of only 0 and full values would leave the tolerance test
        // nothing to examine, and it would pass.
        EXPECT_GT(c.partialSamples, 0) << "the feathered ellipse left no pixel partly selected";
      }
      if (s.kind == 0) {
        EXPECT_FALSE(SameSamples(gimp, original)) << "the layer was not filtered";
      }
    }
  }

  // ReadResults split the message at white space, so the words are joined again with single spaces
  // before the search. The fatal check leaves only this lambda, and the remaining refusals are
  // still examined.
  auto refused = [&](const std::string& name, const std::string& text) {
    auto it = results.find(name);
    ASSERT_NE(it, results.end()) << name;
    std::string line;
    for (const std::string& w : it->second) line += w + " ";
    EXPECT_EQ(it->second.empty() ? "" : it->second[0], "error") << name << ": " << line;
    EXPECT_NE(line.find(text), std::string::npos) << name << ": " << line;
  };
  refused("indexed", "indexed images cannot be filtered");
  refused("float", "only 8-bit and 16-bit integer images");
  refused("range", "second-width (DOGb): 40 is outside 0 to 10");
  if (const std::vector<std::string>* r = ok("beside")) {
    // A selection that misses the layer is a success with nothing done, not an error: the flag is
    // 0 and the pixels stay as they were.
    EXPECT_EQ((*r)[1], "0") << "a selection beside the layer leaves nothing to filter";
    EXPECT_TRUE(SameSamples(ReadPng(File("out-beside.png")), ReadPng(rgb8)));
  }
}

}  // namespace
}  // namespace gimptest
