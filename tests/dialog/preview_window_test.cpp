// The real dialog on a display (Xvfb): filterhost --dialog on the sample
// photograph, keys typed through the X server, a screenshot of the dialog
// whose preview area must show the photograph's centre filtered at the typed
// values, and Return for OK, after which the written file must equal a run
// without the dialog at those values.
#include "tests/host/child_process.h"
#include "tests/dialog/expected_preview.h"
#include "tests/dialog/laid_out_items.h"
#include "host/imageio/image_file.h"
#include "platform/control.h"
#include "platform/dialogs.h"
#include "platform/resources.h"
#include "tests/dialog/x_session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class PreviewWindow : public previewtest::RealWindowTest {
 protected:
  void SetUp() override { StartSession(false); }
  std::vector<std::string> Env() const { return x_.Env(); }
  ChildResult Tool(const std::string& program, const std::vector<std::string>& args) const {
    return x_.Tool(program, args);
  }
};

TEST_F(PreviewWindow, TypedValueShowsLiveAndOkWritesTheFilteredFile) {
  const std::string photo = std::string(DOG_SOURCE_DIR) + "/samples/coffee.png";
  host_ = StartChild(FILTERHOST_PATH,
                     {"--plugin", DOG_MODULE_PATH, "--quiet", "--dialog", "--param", "DOGa=1", "--param", "DOGb=4",
                      "--param", "DOGc=100", photo, Path("dialog.png")},
                     Env(), folder_);
  ASSERT_GT(host_.pid, 0);

  const std::string window = x_.FindWindow({"--name", "Difference of Gaussians"});
  ASSERT_NE(window, "") << "no dialog window appeared";
  int left = -1, top = -1;
  ASSERT_TRUE(x_.WindowOrigin(window, &left, &top));

  // G has the focus with its text selected; Shift+Tab goes back past w1's
  // step buttons to w1 (19, 18, 16, 14, 13, 11). Without a window manager
  // the keyboard follows the pointer, so it rests on the dialog.
  Tool("/usr/bin/xdotool", {"mousemove", std::to_string(left + 500), std::to_string(top + 300)});
  ASSERT_EQ(Tool("/usr/bin/xdotool", {"type", "--delay", "40", "150"}).status, 0);
  std::vector<std::string> keys = {"key", "--delay", "40"};
  keys.insert(keys.end(), 6, "shift+Tab");
  keys.push_back("2");
  ASSERT_EQ(Tool("/usr/bin/xdotool", keys).status, 0);

  imageio::Document doc;
  std::string why;
  ASSERT_TRUE(imageio::ReadImageFile(photo, doc, why)) << why;
  const std::vector<Rect> items = previewtest::LaidOutItems(DOG_MODULE_PATH, 1280, 1024);
  ASSERT_GE(items.size(), 3u);
  const Rect area = items[2];
  const int width = area.right - area.left, height = area.bottom - area.top;
  ASSERT_GT(width, 0);
  previewtest::View view;
  view.px = std::max(0, (doc.width - width) / 2);  // a photograph smaller than the area is shown whole
  view.py = std::max(0, (doc.height - height) / 2);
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
