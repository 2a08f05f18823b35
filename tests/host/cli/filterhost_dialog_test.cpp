// filterhost's dialog options as a user meets them: a scripted OK writes what
// the dialog showed, Cancel ends with exit status 3 and keeps the last-used
// values, --dialog without a display is refused with a way out, and a script
// that goes wrong says where.
#include "tests/host/child_process.h"
#include "tests/host/cli/filterhost_folder.h"
#include "host/imageio/image_file.h"
#include "tests/dialog/recorded_values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Runs the filterhost program as a child process, with an empty DISPLAY, and judges it by exit
// status, error text and the files it leaves. SetUp writes in.png first, since it is the input of
// each test. A test usually writes a small script of dialog actions, passes its path with
// --dialog-script, then compares the recorded values or the decoded pixels with those of a
// --no-dialog run given the expected values. Runs within one test share the folder and
// environment, so last-used values carry over from one to the next and their order matters.
class FilterhostDialog : public FilterhostFolderTest {
 protected:
  void SetUp() override {
    FilterhostFolderTest::SetUp();
    imageio::Document doc;
    std::string why;
    ASSERT_TRUE(imageio::AllocateDocument(doc, 120, 90, 8, imageio::Mode::rgb, 3, 0, why)) << why;
    // A repeatable pattern instead of a flat image, so that different widths give different
    // output. 7919 is 138 modulo 251, so the samples start 0, 138, 25 and take every value from 0
    // to 250 before repeating.
    for (size_t i = 0; i < doc.samples8.size(); ++i) doc.samples8[i] = uint8_t((i * 7919) % 251);
    Write("in.png", doc);
  }

  // The temporary stream closes at the end of its statement, so the script is complete on disk
  // before the returned path reaches a child.
  std::string Script(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name)) << text;
    return Path(name);
  }
  // filterhost with the module, its own preferences folder and no display.
  ChildResult Filterhost(std::vector<std::string> args) const {
    // Inserted in front, so a test's own options and the trailing input and output names keep
    // their order.
    args.insert(args.begin(), {"--plugin", DOG_MODULE_PATH, "--quiet"});
    // A copy, so that env itself stays without the empty DISPLAY.
    std::vector<std::string> noDisplay = env;
    noDisplay.push_back("DISPLAY=");
    return RunChild(FILTERHOST_PATH, args, noDisplay, dir);
  }
  // A failed read fails the test but does not stop it, and whatever doc then holds is returned.
  std::vector<uint8_t> Samples(const std::string& name) const {
    imageio::Document doc;
    std::string why;
    EXPECT_TRUE(imageio::ReadImageFile(Path(name), doc, why)) << why;
    return doc.samples8;
  }
  std::vector<double> RecordedValues(const std::string& name) const {
    return previewtest::RecordedValues(Path(name));
  }
  bool Exists(const std::string& name) const { return std::ifstream(Path(name)).good(); }
};

// The starting values of the dialog. DOGa=1 differs from each width the scripts type, so a record
// shows whether the typing took effect.
const std::vector<std::string> kValues = {"--param", "DOGa=1", "--param", "DOGb=4", "--param", "DOGc=100"};

TEST_F(FilterhostDialog, ScriptedOkWritesTheValuesTheDialogShowed) {
  // In the script, 11 is the first width's field and 1 is OK: typing 2 turns the starting 1, 4,
  // 100 into 2, 4, 100.
  std::vector<std::string> args = {"--dialog-script", Script("ok.txt", "type 11 2\nclick 1\n")};
  args.insert(args.end(), kValues.begin(), kValues.end());
  args.insert(args.end(), {"--record", Path("ok.json"), "in.png", "ok.png"});
  ChildResult ok = Filterhost(args);
  ASSERT_TRUE(ok.exited);
  ASSERT_EQ(ok.status, 0) << ok.errors;
  EXPECT_EQ(RecordedValues("ok.json"), (std::vector<double>{2, 4, 100}));

  ChildResult plain =
      Filterhost({"--no-dialog", "--param", "DOGa=2", "--param", "DOGb=4", "--param", "DOGc=100", "in.png", "ref.png"});
  ASSERT_EQ(plain.status, 0) << plain.errors;
  // Decoded samples are compared, not file bytes, so only the pixels have to agree.
  EXPECT_EQ(Samples("ok.png"), Samples("ref.png"));
}

// A width typed beyond its range is recorded as typed; playing the record
// back is not refused: a one-line notice says the plug-in clamps it, and it
// filters as with the range's end.
TEST_F(FilterhostDialog, RecordedTypedWidthBeyondItsRangePlaysBackClamped) {
  // The first width ranges from 0 to 4, so 7 must be recorded as 7 yet filter as 4.
  std::vector<std::string> args = {"--dialog-script", Script("wide.txt", "type 11 7\nclick 1\n")};
  args.insert(args.end(), kValues.begin(), kValues.end());
  args.insert(args.end(), {"--record", Path("wide.json"), "in.png", "wide.png"});
  ASSERT_EQ(Filterhost(args).status, 0);
  EXPECT_EQ(RecordedValues("wide.json"), (std::vector<double>{7, 4, 100}));

  ChildResult played = Filterhost({"--no-dialog", "--play", Path("wide.json"), "in.png", "played.png"});
  ASSERT_TRUE(played.exited);
  ASSERT_EQ(played.status, 0) << played.errors;
  EXPECT_NE(played.errors.find("wide.json: 7 is outside 0 to 4 for 'DOGa' (First width): played back, and the "
                               "plug-in holds it to 4, so this run differs from the one that recorded 7\n"),
            std::string::npos)
      << played.errors;
  ASSERT_EQ(Filterhost({"--no-dialog", "--param", "DOGa=4", "--param", "DOGb=4", "--param", "DOGc=100", "in.png",
                        "ref.png"})
                .status,
            0);
  EXPECT_EQ(Samples("played.png"), Samples("ref.png"));
  // Only playback is lenient: the same 7 given with --param is refused with status 2.
  EXPECT_EQ(Filterhost({"--no-dialog", "--param", "DOGa=7", "in.png", "refused.png"}).status, 2);

  // A negative width typed in the dialog filters as 0 does, there and played back.
  args = {"--dialog-script", Script("negative.txt", "type 11 -3\nclick 1\n")};
  args.insert(args.end(), kValues.begin(), kValues.end());
  args.insert(args.end(), {"--record", Path("negative.json"), "in.png", "negative.png"});
  ASSERT_EQ(Filterhost(args).status, 0);
  EXPECT_EQ(RecordedValues("negative.json"), (std::vector<double>{-3, 4, 100}));
  // The reference for the lower end: -3 must give the pixels of 0, both in the dialog run and in
  // the playback.
  ASSERT_EQ(Filterhost({"--no-dialog", "--param", "DOGa=0", "--param", "DOGb=4", "--param", "DOGc=100", "in.png",
                        "zero.png"})
                .status,
            0);
  EXPECT_EQ(Samples("negative.png"), Samples("zero.png"));
  played = Filterhost({"--no-dialog", "--play", Path("negative.json"), "in.png", "replayed.png"});
  EXPECT_NE(played.errors.find("holds it to 0, so this run differs"), std::string::npos) << played.errors;
  EXPECT_EQ(Samples("replayed.png"), Samples("zero.png"));
}

TEST_F(FilterhostDialog, CancelExitsWithThreeAndKeepsTheLastUsedValues) {
  // This run is confirmed with OK and so leaves 1, 4, 100 as the last-used values that the final
  // run checks.
  std::vector<std::string> first = {"--dialog-script", Script("ok.txt", "click 1\n")};
  first.insert(first.end(), kValues.begin(), kValues.end());
  first.insert(first.end(), {"in.png", "first.png"});
  ASSERT_EQ(Filterhost(first).status, 0);

  // Both the parameter 2 and the typed 3 differ from the stored 1, so either one leaking into the
  // last-used values would show in next.json.
  ChildResult cancelled = Filterhost({"--dialog-script", Script("cancel.txt", "type 11 3\nclick 23\nclick 2\n"),
                                      "--param", "DOGa=2", "in.png", "cancelled.png"});
  ASSERT_TRUE(cancelled.exited);
  EXPECT_EQ(cancelled.status, 3) << cancelled.errors;
  EXPECT_NE(cancelled.errors.find("cancelled in the dialog"), std::string::npos) << cancelled.errors;
  EXPECT_FALSE(Exists("cancelled.png"));

  // No --param here, so the dialog opens at the last-used values, and OK alone records them.
  ASSERT_EQ(Filterhost({"--dialog-script", Path("ok.txt"), "--record", Path("next.json"), "in.png", "next.png"}).status,
            0);
  EXPECT_EQ(RecordedValues("next.json"), (std::vector<double>{1, 4, 100}));
}

TEST_F(FilterhostDialog, DialogWithoutDisplayIsRefusedWithAWayToGiveValues) {
  ChildResult refused = Filterhost({"--dialog", "in.png", "out.png"});
  ASSERT_TRUE(refused.exited);
  EXPECT_EQ(refused.status, 2);
  // The refusal must name the missing display and each of the three other ways to supply values.
  for (const char* hint : {"display", "--param", "--play", "--dialog-script"})
    EXPECT_NE(refused.errors.find(hint), std::string::npos) << refused.errors;
  EXPECT_FALSE(Exists("out.png"));

  // The two options contradict each other, so giving both is refused as well.
  EXPECT_EQ(Filterhost({"--dialog", "--no-dialog", "in.png", "out.png"}).status, 2);
  // Without options and without a display the last-used values play back.
  ChildResult plain = Filterhost({"in.png", "out.png"});
  EXPECT_EQ(plain.status, 0) << plain.errors;
}

TEST_F(FilterhostDialog, ScriptErrorsAreReportedWithTheirLine) {
  ChildResult bad = Filterhost({"--dialog-script", Script("bad.txt", "click 9\nclick 99\n"), "in.png", "out.png"});
  ASSERT_TRUE(bad.exited);
  EXPECT_EQ(bad.status, 3);
  EXPECT_NE(bad.errors.find("bad.txt: line 2"), std::string::npos) << bad.errors;

  // A script file that does not exist gives status 2 instead, as other refused arguments do.
  ChildResult missing = Filterhost({"--dialog-script", Path("none.txt"), "in.png", "out.png"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.errors.find("none.txt"), std::string::npos) << missing.errors;
}

}  // namespace
