// The dialog script: each action, snapshots of the backing buffer, errors.
#include <png.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/platform/ui/dialog_fixture.h"

namespace {

// Feeds small dialog scripts to the platform and checks what they do to the dialog. Each test sets
// a script, runs the dialog through RunUntilClosed, then compares the returned item hits with the
// state left behind: item texts, the bar's value, a picture or the error text. Scripts that
// succeed end with a click on item 1 or 2, which closes the dialog; the failing ones must close it
// through the cancel item.
class ScriptTest : public DialogTest {
 protected:
  std::string Error() {
    char text[256];
    PlatformGetDialogScriptError(text, sizeof text);
    return text;
  }
};

TEST_F(ScriptTest, TypeKeysAndClicks) {
  PlatformSetDialogScriptText(
      "# a comment, then typing that replaces the selected text\n"
      "type 3 1 2\n"
      "key backspace\n"
      "key tab\n"
      "type 7 \xC2\xB5m\n"
      "click 6\n"
      "click 1\n");
  std::vector<DialogItemIndex> hits = RunUntilClosed();
  // One hit per typed character: "1 2" gives three and backspace a fourth for item 3, while tab
  // gives none. The two UTF-8 bytes of the micro sign count as one character, so item 7 has two
  // hits.
  EXPECT_EQ(hits, (std::vector<DialogItemIndex>{3, 3, 3, 3, 7, 7, 6, 1}));
  EXPECT_EQ(ItemText(3), "1 ");
  EXPECT_EQ(ItemText(7), "\xB5m");  // Mac OS Roman in the model
  EXPECT_EQ(Error(), "");
  EXPECT_TRUE(PlatformDialogScriptFinished());
}

TEST_F(ScriptTest, BarAndThumbActionsGoThroughTrackControl) {
  PlatformSetDialogScriptText(
      "bar 4 inc\n"
      "bar 4 pagedec\n"
      "thumb 4 80\n"
      "thumb 4 0\n"
      "click 2\n");
  EXPECT_EQ(RunUntilClosed(), (std::vector<DialogItemIndex>{4, 4, 4, 4, 2}));
  EXPECT_EQ(parts_, (std::vector<ControlPartCode>{kControlDownButtonPart, kControlPageUpPart, kControlIndicatorPart,
                                                  kControlIndicatorPart}));
  // The last thumb action drags to 0, whatever the earlier steps left.
  EXPECT_EQ(GetControlValue(bar_), 0);
}

TEST_F(ScriptTest, ThumbReachesEveryPosition) {
  for (SInt16 position : {0, 1, 37, 99, 100}) {
    // Starts away from all the tested positions, so a thumb that never moves fails each pass.
    SetControlValue(bar_, 50);
    PlatformSetDialogScriptText(("thumb 4 " + std::to_string(position) + "\nclick 1\n").c_str());
    RunUntilClosed();
    EXPECT_EQ(GetControlValue(bar_), position);
  }
}

TEST_F(ScriptTest, SnapshotShowsWhatUserItemsDrew) {
  std::string path = std::string(DOG_TEST_TMP) + "/snapshot.png";
  // A picture left by an earlier run must not satisfy the test.
  std::remove(path.c_str());
  PlatformSetDialogScriptText(("snapshot " + path + "\nclick 1\n").c_str());
  RunUntilClosed();
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
  // Must precede PNG_IMAGE_SIZE, which depends on the format: RGB makes three bytes a pixel.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(image.width, 300u);
  EXPECT_EQ(image.height, 200u);
  auto rgb = [&](int x, int y) {
    // Rows are packed without padding, so (30, 100) in a 300 wide picture starts at byte (100 *
    // 300 + 30) * 3 = 90090.
    const png_byte* p = &pixels[(size_t(y) * image.width + size_t(x)) * 3];
    return (p[0] << 16) | (p[1] << 8) | p[2];
  };
  EXPECT_EQ(rgb(30, 100), 0xFF0000);  // user item 5, painted red by its procedure
  EXPECT_EQ(rgb(290, 5), 0xFFFFFF);   // the dialog's white background
}

TEST_F(ScriptTest, ErrorsStopTheScriptAndCancel) {
  SetDialogCancelItem(dialog_, 2);
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"click 1x\n", "line 1: no item"},
      {"wait\nclick 99\n", "line 2: no item 99 in the dialog"},
      {"frobnicate 3\n", "line 1: unknown action 'frobnicate'"},
      {"type 1 abc\n", "line 1: item 1 is not an edit text"},
      {"thumb 4 500\n", "line 1: position 500 outside the bar's 0 ... 100"},
      {"bar 5 inc\n", "line 1: no scroll bar over item 5"},
      {"key f1\n", "line 1: unknown key 'f1'"},
      {"snapshot /no/such/folder/x.png\n", "line 1: cannot write /no/such/folder/x.png"},
  };
  for (const Case& c : cases) {
    PlatformSetDialogScriptText(c.script);
    std::vector<DialogItemIndex> hits = RunUntilClosed();
    EXPECT_EQ(hits.back(), 2) << c.script;
    // rfind from position 0 matches only at the start, so the message may carry more detail after
    // the expected text.
    EXPECT_EQ(Error().rfind(c.error, 0), 0u) << c.script << " gave " << Error();
  }
}

TEST_F(ScriptTest, ScriptFileSnapshotsBesideIt) {
  std::string dir = DOG_TEST_TMP;
  std::string script = dir + "/dialog.script", picture = dir + "/beside.png";
  std::remove(picture.c_str());
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read. The CRLF endings check that no '\r' sticks to the picture's name.
  std::ofstream(script) << "snapshot beside.png\r\nclick 1\r\n";
  ASSERT_EQ(PlatformSetDialogScriptFile(script.c_str()), noErr);
  EXPECT_EQ(RunUntilClosed().back(), 1);
  EXPECT_TRUE(std::ifstream(picture).good());
  EXPECT_EQ(PlatformSetDialogScriptFile((dir + "/missing.script").c_str()), fnfErr);
}

}  // namespace
