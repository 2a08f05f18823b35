// The module's resources and the test templates, the scripted back end on a
// 1024 x 768 screen, and item helpers.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/dialog_utils.h"
#include "platform/control.h"
#include "platform/resources.h"

// Gives a test a known platform to work on. The state set here is global to the process, so it is
// set anew before each test, and the observers, system version and events are reset after it.
// Files opened through Open are kept in files_ for teardown to close, the latest first. The static
// helpers read text, titles and bounds back from a dialog.
class UtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformSetDialogBackend(kPlatformDialogScripted);
    // A Rect lists top, left, bottom, right, so this is 1024 wide and 768 high.
    Rect screen{0, 0, 768, 1024};
    PlatformSetHeadlessScreenBounds(&screen);
    PlatformSetSystemVersion(0x1000, false);
    PlatformSetDialogScriptText("");
    PlatformResetEventQueue();
    Open(DOG_MODULE_RSRC);
    Open(DOG_UTILS_TEST_RSRC);
  }
  void TearDown() override {
    PlatformSetModalObserver(nullptr, nullptr);
    PlatformSetEventObserver(nullptr, nullptr);
    PlatformSetSystemVersion(0x1000, false);
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) CloseResFile(*it);
    PlatformResetEventQueue();
  }
  SInt16 Open(const char* path) {
    SInt16 f = PlatformOpenResFile(path);
    EXPECT_NE(f, kResFileNotOpened) << path;
    files_.push_back(f);
    return f;
  }

  static Handle ItemHandle(DialogRef d, DialogItemIndex n) {
    DialogItemType kind;
    Handle h;
    Rect r;
    GetDialogItem(d, n, &kind, &h, &r);
    return h;
  }
  static std::string ItemText(DialogRef d, DialogItemIndex n) {
    Str255 text;
    GetDialogItemText(ItemHandle(d, n), text);
    // text[0] is the length of the Pascal string and the characters start at text[1].
    return std::string(reinterpret_cast<char*>(text + 1), text[0]);
  }
  static std::string ControlTitle(DialogRef d, DialogItemIndex n) {
    Str255 text;
    GetControlTitle(reinterpret_cast<ControlRef>(ItemHandle(d, n)), text);
    return std::string(reinterpret_cast<char*>(text + 1), text[0]);
  }
  static Rect ContentOf(DialogRef d) {
    Rect r;
    GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &r);
    return r;
  }

  std::vector<SInt16> files_;
};
