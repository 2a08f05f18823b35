// The toolkit's modal filter: the host's event procedure, the caller's
// filter and its reference value, and dragging by the title bar.
#include "interface/run_context.h"
#include "interface/host_interface.h"
#include "tests/dialog/utils_fixture.h"

namespace {

std::vector<EventRecord> gHostEvents;
void RecordEvent(const EventRecord* e, void*) { gHostEvents.push_back(*e); }

class DialogFilterTest : public UtilsTest {
 protected:
  void SetUp() override {
    UtilsTest::SetUp();
    gHostEvents.clear();
    PlatformSetEventObserver(RecordEvent, nullptr);
    Rect bounds{500, 20, 700, 300};
    host_ = NewCWindow(nullptr, &bounds, nullptr, true, documentProc, reinterpret_cast<WindowRef>(-1), false, 0);
    dialog_ = GetNewZuvDialog(500, nullptr, reinterpret_cast<WindowRef>(-1));
    ASSERT_NE(dialog_, nullptr);
    OutlineButton(dialog_, 1);
    record_.processEvent = PlatformHostProcessEvent;
    context_.filterRecord = &record_;
  }
  void TearDown() override {
    DisposeDialog(dialog_);
    DisposeWindow(host_);
    UtilsTest::TearDown();
  }
  DialogItemIndex Run(const char* script, ModalFilterUPP filter = nullptr) {
    PlatformSetDialogScriptText(script);
    DialogItemIndex hit = 0;
    ZuvModalDialog(&context_, dialog_, filter, &hit);
    return hit;
  }
  int Count(UInt16 what, WindowRef w) {
    int n = 0;
    for (const EventRecord& e : gHostEvents) n += e.what == what && reinterpret_cast<WindowRef>(e.message) == w;
    return n;
  }

  WindowRef host_ = nullptr;
  DialogRef dialog_ = nullptr;
  FilterRecord record_{};
  RunContext context_{};
};

TEST_F(DialogFilterTest, HostWindowsEventsReachTheHostAndTheDialogsDoNot) {
  EXPECT_EQ(Run("wait\nwait\nclick 1"), 1);
  WindowRef dialogWindow = GetDialogWindow(dialog_);
  EXPECT_EQ(Count(updateEvt, host_), 1);
  ASSERT_EQ(Count(activateEvt, host_), 2);  // activated when made, deactivated by the dialog
  for (auto it = gHostEvents.rbegin(); it != gHostEvents.rend(); ++it) {
    if (it->what != activateEvt) continue;
    EXPECT_EQ(it->modifiers & activeFlag, 0);
    break;
  }
  EXPECT_EQ(Count(updateEvt, dialogWindow), 0);
  EXPECT_EQ(Count(activateEvt, dialogWindow), 0);
  int nulls = 0;
  for (const EventRecord& e : gHostEvents) nulls += e.what == nullEvent;
  EXPECT_GE(nulls, 2);
  // The host answered its update: no further update is due for its window.
  gHostEvents.clear();
  EXPECT_EQ(Run("click 1"), 1);
  EXPECT_EQ(Count(updateEvt, host_), 0);
  // A new invalid area of the host window comes through again.
  Rect r{0, 0, 10, 10};
  InvalWindowRect(host_, &r);
  EXPECT_EQ(Run("click 1"), 1);
  EXPECT_EQ(Count(updateEvt, host_), 1);
}

std::vector<SRefCon> gSeenRefCons;
Boolean CallerFilter(DialogRef d, EventRecord* e, DialogItemIndex* item) {
  gSeenRefCons.push_back(GetWRefCon(GetDialogWindow(d)));
  SetWRefCon(GetDialogWindow(d), 88);
  if (e->what == keyDown && (e->message & charCodeMask) == 'x') {
    *item = 5;
    return true;
  }
  return false;
}

TEST_F(DialogFilterTest, CallerFilterSeesItsOwnReferenceValue) {
  SetWRefCon(GetDialogWindow(dialog_), 77);
  gSeenRefCons.clear();
  EXPECT_EQ(Run("click 6\nclick 1", CallerFilter), 6);
  ASSERT_GE(gSeenRefCons.size(), 2u);
  EXPECT_EQ(gSeenRefCons[0], 77);
  for (size_t i = 1; i < gSeenRefCons.size(); ++i) EXPECT_EQ(gSeenRefCons[i], 88);  // its own change, kept
  EXPECT_EQ(GetWRefCon(GetDialogWindow(dialog_)), 88);  // the filter's change survives
  EXPECT_EQ(Run("type 3 x", CallerFilter), 5);          // its true answer ends the call at once
  EXPECT_EQ(ItemText(dialog_, 3), "");                  // the key never reached the text
  EXPECT_EQ(gFilterProc, &DialogFilter);
}

TEST_F(DialogFilterTest, TitleBarDragsWithinTheDesktopLessFourPixels) {
  WindowRef w = GetDialogWindow(dialog_);
  Rect before = ContentOf(dialog_);
  Point grab{SInt16(before.top - 10), SInt16(before.left + 100)};
  PlatformPostMouse(grab, true);
  PlatformPostMouseMove(Point{SInt16(grab.v + 5), SInt16(grab.h + 5)});
  PlatformPostMouse(Point{SInt16(grab.v + 20), SInt16(grab.h - 30)}, false);
  Point grab2{SInt16(grab.v + 20), SInt16(grab.h - 30)};  // the title bar where it now is
  PlatformPostMouse(grab2, true);
  PlatformPostMouse(Point{3000, 3000}, false);  // far past the screen's corner
  EXPECT_EQ(Run("click 1"), 1);
  Rect after = ContentOf(dialog_);
  // First drag: +20, -30; second: the pointer pinned at (763, 1019).
  EXPECT_EQ(after.top, before.top + 20 + (763 - grab2.v));
  EXPECT_EQ(after.left, before.left - 30 + (1019 - grab2.h));
  EXPECT_EQ(FrontWindow(), w);
}

}  // namespace
