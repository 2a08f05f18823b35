// GIMP sessions of the bridge under Xvfb: the last values kept across a
// restart of GIMP; interactive runs with the dialog driven by its script,
// recording what the dialog confirmed for the next run with last values; and
// the menu entry used as a person does, with the dialog in a real window
// that sleeps while nobody touches it.
#include "tests/gimp/gimp_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace gimptest {
namespace {

struct Values {
  std::string w1, w2, gain;
};

TEST(GimpSession, LastValuesSurviveARestartAndTheDialogRecordsWhatItConfirmed) {
  const std::string missing = MissingForGimp();
  if (!missing.empty()) GTEST_SKIP() << missing;
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";

  TempFolder folder;
  const std::string dir = folder.path() + "/";
  const std::string prelude = "(load \"" + SourceDir() +
                              "/tests/gimp/bridge-cases.scm\")\n";
  const std::string first = dir + "first.png", second = dir + "second.png";
  WritePng(first, MakeImage(40, 30, 3, false, 8, 11));
  WritePng(second, MakeImage(44, 32, 3, true, 8, 12));
  const Values recorded{"0.75", "5.5", "120.0"};
  const Values typed{"1.25", "2.5", "60.0"};

  // First start, on a fresh profile and without the module's preferences
  // file: the dialog opens at the settings' defaults and OK filters with
  // them; then a non-interactive run records its values.
  const std::string dialog = dir + "dialog.txt";
  WriteText(dir + "first.scm", prelude + "(open-results \"" + dir + "first.txt\")\n" +
                                   "(run-interactive \"first-run\" \"" + first + "\" \"" + dir +
                                   "out-first-run.png\" \"" + dialog + "\" \"click 1\\n\")\n" +
                                   "(run-case \"recorded\" \"" + first + "\" \"" + dir + "out-recorded.png\" \"\" 0 0 0 " +
                                   "(filter-with " + recorded.w1 + " " + recorded.w2 + " " + recorded.gain + "))\n" +
                                   "(close-results)\n");
  ASSERT_EQ(RunGimp(dir + "profile-1", dir + "first.scm", true, dir + "first.log",
                    {"FILTERHOST_GIMP_DIALOG_SCRIPT=" + dialog}),
            0)
      << ReadText(dir + "first.log");
  auto firstResults = ReadResults(dir + "first.txt");
  ASSERT_FALSE(firstResults["first-run"].empty()) << ReadText(dir + "first.log");
  ASSERT_EQ(firstResults["first-run"][0], "ok") << ReadText(dir + "first.log");
  ASSERT_EQ(firstResults["recorded"].at(0), "ok") << ReadText(dir + "first.log");
  ASSERT_EQ(RunFilterhost({"--quiet", "--param", "DOGa=1", "--param", "DOGb=4", "--param", "DOGc=100", first,
                           dir + "host-first-run.png"},
                          dir + "filterhost-config", dir + "filterhost.log"),
            0)
      << ReadText(dir + "filterhost.log");
  EXPECT_TRUE(SameSamples(ReadPng(dir + "out-first-run.png"), ReadPng(dir + "host-first-run.png")))
      << "GIMP's first run did not filter with w1 = 1, w2 = 4, G = 100";

  // Second start, a fresh profile that carries only GIMP's saved parasites
  // over: with last values, then the dialog three times (confirmed as it
  // opens, with typed values, cancelled), then with last values again.
  std::filesystem::create_directories(dir + "profile-2");
  std::filesystem::copy_file(dir + "profile-1/parasiterc", dir + "profile-2/parasiterc");
  const std::string script =
      prelude + "(open-results \"" + dir + "second.txt\")\n" +
      "(run-case \"replayed\" \"" + second + "\" \"" + dir + "out-replayed.png\" \"\" 0 0 0 filter-with-last-values)\n" +
      "(run-interactive \"confirmed\" \"" + second + "\" \"" + dir + "out-confirmed.png\" \"" + dialog +
      "\" \"snapshot " + dir + "dialog.png\\nclick 1\\n\")\n" +
      "(run-interactive \"typed\" \"" + second + "\" \"" + dir + "out-typed.png\" \"" + dialog + "\" \"type 11 " +
      typed.w1 + "\\ntype 16 " + typed.w2 + "\\ntype 21 " + typed.gain + "\\nclick 1\\n\")\n" +
      "(run-interactive \"cancelled\" \"" + second + "\" \"" + dir + "out-cancelled.png\" \"" + dialog +
      "\" \"type 11 3.5\\nclick 2\\n\")\n" +
      "(run-case \"repeated\" \"" + second + "\" \"" + dir + "out-repeated.png\" \"\" 0 0 0 filter-with-last-values)\n" +
      "(close-results)\n";
  WriteText(dir + "second.scm", script);
  ASSERT_EQ(RunGimp(dir + "profile-2", dir + "second.scm", true, dir + "second.log",
                    {"FILTERHOST_GIMP_DIALOG_SCRIPT=" + dialog}),
            0)
      << ReadText(dir + "second.log");
  auto results = ReadResults(dir + "second.txt");

  auto expect = [&](const std::string& name, const std::string& in, const Values& v) {
    SCOPED_TRACE(name);
    const std::vector<std::string>& r = results[name];
    ASSERT_FALSE(r.empty()) << "no result\n" << ReadText(dir + "second.log");
    ASSERT_EQ(r[0], "ok") << testing::PrintToString(r) << "\n" << ReadText(dir + "second.log");
    const std::string host = dir + "host-" + name + ".png";
    ASSERT_EQ(RunFilterhost({"--quiet", "--param", "DOGa=" + v.w1, "--param", "DOGb=" + v.w2, "--param",
                             "DOGc=" + v.gain, in, host},
                            dir + "filterhost-config", dir + "filterhost.log"),
              0)
        << ReadText(dir + "filterhost.log");
    EXPECT_TRUE(SameSamples(ReadPng(dir + "out-" + name + ".png"), ReadPng(host)));
  };
  expect("replayed", second, recorded);
  expect("confirmed", second, recorded);
  expect("typed", second, typed);
  // Cancel (which Script-Fu does not take for an error) leaves the layer as
  // it was and the last values as they were.
  ASSERT_FALSE(results["cancelled"].empty());
  EXPECT_EQ(results["cancelled"][0], "ok") << testing::PrintToString(results["cancelled"]);
  EXPECT_TRUE(SameSamples(ReadPng(dir + "out-cancelled.png"), ReadPng(second)));
  expect("repeated", second, typed);
  EXPECT_TRUE(std::filesystem::exists(dir + "dialog.png")) << "the dialog was not shown";
}

// As a person uses it: the image in GIMP's window, the filter chosen from
// Filters > Band Pass with the keyboard, its dialog in a real window above
// the image window, idle while untouched, confirmed with OK.
TEST(GimpSession, TheMenuEntryOpensTheDialogAboveTheImageWindow) {
  const std::string missing = MissingForGimp();
  if (!missing.empty()) GTEST_SKIP() << missing;
  for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/xprop"})
    if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed (Debian packages xvfb, xdotool, x11-utils)";

  TempFolder folder;
  const std::string dir = folder.path() + "/";
  const std::string in = dir + "in.png";
  WritePng(in, MakeImage(40, 30, 3, true, 8, 21));
  // A run with values first, so that the dialog opens with them.
  const Values values{"1.5", "3.0", "90.0"};
  WriteText(dir + "menu.scm", "(load \"" + SourceDir() + "/tests/gimp/bridge-cases.scm\")\n" +
                                  "(open-results \"" + dir + "results.txt\")\n" +
                                  "(run-case \"first\" \"" + in + "\" \"" + dir + "out-first.png\" \"\" 0 0 0 " +
                                  "(filter-with " + values.w1 + " " + values.w2 + " " + values.gain + "))\n" +
                                  "(run-from-menu \"menu\" \"" + in + "\" \"" + dir + "out-menu.png\")\n" +
                                  "(close-results)\n");
  std::string command = "env MENU_REPORT=" + dir + "menu.txt DOG_SOURCE_DIR=" + SourceDir() + " DOG_BUILD_DIR=" +
                        BuildDir() + " bash " + SourceDir() + "/tests/gimp/run-gimp.sh --gui --drive " + SourceDir() +
                        "/tests/gimp/drive-menu.sh " + dir + "profile " + dir + "menu.scm >" + dir + "gimp.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(dir + "gimp.log");

  auto report = ReadResults(dir + "menu.txt");
  ASSERT_FALSE(report["image"].empty()) << ReadText(dir + "gimp.log");
  ASSERT_FALSE(report["dialog"].empty()) << "the menu entry did not open the dialog\n" << ReadText(dir + "gimp.log");
  EXPECT_EQ(report["transient-for"], std::vector<std::string>{report["image"][0]})
      << "the dialog is not kept above the image window";
  EXPECT_EQ(report["window-type"], std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
  // The title names the image as GIMP does: a duplicate of in.png, which
  // GIMP's own window calls [Untitled].
  EXPECT_EQ(report["title"], (std::vector<std::string>{"Difference", "of", "Gaussians", "-", "[Untitled]"}));
  // Five seconds in which nobody touches the dialog cost the plug-in process
  // less than 2 % of a core.
  ASSERT_EQ(report["idle-cpu"].size(), 1u) << ReadText(dir + "gimp.log");
  std::printf("idle dialog in GIMP's plug-in process: %s %% of a core\n", report["idle-cpu"][0].c_str());
  EXPECT_LT(std::stod(report["idle-cpu"][0]), 2.0) << "idle dialog in GIMP";

  auto results = ReadResults(dir + "results.txt");
  ASSERT_EQ(results["menu"], std::vector<std::string>{"ok"}) << ReadText(dir + "gimp.log");
  ASSERT_EQ(RunFilterhost({"--quiet", "--param", "DOGa=" + values.w1, "--param", "DOGb=" + values.w2, "--param",
                           "DOGc=" + values.gain, in, dir + "host.png"},
                          dir + "filterhost-config", dir + "filterhost.log"),
            0)
      << ReadText(dir + "filterhost.log");
  EXPECT_TRUE(SameSamples(ReadPng(dir + "out-menu.png"), ReadPng(dir + "host.png")));
}

}  // namespace
}  // namespace gimptest
