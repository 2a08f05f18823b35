// The preview dialog as a window manager (openbox under Xvfb) sees it:
// filterhost --dialog on the sample photograph sleeps while nobody touches
// it, carries the hints of a dialog, stays minimised when minimised, and a
// close from the window manager cancels the run.
#include "x_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using previewtest::ProcessCpuSeconds;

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
  EXPECT_NE(Property(window, "_NET_WM_NAME").find("\"Difference of Gaussians\""), std::string::npos);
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

}  // namespace
