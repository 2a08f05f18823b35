// The preview dialog as a window manager (openbox under Xvfb) sees it:
// filterhost --dialog on the sample photograph sleeps while nobody touches
// it, carries the hints of a dialog, stays minimised when minimised, and a
// close from the window manager cancels the run; and the habits of desktop
// dialogs, checked against the same dialog driven by clicks on its bars.
#include "tests/dialog/expected_preview.h"
#include "host/imageio/image_file.h"
#include "tests/dialog/laid_out_items.h"
#include "tests/dialog/recorded_values.h"
#include "tests/dialog/x_session.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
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

  // filterhost with the dialog on the sample photograph (or another
  // input); the dialog's window id.
  std::string OpenDialog(const std::vector<std::string>& extra,
                         const std::string& input = std::string(DOG_SOURCE_DIR) + "/samples/coffee.png") {
    std::vector<std::string> args = {"--plugin", DOG_MODULE_PATH, "--quiet", "--dialog"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {input, Path("out.png")});
    host_ = StartChild(FILTERHOST_PATH, args, x_.Env(), folder_);
    if (host_.pid <= 0) return "";
    return x_.FindWindow({"--classname", "^filterhost$"});
  }
  std::string Property(const std::string& window, const std::string& name) const {
    return x_.Tool("/usr/bin/xprop", {"-id", window, name}).output;
  }
  // Waits until the window manager has shown the window where it stays (the
  // same origin twice, 100 ms apart), as a person would see it before
  // opening another document.
  bool WaitShownInPlace(const std::string& window) const {
    int left = -1, top = -1;
    for (int attempt = 0; attempt < 150; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      int x, y;
      const bool viewable = Property(window, "WM_STATE").find("Normal") != std::string::npos;
      if (viewable && x_.WindowOrigin(window, &x, &y) && x == left && y == top) return true;
      left = x;
      top = y;
    }
    return false;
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
  ASSERT_TRUE(WaitShownInPlace(first)) << "the first dialog never settled";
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

const std::vector<std::string> kStart = {"--param", "DOGa=1", "--param", "DOGb=4", "--param", "DOGc=100"};
const previewtest::View kStartView = {0, 0, 1.0f, 4.0f, 100.0f};

class DesktopHabits : public DesktopWindow {
 protected:
  void SetUp() override {
    DesktopWindow::SetUp();
    items_ = previewtest::LaidOutItems(DOG_MODULE_PATH, 1280, 1024);  // the session's screen
    ASSERT_GE(items_.size(), 24u);
  }

  ScriptedRun Scripted(const std::string& actions, const std::string& input) {
    const std::string script = Path("reference.txt"), record = Path("reference.json");
    std::ofstream(script) << actions << "snapshot " << Path("reference.png") << "\nclick 1\n";
    std::vector<std::string> env = x_.Env();
    env.push_back("DISPLAY=");
    std::vector<std::string> args = {"--plugin", DOG_MODULE_PATH, "--quiet", "--dialog-script", script, "--record",
                                     record};
    args.insert(args.end(), kStart.begin(), kStart.end());
    args.insert(args.end(), {input, Path("reference-out.png")});
    ChildResult run = RunChild(FILTERHOST_PATH, args, env, folder_);
    EXPECT_EQ(run.status, 0) << run.errors;
    return ScriptedRun{RecordedValues(record), Path("reference.png")};
  }
  ChildResult Xdotool(const std::vector<std::string>& args) const { return x_.Tool("/usr/bin/xdotool", args); }
  void Do(const std::vector<std::vector<std::string>>& steps) const {
    for (const std::vector<std::string>& step : steps) ASSERT_EQ(Xdotool(step).status, 0);
  }
  // The dialog's window, activated, and its content's corner on the screen.
  std::string Open(const std::vector<std::string>& extra, const std::string& input) {
    const std::string window = OpenDialog(extra, input);
    if (window.empty() || Xdotool({"windowactivate", "--sync", window}).status != 0 ||
        !x_.WindowOrigin(window, &left_, &top_))
      return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the first preview drawn
    return window;
  }
  static std::string Photo() { return std::string(DOG_SOURCE_DIR) + "/samples/coffee.png"; }
  // The dialog on the sample photograph at the start values, recording into
  // the file named (none when empty).
  std::string OpenPhoto(const std::string& record) {
    std::vector<std::string> args = kStart;
    if (!record.empty()) args.insert(args.end(), {"--record", Path(record)});
    return Open(args, Photo());
  }
  static imageio::Document ReadPhoto() {
    imageio::Document doc;
    std::string why;
    EXPECT_TRUE(imageio::ReadImageFile(Photo(), doc, why)) << why;
    return doc;
  }
  // A point of item n in the window (centre, or offset from its top left).
  std::vector<std::string> At(DialogItemIndex n, int dx = -1, int dy = -1) const {
    const Rect& r = items_[n - 1];
    return {std::to_string(dx < 0 ? (r.left + r.right) / 2 : r.left + dx),
            std::to_string(dy < 0 ? (r.top + r.bottom) / 2 : r.top + dy)};
  }
  std::vector<std::string> MoveTo(const std::string& window, DialogItemIndex n, int dx = -1, int dy = -1) const {
    std::vector<std::string> step = {"mousemove", "--window", window};
    for (const std::string& c : At(n, dx, dy)) step.push_back(c);
    return step;
  }
  // Presses at x, y of the preview area, moves by dx, dy in two steps and releases.
  void DragInArea(const std::string& window, int x, int y, int dx, int dy) const {
    Do({MoveTo(window, 3, x, y), {"mousedown", "1"}, MoveTo(window, 3, x + dx / 2, y + dy / 2),
        MoveTo(window, 3, x + dx, y + dy), {"mouseup", "1"}});
  }
  // Empty once the screen's preview area shows what the document shows at
  // that view (the screen is taken a few times, for the dialog to catch up).
  std::string AreaShows(const imageio::Document& doc, const previewtest::View& view) {
    const Rect& area = items_[2];
    const int width = area.right - area.left, height = area.bottom - area.top;
    const previewtest::Area expected = previewtest::ExpectedArea(doc, view, width, height);
    std::string difference = "no screenshot";
    for (int attempt = 0; attempt < 15 && !difference.empty(); ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      previewtest::Area shown;
      if (x_.Tool("/usr/bin/import", {"-window", "root", Path("screen.png")}).status != 0 ||
          !previewtest::ReadSnapshotArea(Path("screen.png"), left_ + area.left, top_ + area.top, width, height,
                                         &shown, &difference))
        continue;
      difference = previewtest::CompareAreas(expected, shown, width);
    }
    return difference;
  }
  // A document that overhangs the area by less than its bars' usable
  // lengths, so that a bar position is one document pixel.
  imageio::Document Overhanging(const std::string& name) {
    const Rect& area = items_[2];
    imageio::Document doc;
    std::string why;
    EXPECT_TRUE(imageio::AllocateDocument(doc, area.right - area.left + 600, area.bottom - area.top + 400, 8,
                                          imageio::Mode::rgb, 3, 0, why))
        << why;
    for (int y = 0; y < doc.height; ++y)
      for (int x = 0; x < doc.width; ++x)
        for (int c = 0; c < 3; ++c)
          doc.samples8[(size_t(y) * doc.width + x) * 3 + c] = uint8_t((x * (c + 1) + y * (3 - c) + (x ^ y) * 7) % 256);
    EXPECT_TRUE(imageio::WriteImageFile(Path(name), doc, why)) << why;
    return doc;
  }

  std::vector<Rect> items_;
  int left_ = -1, top_ = -1;
};

// Shift+Tab from G back to w2 (past its step buttons), typing, Up in w2's
// text; Tab to G, Page Up and Up; Tab on to w1 (through the row below the
// preview) and a width beyond its range; Return. The values recorded are
// those of the same clicks on the bars.
TEST_F(DesktopHabits, KeysMoveBackwardsAndActAsTheBars) {
  const std::string window = OpenPhoto("keys.json");
  ASSERT_NE(window, "") << "no dialog window appeared";
  std::vector<std::string> toW1 = {"key", "--delay", "60"};
  toW1.insert(toW1.end(), 9, "Tab");  // 23, 24, 6, 8, 7, 9, 2, 1, 11
  Do({{"key", "--delay", "60", "shift+Tab", "shift+Tab", "shift+Tab"}, {"type", "--delay", "60", "3"},
      {"key", "--delay", "60", "Up", "Tab", "Tab", "Tab", "Page_Up", "Up"}, toW1, {"type", "--delay", "60", "7"},
      {"key", "--delay", "60", "Return"}});
  ChildResult run = WaitForHost();
  ASSERT_EQ(run.status, 0) << run.errors;
  const ScriptedRun reference = Scripted("type 16 3\nbar 15 inc\nbar 20 pageinc\nbar 20 inc\ntype 11 7\n", Photo());
  EXPECT_EQ(RecordedValues(Path("keys.json")), reference.values);
  EXPECT_EQ(reference.values.at(0), 7.0);
}

// Tab from G goes through the step buttons and the row below the preview to
// OK; Space on Preview switches it off (the area shows the photograph
// unfiltered) and Space on OK confirms.
TEST_F(DesktopHabits, TabReachesOkAndSpacePresses) {
  const std::string window = OpenPhoto("space.json");
  ASSERT_NE(window, "") << "no dialog window appeared";
  Do({{"key", "--delay", "60", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "space"}});  // 23, 24, 6, 8, 7, 9
  const imageio::Document doc = ReadPhoto();
  previewtest::View view = kStartView;
  view.preview = false;
  EXPECT_EQ(AreaShows(doc, view), "") << "Space on Preview did not switch it off";
  Do({{"key", "--delay", "60", "Tab", "Tab", "space"}});  // 2, 1
  ChildResult run = WaitForHost();
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(RecordedValues(Path("space.json")), (std::vector<double>{1, 4, 100}));
}

// A drag inside the preview keeps the grabbed pixel under the pointer: 30
// pixels across and 20 down move the piece by as many document pixels at
// 100%, and by a third of that at 300%. A wheel notch pans a tenth of the
// area (with Shift, across), at 300% a tenth of what the area shows.
TEST_F(DesktopHabits, DragFollowsTheHandAndTheWheelPansATenth) {
  const imageio::Document doc = Overhanging("wide.png");
  const std::string window = Open(kStart, Path("wide.png"));
  ASSERT_NE(window, "") << "no dialog window appeared";
  const Rect& area = items_[2];
  const int width = area.right - area.left, height = area.bottom - area.top;
  previewtest::View view = kStartView;
  view.px = (doc.width - width) / 2;
  view.py = (doc.height - height) / 2;
  EXPECT_EQ(AreaShows(doc, view), "") << "at the start";

  DragInArea(window, 200, 200, 30, 20);
  view.px -= 30;
  view.py -= 20;
  EXPECT_EQ(AreaShows(doc, view), "") << "after a drag at 100%";

  Do({MoveTo(window, 3), {"click", "--repeat", "1", "5"}});
  view.py += (height + 5) / 10;
  EXPECT_EQ(AreaShows(doc, view), "") << "after a wheel notch at 100%";
  Do({{"keydown", "shift"}, {"click", "5"}, {"keyup", "shift"}});
  view.px += (width + 5) / 10;
  EXPECT_EQ(AreaShows(doc, view), "") << "after a notch across at 100%";

  Do({MoveTo(window, 7), {"click", "--repeat", "2", "--delay", "150", "1"}});  // zoom in twice: 300%
  view.zoom = 3;
  EXPECT_EQ(AreaShows(doc, view), "") << "at 300%";
  DragInArea(window, 300, 300, 30, 30);
  view.px -= 10;
  view.py -= 10;
  EXPECT_EQ(AreaShows(doc, view), "") << "after a drag at 300%";
  Do({{"click", "5"}});
  view.py += int(std::lround(height * 0.1 / 3));
  EXPECT_EQ(AreaShows(doc, view), "") << "after a wheel notch at 300%";
  Do({{"key", "Return"}});
  EXPECT_EQ(WaitForHost().status, 0);
}

// A thumb held still mid-drag already shows its value's preview and text;
// released there it keeps that value, the one a scripted drag to the same
// position gives. Holding a step button or a bar's arrow for 1.5 s steps
// many times.
TEST_F(DesktopHabits, ThumbsTrackLiveAndHeldButtonsRepeat) {
  const std::string window = OpenPhoto("thumb.json");
  ASSERT_NE(window, "") << "no dialog window appeared";
  const imageio::Document doc = ReadPhoto();
  const std::string photo = Photo();

  // w1's bar (item 10): its thumb stands for 1.0 of 0 ... 4 over the track.
  const Rect& bar = items_[9];
  const int usable = bar.right - bar.left - 56, travel = bar.right - bar.left - 48;
  const int thumbOffset = int(std::lround(std::lround(1.0 * (usable - 1) / 4.0) * double(travel) / usable));
  const int thumbX = 16 + thumbOffset + 8, y = (bar.bottom - bar.top) / 2;
  Do({MoveTo(window, 10, thumbX, y), {"mousedown", "1"}, MoveTo(window, 10, thumbX + 20, y),
      MoveTo(window, 10, thumbX + 40, y)});
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  ASSERT_EQ(x_.Tool("/usr/bin/import", {"-window", "root", Path("held.png")}).status, 0);
  Do({{"mouseup", "1"}});

  // G's up button (item 23), then the increment arrow of G's bar (item 20),
  // each held for 1.5 s: a first repeat after 0.4 s, then 20 a second.
  Do({MoveTo(window, 23), {"mousedown", "1"}, {"sleep", "1.5"}, {"mouseup", "1"}});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Do({{"key", "Return"}});
  ASSERT_EQ(WaitForHost().status, 0);
  const std::vector<double> recorded = RecordedValues(Path("thumb.json"));
  ASSERT_EQ(recorded.size(), 3u);
  EXPECT_GT(recorded[0], 1.0);
  EXPECT_GT(recorded[2], 150.0) << "the held button stepped five times or fewer";

  // The screen while the thumb was held showed the value it then kept.
  const Rect& area = items_[2];
  const int width = area.right - area.left, height = area.bottom - area.top;
  previewtest::View view = kStartView;
  view.w1 = float(recorded[0]);
  previewtest::Area held;
  std::string why;
  ASSERT_TRUE(previewtest::ReadSnapshotArea(Path("held.png"), left_ + area.left, top_ + area.top, width, height,
                                            &held, &why))
      << why;
  EXPECT_EQ(previewtest::CompareAreas(previewtest::ExpectedArea(doc, view, width, height), held, width), "");
  const int position = int(std::lround(recorded[0] * (usable - 1) / 4.0));
  const ScriptedRun reference = Scripted("thumb 10 " + std::to_string(position) + "\n", photo);
  EXPECT_EQ(reference.values.at(0), recorded[0]);

  // The bar's arrow, held from G = 0.
  std::vector<std::string> again = {"--param", "DOGa=1", "--param", "DOGb=4", "--param", "DOGc=0", "--record",
                                    Path("arrow.json")};
  const std::string second = Open(again, photo);
  ASSERT_NE(second, "");
  Do({MoveTo(second, 20, bar.right - bar.left - 8, y), {"mousedown", "1"}, {"sleep", "1.5"}, {"mouseup", "1"}});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Do({{"key", "Return"}});
  ASSERT_EQ(WaitForHost().status, 0);
  EXPECT_GT(RecordedValues(Path("arrow.json")).at(2), 50.0) << "the held arrow stepped five times or fewer";
}

// OK carries the default button's outline, and the toolkit's widgets stay
// drawn over the window's pixels.
TEST_F(DesktopHabits, DefaultOutlineAndWidgetsAreDrawn) {
  const std::string window = OpenPhoto("");
  ASSERT_NE(window, "") << "no dialog window appeared";
  ASSERT_EQ(x_.Tool("/usr/bin/import", {"-window", "root", Path("screen.png")}).status, 0);
  // OK's outline, 3 pixels wide, starts 4 pixels outside it.
  const Rect& ok = items_[0];
  const int middle = (ok.top + ok.bottom) / 2;
  previewtest::Area ring, beyond, arrow;
  std::string why;
  ASSERT_TRUE(previewtest::ReadSnapshotArea(Path("screen.png"), left_ + ok.left - 3, top_ + middle, 1, 1, &ring, &why))
      << why;
  ASSERT_TRUE(previewtest::ReadSnapshotArea(Path("screen.png"), left_ + ok.left - 7, top_ + middle, 1, 1, &beyond,
                                            &why));
  EXPECT_EQ(ring, (previewtest::Area{0, 0, 0}));
  EXPECT_NE(beyond, (previewtest::Area{0, 0, 0}));
  // w1's bar (item 10), untouched since the dialog opened, shows its right
  // arrow's dark triangle.
  const Rect& bar = items_[9];
  ASSERT_TRUE(previewtest::ReadSnapshotArea(Path("screen.png"), left_ + bar.right - 8, top_ + (bar.top + bar.bottom) / 2,
                                            1, 1, &arrow, &why));
  EXPECT_LT(int(arrow[0]) + arrow[1] + arrow[2], 200) << "the scroll bar's arrow is not drawn";
  ASSERT_EQ(Xdotool({"key", "Return"}).status, 0);
  EXPECT_EQ(WaitForHost().status, 0);
}

}  // namespace
