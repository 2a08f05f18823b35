// A dialog made from the test template 700, with user item procedures that
// count their calls and paint their item.
#pragma once
#include <vector>

#include "platform/quickdraw.h"
#include "platform/resources.h"
#include "tests/platform/ui/dialog_items.h"
#include "tests/platform/ui/ui_fixture.h"

// Gives each test a fresh dialog from the test resource file, with items 4 and 5 painted by
// DrawUserItem and a scroll bar laid over item 4. A test queues its input first, then
// RunUntilClosed feeds it through ModalDialog and returns the hits, while parts_ gathers the
// scroll bar results and drawn() the redrawn items.
class DialogTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    file_ = PlatformOpenResFile(DOG_MODEL_TEST_RSRC);
    ASSERT_NE(file_, kResFileNotOpened);
    // The list is static and outlives the fixture, so entries from an earlier test must go before
    // this dialog can draw.
    drawn().clear();
    dialog_ = GetNewDialog(700, nullptr, reinterpret_cast<WindowRef>(-1));
    ASSERT_NE(dialog_, nullptr);
    for (DialogItemIndex n : {4, 5}) {
      DialogItemType kind;
      Handle h;
      Rect box;
      GetDialogItem(dialog_, n, &kind, &h, &box);
      // Kind and box go back as they were read, so only the handle changes; for a user item it
      // carries the drawing procedure.
      SetDialogItem(dialog_, n, kind, reinterpret_cast<Handle>(NewUserItemUPP(DrawUserItem)), &box);
    }
    Rect bar;
    GetItemRect(4, &bar);
    bar_ = NewControl(GetDialogWindow(dialog_), &bar, nullptr, true, 50, 0, 100, scrollBarProc, 0);
  }
  void TearDown() override {
    // TearDown runs even after a failed ASSERT in SetUp, when dialog_ may still be null.
    if (dialog_) DisposeDialog(dialog_);
    CloseResFile(file_);
    UiTest::TearDown();
  }

  void GetItemRect(DialogItemIndex n, Rect* r) {
    DialogItemType kind;
    Handle h;
    GetDialogItem(dialog_, n, &kind, &h, r);
  }
  std::string ItemText(DialogItemIndex n) { return ItemTextOf(dialog_, n); }
  Point ItemCentre(DialogItemIndex n) {
    Rect r;
    GetItemRect(n, &r);
    return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
  }

  // Runs ModalDialog until item 1 or 2 (or 20 rounds); a hit on item 4
  // tracks the scroll bar as the numeric controls do.
  std::vector<DialogItemIndex> RunUntilClosed(ModalFilterUPP filter = nullptr) {
    std::vector<DialogItemIndex> hits;
    // The cap ends the loop when the input never hits item 1 or 2; the result then holds 20 hits.
    for (int round = 0; round < 20; ++round) {
      DialogItemIndex hit = 0;
      ModalDialog(filter, &hit);
      hits.push_back(hit);
      if (hit == 4) {
        Point where;
        GrafPtr saved;
        GetPort(&saved);
        SetPort(GetDialogPort(dialog_));
        // GetMouse answers in the current port's local coordinates, which TrackControl expects, so
        // the dialog's port must be set first.
        GetMouse(&where);
        parts_.push_back(TrackControl(bar_, where, nullptr));
        SetPort(saved);
      }
      if (hit == 1 || hit == 2) break;
    }
    return hits;
  }

  static std::vector<DialogItemIndex>& drawn() {
    static std::vector<DialogItemIndex> items;
    return items;
  }
  static void DrawUserItem(DialogRef dialog, DialogItemIndex item) {
    drawn().push_back(item);
    DialogItemType kind;
    Handle h;
    Rect r;
    GetDialogItem(dialog, item, &kind, &h, &r);
    RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    PaintRect(&r);
  }

  SInt16 file_ = kResFileNotOpened;
  DialogRef dialog_ = nullptr;
  ControlRef bar_ = nullptr;
  std::vector<ControlPartCode> parts_;
};
