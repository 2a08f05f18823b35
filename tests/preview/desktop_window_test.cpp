// The preview dialog as a window manager (openbox under Xvfb) sees it:
// filterhost --dialog on the sample photograph sleeps while nobody touches
// it, carries the hints of a dialog, stays minimised when minimised, and a
// close from the window manager cancels the run; and the habits of desktop
// dialogs, checked against the same dialog driven by clicks on its bars.
#include "expected_preview.h"
#include "recorded_values.h"
#include "x_session.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using previewtest::ProcessCpuSeconds;
using previewtest::RecordedValues;

class DesktopWindow : public previewtest::RealWindowTest {
 protected:
  void SetUp() override { StartSession(true); }

  // filterhost with the dialog on the sample photograph; the dialog's window id.
  std::string OpenDialog(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--plugin", DOG_MODULE_PATH, "--quiet", "--dialog"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {std::string(DOG_SOURCE_DIR) + "/samples/coffee.png", Path("out.png")});
    host_ = StartChild(FILTERHOST_PATH, args, x_.Env(), folder_);
    if (host_.pid <= 0) return "";
    return x_.FindWindow({"--classname", "^filterhost$"});
  }
  std::string Property(const std::string& window, const std::string& name) const {
    return x_.Tool("/usr/bin/xprop", {"-id", window, name}).output;
  }
  ChildResult WaitForHost() {
    ChildResult run = FinishChild(&host_);
    host_.pid = -1;
    return run;
  }
};

TEST_F(DesktopWindow, IdleDialogSleepsCarriesDialogHintsAndClosesAsCancel) {
  const std::string window = OpenDialog({});
  ASSERT_NE(window, "") << "no dialog window appeared";
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the first preview drawn

  // Five seconds in which nobody touches the dialog.
  const double before = ProcessCpuSeconds(host_.pid);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const double share = (ProcessCpuSeconds(host_.pid) - before) / 5.0;
  std::printf("idle dialog: %.2f %% of a core\n", share * 100.0);
  EXPECT_LT(share, 0.02);

  EXPECT_NE(Property(window, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos);
  EXPECT_NE(Property(window, "WM_CLASS").find("\"filterhost\", \"Filterhost\""), std::string::npos)
      << Property(window, "WM_CLASS");
  EXPECT_NE(Property(window, "_NET_WM_NAME").find("\"Difference of Gaussians - coffee.png\""), std::string::npos)
      << Property(window, "_NET_WM_NAME");
  // Offered: moving and closing (Motif functions 0x24), title, border and menu.
  EXPECT_NE(Property(window, "_MOTIF_WM_HINTS").find("0x3, 0x24, 0x1a"), std::string::npos)
      << Property(window, "_MOTIF_WM_HINTS");
  const std::string actions = Property(window, "_NET_WM_ALLOWED_ACTIONS");
  EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos) << actions;
  EXPECT_EQ(actions.find("RESIZE"), std::string::npos) << actions;

  // Minimised, it stays minimised.
  ASSERT_EQ(x_.Tool("/usr/bin/xdotool", {"windowminimize", window}).status, 0);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_NE(Property(window, "WM_STATE").find("Iconic"), std::string::npos) << Property(window, "WM_STATE");

  // The window manager's close is Cancel: exit status 3 and no file.
  ASSERT_EQ(x_.Tool("/usr/bin/wmctrl", {"-i", "-c", window}).status, 0);
  ChildResult run = WaitForHost();
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.status, 3) << run.errors;
  EXPECT_FALSE(std::ifstream(Path("out.png")).good());
}

// A second dialog (another document's run) opens beside the first, not over
// it; SIGTERM while a dialog is open ends that run as Cancel does.
TEST_F(DesktopWindow, SecondDialogOpensApartAndSigtermCancels) {
  const std::string first = OpenDialog({});
  ASSERT_NE(first, "") << "no dialog window appeared";
  ChildProcess second = StartChild(FILTERHOST_PATH,
                                   {"--plugin", DOG_MODULE_PATH, "--quiet", "--dialog",
                                    std::string(DOG_SOURCE_DIR) + "/samples/coffee.png", Path("second.png")},
                                   x_.Env(), folder_);
  ASSERT_GT(second.pid, 0);
  std::string other;
  for (int attempt = 0; attempt < 100 && other.empty(); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::istringstream found(x_.Tool("/usr/bin/xdotool", {"search", "--classname", "^filterhost$"}).output);
    for (std::string id; std::getline(found, id);)
      if (!id.empty() && id != first) other = id;
  }
  ASSERT_NE(other, "") << "the second dialog did not appear";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int left1, top1, left2, top2;
  ASSERT_TRUE(x_.WindowOrigin(first, &left1, &top1));
  ASSERT_TRUE(x_.WindowOrigin(other, &left2, &top2));
  EXPECT_TRUE(std::abs(left1 - left2) >= 16 || std::abs(top1 - top2) >= 16)
      << left1 << "," << top1 << " and " << left2 << "," << top2;

  kill(second.pid, SIGTERM);
  ChildResult ended = FinishChild(&second);
  ASSERT_TRUE(ended.exited);
  EXPECT_EQ(ended.status, 3) << ended.errors;
  EXPECT_EQ(ended.output, "");
  EXPECT_FALSE(std::ifstream(Path("second.png")).good());
  // The first dialog is still up and still answers.
  ASSERT_EQ(x_.Tool("/usr/bin/xdotool", {"windowactivate", "--sync", first}).status, 0);
  ASSERT_EQ(x_.Tool("/usr/bin/xdotool", {"key", "Escape"}).status, 0);
  EXPECT_EQ(WaitForHost().status, 3);
}

// The same dialog driven by a script without a display: the values it
// records and its snapshot, for the real window's results to match.
struct ScriptedRun {
  std::vector<double> values;
  std::string snapshot;
};

class DesktopHabits : public DesktopWindow {
 protected:
  ScriptedRun Scripted(const std::string& actions) {
    const std::string script = Path("reference.txt"), record = Path("reference.json");
    std::ofstream(script) << actions << "snapshot " << Path("reference.png") << "\nclick 1\n";
    std::vector<std::string> env = x_.Env();
    env.push_back("DISPLAY=");
    ChildResult run = RunChild(FILTERHOST_PATH,
                               {"--plugin", DOG_MODULE_PATH, "--quiet", "--dialog-script", script, "--param", "DOGa=1",
                                "--param", "DOGb=4", "--param", "DOGc=100", "--record", record,
                                std::string(DOG_SOURCE_DIR) + "/samples/coffee.png", Path("reference-out.png")},
                               env, folder_);
    EXPECT_EQ(run.status, 0) << run.errors;
    return ScriptedRun{RecordedValues(record), Path("reference.png")};
  }
  ChildResult Xdotool(const std::vector<std::string>& args) const { return x_.Tool("/usr/bin/xdotool", args); }
};

const std::vector<std::string> kStart = {"--param", "DOGa=1", "--param", "DOGb=4", "--param", "DOGc=100"};

// Shift+Tab from G to w2, typing, Up in w2's text; Tab to G, Page Up and Up;
// Tab to w1 and a width beyond its range; Return. The values recorded are
// those of the same clicks on the bars.
TEST_F(DesktopHabits, KeysMoveBackwardsAndActAsTheBars) {
  std::vector<std::string> args = kStart;
  args.insert(args.end(), {"--record", Path("keys.json")});
  const std::string window = OpenDialog(args);
  ASSERT_NE(window, "") << "no dialog window appeared";
  ASSERT_EQ(Xdotool({"windowactivate", "--sync", window}).status, 0);
  for (const std::vector<std::string>& step :
       std::vector<std::vector<std::string>>{{"key", "--delay", "60", "shift+Tab"}, {"type", "--delay", "60", "3"},
                                             {"key", "--delay", "60", "Up", "Tab", "Page_Up", "Up", "Tab"},
                                             {"type", "--delay", "60", "7"}, {"key", "--delay", "60", "Return"}})
    ASSERT_EQ(Xdotool(step).status, 0);
  ChildResult run = WaitForHost();
  ASSERT_EQ(run.status, 0) << run.errors;
  const ScriptedRun reference = Scripted("type 16 3\nbar 15 inc\nbar 20 pageinc\nbar 20 inc\ntype 11 7\n");
  EXPECT_EQ(RecordedValues(Path("keys.json")), reference.values);
  EXPECT_EQ(reference.values.at(0), 7.0);
}

// The wheel over the preview pans down, with Shift across; a drag pans with
// the content following the pointer: the area then shows what the same
// clicks on the pan bars show. OK carries the default button's outline.
TEST_F(DesktopHabits, WheelAndDragPanThroughTheBarsPositions) {
  const std::string window = OpenDialog(kStart);
  ASSERT_NE(window, "") << "no dialog window appeared";
  ASSERT_EQ(Xdotool({"windowactivate", "--sync", window}).status, 0);
  int left = -1, top = -1;
  ASSERT_TRUE(x_.WindowOrigin(window, &left, &top));
  // Preview area: item 3, 12 ... 332 both ways (resources/dialogs.rtext).
  const int areaLeft = 12, areaTop = 12, size = 320;
  for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
           {"mousemove", "--window", window, "170", "170"},
           {"click", "--repeat", "3", "--delay", "80", "5"},
           {"keydown", "shift"},
           {"click", "--repeat", "2", "--delay", "80", "5"},
           {"keyup", "shift"},
           {"mousedown", "1"},
           {"mousemove", "--window", window, "185", "180"},
           {"mousemove", "--window", window, "200", "190"},
           {"mouseup", "1"}})
    ASSERT_EQ(Xdotool(step).status, 0);

  std::string clicks = "bar 5 inc\nbar 5 inc\nbar 5 inc\nbar 4 inc\nbar 4 inc\n";
  for (int i = 0; i < 30; ++i) clicks += "bar 4 dec\n";
  for (int i = 0; i < 20; ++i) clicks += "bar 5 dec\n";
  const ScriptedRun reference = Scripted(clicks);
  previewtest::Area expected, shown;
  std::string why;
  ASSERT_TRUE(previewtest::ReadSnapshotArea(reference.snapshot, areaLeft, areaTop, size, size, &expected, &why)) << why;
  std::string difference = "no screenshot";
  for (int attempt = 0; attempt < 25 && !difference.empty(); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (x_.Tool("/usr/bin/import", {"-window", "root", Path("screen.png")}).status != 0) continue;
    if (!previewtest::ReadSnapshotArea(Path("screen.png"), left + areaLeft, top + areaTop, size, size, &shown, &why))
      continue;
    difference = previewtest::CompareAreas(expected, shown, size);
  }
  EXPECT_EQ(difference, "") << "screenshot: " << Path("screen.png");

  // OK is 358, 656 to 380, 740: its outline, 3 pixels wide, starts 4 pixels
  // outside it (columns 652 to 654 on its left).
  previewtest::Area ring, beyond;
  ASSERT_TRUE(previewtest::ReadSnapshotArea(Path("screen.png"), left + 653, top + 368, 1, 1, &ring, &why)) << why;
  ASSERT_TRUE(previewtest::ReadSnapshotArea(Path("screen.png"), left + 649, top + 368, 1, 1, &beyond, &why)) << why;
  EXPECT_EQ(ring, (previewtest::Area{0, 0, 0}));
  EXPECT_NE(beyond, (previewtest::Area{0, 0, 0}));
  // The toolkit's widgets stay drawn over the window's pixels: w1's bar
  // (item 10, 42 to 58 down, 376 to 616 across), untouched since the dialog
  // opened, shows its right arrow's dark triangle.
  previewtest::Area arrow;
  ASSERT_TRUE(previewtest::ReadSnapshotArea(Path("screen.png"), left + 608, top + 50, 1, 1, &arrow, &why)) << why;
  EXPECT_LT(int(arrow[0]) + arrow[1] + arrow[2], 200) << "the scroll bar's arrow is not drawn";
  ASSERT_EQ(Xdotool({"key", "Return"}).status, 0);
  EXPECT_EQ(WaitForHost().status, 0);
}

}  // namespace
