// ModalDialog over the event queue: updates, presses, keys and the standard
// filter's default and cancel keys.
#include "tests/platform/ui/dialog_fixture.h"

namespace {

// Each test queues keys, mouse events or a click script, calls ModalDialog, and checks the item it
// reports along with focus, text, redraws or window position. Input must be queued before the
// call, because an empty queue makes ModalDialog end with the cancel or default item. Edit text
// item 3 starts with "abc" selected, and item 7 is the second edit text.
class ModalTest : public DialogTest {};

TEST_F(ModalTest, UpdatesDrawUserItemsThroughTheirProcedures) {
  PlatformSetDialogScriptText("click 1");
  EXPECT_EQ(RunUntilClosed(), (std::vector<DialogItemIndex>{1}));
  EXPECT_EQ(drawn(), (std::vector<DialogItemIndex>{4, 5}));  // the first update draws every item

  // Invalidating item 5 alone redraws item 5 alone.
  drawn().clear();
  Rect r;
  GetItemRect(5, &r);
  // The first run has already used up the opening update, so whatever lands in the cleared list
  // comes from this rectangle.
  InvalWindowRect(GetDialogWindow(dialog_), &r);
  PlatformSetDialogScriptText("click 1");
  RunUntilClosed();
  EXPECT_EQ(drawn(), (std::vector<DialogItemIndex>{5}));
}

TEST_F(ModalTest, FirstEditTextHasTheFocusWithItsTextSelected) {
  EXPECT_EQ(GetDialogKeyboardFocusItem(dialog_), 3);
  SInt16 start, end;
  GetDialogItemSelection(dialog_, 3, &start, &end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 3);
}

// The keys are character and modifier pairs, posted in order. A cancelItem of 0 means the dialog
// has none, and expected is the hit at which the test stops calling ModalDialog.
struct KeyCase {
  const char* name;
  DialogItemIndex defaultItem, cancelItem;
  std::vector<std::pair<UInt8, UInt16>> keys;
  DialogItemIndex expected;
  const char* text3;  // item 3's text afterwards
};

// In "typing replaces the selection", '4' replaces the selected "abc" and '2' follows it, giving
// "42"; both report item 3 and are passed over until return reports item 1.
const KeyCase kKeyCases[] = {
    {"return hits the default item", 1, 0, {{kReturnCharCode, 0}}, 1, "abc"},
    {"enter hits the default item", 1, 0, {{kEnterCharCode, 0}}, 1, "abc"},
    {"return with default 2", 2, 0, {{kReturnCharCode, 0}}, 2, "abc"},
    {"escape hits the cancel item", 1, 2, {{kEscapeCharCode, 0}}, 2, "abc"},
    {"command-period hits the cancel item", 1, 2, {{'.', cmdKey | controlKey}}, 2, "abc"},
    {"escape without a cancel item does nothing", 1, 0, {{kEscapeCharCode, 0}, {kReturnCharCode, 0}}, 1, "abc"},
    {"a plain period is typed", 1, 2, {{'.', 0}}, 3, "."},
    {"typing replaces the selection", 1, 2, {{'4', 0}, {'2', 0}, {kReturnCharCode, 0}}, 1, "42"},
    {"backspace deletes the selection", 1, 2, {{kBackspaceCharCode, 0}, {kEscapeCharCode, 0}}, 2, ""},
};

TEST_F(ModalTest, StandardFilterAndEditingKeys) {
  for (const KeyCase& c : kKeyCases) {
    // The first byte is the length, as in every counted string.
    Str255 abc = {3, 'a', 'b', 'c'};
    DialogItemType kind;
    Handle h;
    Rect r;
    GetDialogItem(dialog_, 3, &kind, &h, &r);
    SetDialogItemText(h, abc);
    // All cases share one dialog, so text and selection are put back each time. The end of 32767
    // lies beyond any such text and so selects all of it.
    SelectDialogItemText(dialog_, 3, 0, 32767);
    SetDialogDefaultItem(dialog_, c.defaultItem);
    SetDialogCancelItem(dialog_, c.cancelItem);
    for (auto [ch, mods] : c.keys) PlatformPostKey(ch, mods);
    DialogItemIndex hit = 0;
    // A typed character ends the call with a hit on item 3, so the loop goes on to the key that
    // closes the dialog. Where 3 itself is expected, the first such hit ends it.
    do {
      ModalDialog(nullptr, &hit);
    } while (hit == 3 && c.expected != 3);
    EXPECT_EQ(hit, c.expected) << c.name;
    EXPECT_EQ(ItemText(3), c.text3) << c.name;
    // Leftover events would otherwise be read as input of the next case.
    PlatformResetEventQueue();
  }
}

TEST_F(ModalTest, TabMovesTheFocusWithoutReporting) {
  PlatformPostKey(kTabCharCode, 0);
  PlatformPostKey('q', 0);
  DialogItemIndex hit = 0;
  // One call takes both keys: tab moves the focus from item 3 to item 7 without returning, and the
  // 'q' typed there is what gets reported.
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, 7);
  EXPECT_EQ(ItemText(7), "q");
  EXPECT_EQ(ItemText(3), "abc");
}

TEST_F(ModalTest, PressesOnControlsAndItems) {
  WindowRef w = GetDialogWindow(dialog_);
  // Released outside the button: no hit. Then the check box: a hit, but the
  // value is the caller's to change. A disabled static text: nothing.
  PlatformPostMouse(Global(w, ItemCentre(1)), true);
  PlatformPostMouse(Global(w, Point{5, 5}), false);
  PlatformPostMouse(Global(w, ItemCentre(8)), true);
  PlatformPostMouse(Global(w, ItemCentre(8)), false);
  PlatformPostMouse(Global(w, ItemCentre(6)), true);
  PlatformPostMouse(Global(w, ItemCentre(6)), false);
  DialogItemIndex hit = 0;
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, 6);
  DialogItemType kind;
  Handle h;
  Rect r;
  GetDialogItem(dialog_, 6, &kind, &h, &r);
  // The handle of a control item is its ControlRef. The value is still 0 because ModalDialog
  // reports the click without toggling the box.
  EXPECT_EQ(GetControlValue(reinterpret_cast<ControlRef>(h)), 0);
  // A press in the second edit text gives it the focus.
  PlatformPostMouse(Global(w, ItemCentre(7)), true);
  PlatformPostMouse(Global(w, ItemCentre(7)), false);
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, 7);
  EXPECT_EQ(GetDialogKeyboardFocusItem(dialog_), 7);
}

TEST_F(ModalTest, ExhaustedInputEndsTheDialog) {
  SetDialogCancelItem(dialog_, 2);
  DialogItemIndex hit = 0;
  ModalDialog(nullptr, &hit);  // no script: nothing will come
  EXPECT_EQ(hit, 2);
  SetDialogCancelItem(dialog_, 0);
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, 1);  // the default item when there is no cancel item
}

TEST_F(ModalTest, TitleBarPressDragsTheWindowWithinTheDesktop) {
  WindowRef w = GetDialogWindow(dialog_);
  Rect before, after;
  GetWindowBounds(w, kWindowContentRgn, &before);
  // Ten pixels above the content area is in the title bar. Points are given as {v, h}, in global
  // coordinates.
  Point grab{SInt16(before.top - 10), SInt16(before.left + 50)};
  PlatformPostMouse(grab, true);
  PlatformPostMouseMove(Point{SInt16(grab.v + 15), SInt16(grab.h + 40)});
  PlatformPostMouse(Point{SInt16(grab.v + 30), SInt16(grab.h + 70)}, false);
  // The drag reports no item, so this return key is what brings ModalDialog back, with default
  // item 1.
  PlatformPostKey(kReturnCharCode, 0);
  DialogItemIndex hit = 0;
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, 1);
  GetWindowBounds(w, kWindowContentRgn, &after);
  // The shift is measured from press to release, 30 down and 70 right; the move in between at 15
  // and 40 does not add to it.
  EXPECT_EQ(after.top - before.top, 30);
  EXPECT_EQ(after.left - before.left, 70);
  // The pointer is kept within the given bounds.
  Rect desk{0, 0, 768, 1024};
  PlatformPostMouse(Point{SInt16(after.top - 5), SInt16(after.left + 5)}, true);
  PlatformPostMouse(Point{2000, 5000}, false);
  EventRecord e;
  // Only the press is taken off the queue here, to supply the starting point; the release stays
  // there for DragWindow to find.
  GetNextEvent(mDownMask, &e);
  DragWindow(w, e.where, &desk);
  GetWindowBounds(w, kWindowContentRgn, &before);
  // From here before holds the new position and after the old one. The release is pinned to (767,
  // 1023), the last point inside desk, as a rectangle's bottom and right edges are exclusive. With
  // an old top of 200 the press is at 195, so the window moves down 767 - 195 = 572.
  EXPECT_EQ(before.top - after.top, 767 - (after.top - 5));
  EXPECT_EQ(before.left - after.left, 1023 - (after.left + 5));
}

}  // namespace
