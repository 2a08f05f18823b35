// The scripted window system with the test dialogs of preview_test.rtext
// open, and small helpers to read items.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/control.h"
#include "platform/dialogs.h"
#include "platform/resources.h"
#include "tests/platform/ui/dialog_items.h"

// A test has to call OpenDialog before the item helpers, since no SetUp does it; TearDown then
// releases whatever was opened.
class PreviewDialogTest : public ::testing::Test {
 protected:
  void OpenDialog(SInt16 id) {
    PlatformSetDialogBackend(kPlatformDialogScripted);
    PlatformSetDialogScriptText("");
    PlatformResetEventQueue();
    file_ = PlatformOpenResFile(DOG_PREVIEW_TEST_RSRC);
    // A failed ASSERT returns from OpenDialog only, so the calling test runs on unless it checks.
    ASSERT_NE(file_, kResFileNotOpened);
    dialog_ = GetNewDialog(id, nullptr, reinterpret_cast<WindowRef>(-1));
    ASSERT_NE(dialog_, nullptr);
    SetDialogCancelItem(dialog_, 2);
  }
  void TearDown() override {
    // The dialog goes before the file it was read from; both checks cover an OpenDialog that
    // stopped halfway.
    if (dialog_) DisposeDialog(dialog_);
    if (file_ != kResFileNotOpened) CloseResFile(file_);
    // Done even when nothing opened, so one test's observer does not reach the next.
    PlatformSetModalObserver(nullptr, nullptr);
    PlatformResetEventQueue();
    PlatformFaultReset();
    PlatformSetTempMemoryLimit(-1);
  }

  Rect ItemRect(DialogItemIndex n) const {
    DialogItemType kind;
    Handle h;
    Rect r;
    GetDialogItem(dialog_, n, &kind, &h, &r);
    return r;
  }
  std::string ItemText(DialogItemIndex n) const { return ItemTextOf(dialog_, n); }

  SInt16 file_ = kResFileNotOpened;
  DialogRef dialog_ = nullptr;
};
