// The display going away while the dialog is open (Xvfb ended under it):
// filterhost says so in one line of its own and ends with status 2, with no
// output written (it printed Xlib's text and ended with status 1).
#include "tests/dialog/x_session.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class DisplayLost : public previewtest::RealWindowTest {};

TEST_F(DisplayLost, LosingTheDisplayUnderTheDialogIsOneLineAndStatusTwo) {
  StartSession(false);
  host_ = StartChild(FILTERHOST_PATH,
                     {"--plugin", DOG_MODULE_PATH, "--quiet", "--dialog",
                      std::string(DOG_SOURCE_DIR) + "/samples/coffee.png", Path("out.png")},
                     x_.Env(), folder_);
  ASSERT_NE(x_.FindWindow({"--classname", "^filterhost$"}), "") << "no dialog window appeared";
  x_.StopServer();
  const ChildResult r = FinishChildWithin(&host_, 30);
  host_.pid = -1;
  ASSERT_TRUE(r.exited) << "ended by signal " << r.signal;
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.errors, "filterhost: the display closed while the dialog was open; no output written\n");
  struct stat st;
  EXPECT_NE(stat(Path("out.png").c_str(), &st), 0);
}

}  // namespace
