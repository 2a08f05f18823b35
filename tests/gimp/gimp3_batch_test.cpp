// Headless GIMP 3 runs of the bridge (one GIMP start for all cases), each
// compared with filterhost on the same file and values: 8- and 16-bit
// integer images at their depth, alone and as a layer with offsets under a
// rectangle; RGBA under a feathered selection; a float image, which goes
// through 16-bit samples; the run modes with GIMP's stored last values
// (before any interactive run, after the dialog's OK, as Re-Show opens the
// dialog, after its Cancel); and the indexed image refused.
#include "tests/gimp/gimp_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gimptest {
namespace {

struct Case {
  const char* name;
  const char* input;      // one of the inputs below
  int kind;               // selection, as select in bridge-cases3.scm
  int offsetX, offsetY;
  const char* precision;  // a conversion before the run, or "0"
  const char* run;        // the Script-Fu procedure that runs the filter
  const char* values;     // filterhost's w1, w2, G for the same result
};

constexpr const char* kTyped = "1.25 2.5 60";
constexpr const char* kDefaults = "1 4 100";

// In order: the calls with last values before and after the dialog depend
// on what ran before them.
const Case kCases[] = {
    {"defaults", "rgb8", 0, 0, 0, "0", "(filter-in-mode RUN-WITH-LAST-VALS)", kDefaults},
    {"rgb8", "rgb8", 0, 0, 0, "0", "(filter-with 1.0 4.0 100.0)", kDefaults},
    {"rgb8-offsets", "rgb8", 1, 12, 7, "0", "(filter-with 0.5 2.75 80.0)", "0.5 2.75 80"},
    {"grey16", "grey16", 0, 0, 0, "0", "(filter-with 2.25 6.0 150.0)", "2.25 6 150"},
    {"grey16-offsets", "grey16", 1, 12, 7, "0", "(filter-with 1.5 3.5 120.0)", "1.5 3.5 120"},
    {"rgbA8-ellipse", "rgbA8", 2, 0, 0, "0", "(filter-with 1.0 4.0 100.0)", kDefaults},
    {"rgbA16-float", "rgbA16", 0, 0, 0, "PRECISION-FLOAT-NON-LINEAR", "(filter-with 0.75 5.5 120.0)",
     "0.75 5.5 120"},
    {"typed", "rgb8", 0, 0, 0, "0", "(filter-in-mode RUN-INTERACTIVE)", kTyped},
    {"repeated", "grey16", 0, 0, 0, "0", "(filter-in-mode RUN-WITH-LAST-VALS)", kTyped},
    // Re-Show: the dialog opens at the last values, and OK keeps them.
    {"reshown", "rgbA8", 0, 0, 0, "0", "(filter-in-mode RUN-INTERACTIVE)", kTyped},
    {"cancelled", "rgb8", 0, 0, 0, "0", "filter-cancelled", nullptr},
    {"after-cancel", "rgbA8", 0, 0, 0, "0", "(filter-in-mode RUN-WITH-LAST-VALS)", kTyped},
};

struct Input {
  const char* name;
  int colourPlanes;
  bool alpha;
  int depth;
};
constexpr Input kInputs[] = {{"rgb8", 3, false, 8}, {"grey16", 1, false, 16}, {"rgbA8", 3, true, 8},
                             {"rgbA16", 3, true, 16}};

constexpr int kWidth = 48;
constexpr int kHeight = 36;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find(' ', start);
    words.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return words;
}

TEST(Gimp3Batch, EveryCaseGivesTheCommandLineHostsPixels) {
  const std::string missing = MissingForGimp3();
  if (!missing.empty()) GTEST_SKIP() << missing;
  TempFolder folder;
  const std::string dir = folder.path() + "/";
  auto in = [&](const std::string& name) { return dir + "in-" + name + ".png"; };
  for (size_t i = 0; i < std::size(kInputs); ++i) {
    const Input& input = kInputs[i];
    WritePng(in(input.name), MakeImage(kWidth, kHeight, input.colourPlanes, input.alpha, input.depth, 30 + i));
  }

  // The dialog script: the typed values and OK for the interactive run,
  // another value and Cancel for the cancelled one.
  const std::string dialog = dir + "dialog.txt";
  std::string script = "(load " + Quoted(SourceDir() + "/tests/gimp/bridge-cases3.scm") + ")\n" +
                       "(open-results " + Quoted(dir + "results.txt") + ")\n";
  for (const Case& c : kCases) {
    if (std::string(c.name) == "typed")
      script += "(write-file " + Quoted(dialog) + " \"type 11 1.25\\ntype 16 2.5\\ntype 21 60\\nclick 1\\n\")\n";
    if (std::string(c.name) == "reshown") script += "(write-file " + Quoted(dialog) + " \"click 1\\n\")\n";
    if (std::string(c.name) == "cancelled")
      script += "(write-file " + Quoted(dialog) + " \"type 11 3.5\\nclick 2\\n\")\n";
    const std::string mask = c.kind == 2 ? dir + "mask-" + c.name + ".png" : "";
    script += "(run-case " + Quoted(c.name) + " " + Quoted(in(c.input)) + " " + Quoted(dir + "out-" + c.name + ".png") +
              " " + Quoted(mask) + " " + std::to_string(c.kind) + " " + std::to_string(c.offsetX) + " " +
              std::to_string(c.offsetY) + " " + c.precision + " " + c.run + ")\n";
  }
  script += "(run-case \"indexed\" " + Quoted(in("rgb8")) + " " + Quoted(dir + "out-indexed.png") +
            " \"\" 0 0 0 0 (lambda (image layer) (gimp-image-convert-indexed image CONVERT-DITHER-NONE "
            "CONVERT-PALETTE-GENERATE 255 FALSE FALSE \"\") ((filter-with 1.0 4.0 100.0) image layer)))\n";
  script += "(close-results)\n";
  WriteText(dir + "cases.scm", script);

  ASSERT_EQ(RunGimp3(dir + "profile", dir + "cases.scm", dir + "gimp.log",
                     {"FILTERHOST_GIMP_DIALOG_SCRIPT=" + dialog}),
            0)
      << ReadText(dir + "gimp.log");
  const auto results = ReadResults(dir + "results.txt");
  const std::string config = dir + "filterhost-config", hostLog = dir + "filterhost.log";

  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto it = results.find(c.name);
    ASSERT_TRUE(it != results.end() && it->second.size() == 8 && it->second[0] == "ok")
        << (it == results.end() ? std::string("no result") : testing::PrintToString(it->second)) << "\n"
        << ReadText(dir + "gimp.log");
    const std::vector<std::string>& r = it->second;
    EXPECT_EQ(r[6], std::to_string(c.offsetX));
    EXPECT_EQ(r[7], std::to_string(c.offsetY));
    const imageio::Document original = ReadPng(in(c.input));
    const imageio::Document gimp = ReadPng(dir + "out-" + c.name + ".png");
    ASSERT_EQ(gimp.depth, original.depth);
    ASSERT_EQ(gimp.planes(), original.planes());
    if (!c.values) {
      EXPECT_TRUE(SameSamples(gimp, original)) << "Cancel changed the layer";
      continue;
    }
    const std::vector<std::string> v = Words(c.values);
    const std::vector<std::string> values = {"--quiet", "--param", "DOGa=" + v[0], "--param", "DOGb=" + v[1],
                                             "--param", "DOGc=" + v[2], "--rect", r[2] + "," + r[3] + "," + r[4] + "," + r[5]};
    std::vector<std::string> masked = values, filtered = values;
    Plane mask;
    if (c.kind == 2) {
      mask = ReadMask(dir + "mask-" + c.name + ".png", c.offsetX, c.offsetY, kWidth, kHeight);
      WriteMask8(dir + "mask8-" + c.name + ".png", mask);
      masked.insert(masked.end(), {"--mask", dir + "mask8-" + c.name + ".png"});
    }
    masked.insert(masked.end(), {in(c.input), dir + "host-" + c.name + ".png"});
    filtered.insert(filtered.end(), {in(c.input), dir + "host-filtered-" + c.name + ".png"});
    ASSERT_EQ(RunFilterhost(masked, config, hostLog), 0) << ReadText(hostLog);
    ASSERT_EQ(RunFilterhost(filtered, config, hostLog), 0) << ReadText(hostLog);
    // Partly selected pixels: within one step of GIMP's blend in linear light.
    const Comparison cmp = CompareWithHost(gimp, ReadPng(dir + "host-" + c.name + ".png"),
                                           ReadPng(dir + "host-filtered-" + c.name + ".png"), original,
                                           c.kind == 2 ? &mask : nullptr, 1);
    EXPECT_EQ(cmp.exactMismatches, 0) << cmp.firstMismatch;
    EXPECT_EQ(cmp.partialBeyond, 0) << cmp.firstMismatch << "; worst " << cmp.worstPartial;
    if (c.kind == 2) {
      EXPECT_GT(cmp.partialSamples, 0) << "the feathered ellipse left no pixel partly selected";
    }
    EXPECT_FALSE(SameSamples(gimp, original)) << "the layer was not filtered";
  }

  auto it = results.find("indexed");
  ASSERT_NE(it, results.end());
  std::string line;
  for (const std::string& w : it->second) line += w + " ";
  EXPECT_NE(line.find("error"), std::string::npos) << line;
  EXPECT_NE(line.find("indexed images cannot be filtered"), std::string::npos) << line;
}

}  // namespace
}  // namespace gimptest
