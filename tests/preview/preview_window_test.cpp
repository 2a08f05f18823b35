// The real dialog on a display (Xvfb): filterhost --dialog on the sample
// photograph, keys typed through the X server, a screenshot of the dialog
// whose preview area must show the photograph's centre filtered at the typed
// values, and Return for OK, after which the written file must equal a run
// without the dialog at those values.
#include "child_process.h"
#include "expected_preview.h"
#include "host/imageio/image_file.h"
#include "platform/control.h"
#include "platform/dialogs.h"
#include "platform/resources.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

bool Installed(const std::string& tool) {
  return std::system(("command -v " + tool + " > /dev/null 2>&1").c_str()) == 0;
}

// The preview area's rectangle in the module's template, read through the
// platform's own dialog model without a display.
Rect TemplateArea() {
  Rect area = {0, 0, 0, 0};
  PlatformSetDialogBackend(kPlatformDialogScripted);
  const SInt16 file = PlatformOpenResFile(DOG_MODULE_PATH);
  if (file == kResFileNotOpened) return area;
  if (DialogRef dialog = GetNewDialog(9998, nullptr, reinterpret_cast<WindowRef>(-1))) {
    DialogItemType kind;
    Handle h;
    GetDialogItem(dialog, 3, &kind, &h, &area);
    DisposeDialog(dialog);
  }
  CloseResFile(file);
  return area;
}

class PreviewWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"})
      if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed (see scripts/packages.txt)";
    folder_ = dogtest::MakeTempFolder("dog-preview-window");
    ASSERT_FALSE(folder_.empty());
    // -displayfd 1: the server picks a free display and writes its number.
    xvfb_ = StartChild("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {},
                       folder_);
    ASSERT_GT(xvfb_.pid, 0);
    std::string number;
    char ch;
    while (read(xvfb_.stdoutFd, &ch, 1) == 1 && ch != '\n') number += ch;
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_ = ":" + number;
  }
  void TearDown() override {
    if (host_.pid > 0) {
      kill(host_.pid, SIGTERM);
      FinishChild(&host_);
    }
    if (xvfb_.pid > 0) {
      kill(xvfb_.pid, SIGTERM);
      FinishChild(&xvfb_);
    }
    // A failed run keeps its folder (screenshots, logs) for a look.
    if (!HasFailure()) dogtest::RemoveTempFolder(folder_);
  }

  std::vector<std::string> Env() const {
    return {"DISPLAY=" + display_, "XDG_CONFIG_HOME=" + folder_, "TMPDIR=" + folder_};
  }
  ChildResult Tool(const std::string& program, const std::vector<std::string>& args) const {
    return RunChild(program, args, Env(), folder_);
  }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  std::string folder_, display_;
  ChildProcess xvfb_, host_;
};

TEST_F(PreviewWindow, TypedValueShowsLiveAndOkWritesTheFilteredFile) {
  const std::string photo = std::string(DOG_SOURCE_DIR) + "/samples/coffee.png";
  host_ = StartChild(FILTERHOST_PATH,
                     {"--plugin", DOG_MODULE_PATH, "--quiet", "--dialog", "--param", "DOGa=1", "--param", "DOGb=4",
                      "--param", "DOGc=100", photo, Path("dialog.png")},
                     Env(), folder_);
  ASSERT_GT(host_.pid, 0);

  ChildResult found = Tool("/usr/bin/timeout", {"20", "xdotool", "search", "--sync", "--name", "Difference of Gaussians"});
  ASSERT_EQ(found.status, 0) << "no dialog window appeared: " << found.errors;
  const std::string window = found.output.substr(0, found.output.find('\n'));
  ChildResult geometry = Tool("/usr/bin/xdotool", {"getwindowgeometry", "--shell", window});
  int left = -1, top = -1;
  std::istringstream lines(geometry.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("X=", 0) == 0) left = std::atoi(line.c_str() + 2);
    if (line.rfind("Y=", 0) == 0) top = std::atoi(line.c_str() + 2);
  }
  ASSERT_GE(left, 0) << geometry.output;

  // G has the focus with its text selected; Tab moves to w1. Without a
  // window manager the keyboard follows the pointer, so it rests on the
  // dialog.
  Tool("/usr/bin/xdotool", {"mousemove", std::to_string(left + 500), std::to_string(top + 300)});
  ASSERT_EQ(Tool("/usr/bin/xdotool", {"type", "--delay", "40", "150"}).status, 0);
  ASSERT_EQ(Tool("/usr/bin/xdotool", {"key", "--delay", "40", "Tab", "2"}).status, 0);

  imageio::Document doc;
  std::string why;
  ASSERT_TRUE(imageio::ReadImageFile(photo, doc, why)) << why;
  const Rect area = TemplateArea();
  const int width = area.right - area.left, height = area.bottom - area.top;
  ASSERT_GT(width, 0);
  previewtest::View view;
  view.px = (doc.width - width) / 2;
  view.py = (doc.height - height) / 2;
  view.w1 = 2.0f;
  view.w2 = 4.0f;
  view.G = 150.0f;
  const previewtest::Area expected = previewtest::ExpectedArea(doc, view, width, height);
  std::string difference = "no screenshot";
  for (int attempt = 0; attempt < 50 && !difference.empty(); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (Tool("/usr/bin/import", {"-window", "root", Path("screen.png")}).status != 0) continue;
    previewtest::Area shown;
    if (!previewtest::ReadSnapshotArea(Path("screen.png"), left + area.left, top + area.top, width, height, &shown,
                                       &difference))
      continue;
    difference = previewtest::CompareAreas(expected, shown, width);
  }
  EXPECT_EQ(difference, "") << "screenshot: " << Path("screen.png");

  ASSERT_EQ(Tool("/usr/bin/xdotool", {"key", "Return"}).status, 0);
  ChildResult run = FinishChild(&host_);
  host_.pid = -1;
  ASSERT_TRUE(run.exited);
  ASSERT_EQ(run.status, 0) << run.errors;

  ChildResult plain = RunChild(FILTERHOST_PATH,
                               {"--plugin", DOG_MODULE_PATH, "--quiet", "--no-dialog", "--param", "DOGa=2", "--param",
                                "DOGb=4", "--param", "DOGc=150", photo, Path("plain.png")},
                               Env(), folder_);
  ASSERT_EQ(plain.status, 0) << plain.errors;
  imageio::Document viaDialog, direct;
  ASSERT_TRUE(imageio::ReadImageFile(Path("dialog.png"), viaDialog, why)) << why;
  ASSERT_TRUE(imageio::ReadImageFile(Path("plain.png"), direct, why)) << why;
  EXPECT_EQ(viaDialog.samples8, direct.samples8);
  EXPECT_NE(viaDialog.samples8, doc.samples8);
}

}  // namespace
