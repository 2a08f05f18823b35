// The error alert, run by a script.
#include <cstring>

#include "platform/quickdraw.h"
#include "tests/dialog/utils_fixture.h"

namespace {

// Runs the error alert under a script and records what it showed. The alert is disposed of before
// FakePStringDialog returns, so an observer called while it is open copies its text, position and
// window kind into this record. Show registers the observer and the script first, then starts the
// alert and returns the record.
struct AlertSeen {
  int calls = 0;
  std::string text;
  Rect content{};
  SInt16 kind = 0;
};

void ObserveAlert(DialogRef d, void* refCon) {
  auto* seen = static_cast<AlertSeen*>(refCon);
  ++seen->calls;
  Str255 text;
  DialogItemType kind;
  Handle h;
  Rect r;
  // Item 2 is the message text.
  GetDialogItem(d, 2, &kind, &h, &r);
  GetDialogItemText(h, text);
  seen->text.assign(reinterpret_cast<char*>(text + 1), text[0]);
  GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &seen->content);
  seen->kind = GetWindowKind(GetDialogWindow(d));
}

class ErrorAlertTest : public UtilsTest {
 protected:
  AlertSeen Show(const std::string& message, const char* script) {
    AlertSeen seen;
    PlatformSetModalObserver(ObserveAlert, &seen);
    PlatformSetDialogScriptText(script);
    Str255 counted;
    // The count is a single byte, so a message may have at most 255 characters.
    counted[0] = UInt8(message.size());
    std::memcpy(counted + 1, message.data(), message.size());
    FakePStringDialog(counted);
    return seen;
  }
};

TEST_F(ErrorAlertTest, AtSignsBreakTheLineAndOkEndsIt) {
  Cursor other{};
  // A cursor other than the arrow is set first, so the later check proves that the alert changed
  // it.
  SetCursor(&other);
  AlertSeen seen = Show("QD Error@from allocating", "click 1");
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.text, "QD Error\rfrom allocating");
  EXPECT_EQ(seen.kind, 5);
  // The 360 x 130 template centred on 1024 x 768.
  EXPECT_EQ(seen.content.left, 332);
  // (768 - 130 - 20) / 3 + 20 = 226.
  EXPECT_EQ(seen.content.top, 226);
  EXPECT_TRUE(PlatformCursorIsArrow());
  EXPECT_EQ(FrontWindow(), nullptr);  // disposed of
  char error[128];
  PlatformGetDialogScriptError(error, sizeof error);
  EXPECT_STREQ(error, "");
}

TEST_F(ErrorAlertTest, LongMessagesAndOtherWaysOut) {
  std::string message(200, 'm');
  message[100] = '@';
  std::string expected = message;
  expected[100] = '\r';
  struct Case {
    const char* script;
  } cases[] = {{"key return"}, {"click 2\nclick 1"}, {""}};  // the static text is no way out; an ended script is
  for (const Case& c : cases) {
    AlertSeen seen = Show(message, c.script);
    EXPECT_EQ(seen.text, expected) << c.script;
    EXPECT_EQ(FrontWindow(), nullptr) << c.script;
  }
  // An empty message still shows the alert, with empty text.
  EXPECT_EQ(Show("", "click 1").text, "");
}

}  // namespace
