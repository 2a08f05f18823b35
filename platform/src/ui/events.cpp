// The Event Manager over the input queue that the back end fills.
//
// Order of delivery: activate events, then queued input (mouse and keys) in
// order, then update events of the windows front to back; only when all are
// empty is the back end asked for more, and when it has none the answer is a
// null event.
#include <algorithm>
#include <chrono>

#include "src/ui/ui_model.h"

namespace ui {

std::atomic<bool> gCancelRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

namespace {

// NextEvent serves GetNextEvent and WaitNextEvent by draining activates, then the input queue
// through PopInput, then pending window updates, and it pumps the back end at most once a call.
// PopInput moves the shared mouse position and button state forward as each input is taken, so
// they show what has been delivered, not what still waits. TrackMouse reads the same queue while a
// button is held, without masks or pointer habits, and puts typed keys back for NextEvent. The
// hooks at the end append to that queue or reset it.
UInt16 CurrentModifiers(UInt16 keys) {
  return UInt16(keys | (Ui().buttonDown ? 0 : btnState));
}

// Takes one input off the queue into the mouse state; false when empty.
bool PopInput(RawInput& input) {
  UiState& s = Ui();
  if (s.input.empty()) return false;
  input = s.input.front();
  s.input.pop_front();
  if (input.kind != InputKind::Key && input.kind != InputKind::Null) s.mouse = input.where;
  if (input.kind == InputKind::MouseDown) {
    s.buttonDown = true;
    s.pressSetSelection = input.selectionSet;
  }
  if (input.kind == InputKind::MouseUp) s.buttonDown = false;
  return true;
}

bool Pump(double timeoutSeconds) {
  bool more = CurrentBackend().Pump(timeoutSeconds);
  if (!more) Ui().sourceExhausted = true;
  return !Ui().input.empty();
}

// An update event for the first window that has one due.
bool TakeUpdate(EventRecord& e) {
  for (WindowRef w : Ui().windows) {
    if (!w->visible || !w->updatePending) continue;
    // Cleared on delivery, so one request gives one event; a hidden window keeps its flag until it
    // is visible.
    w->updatePending = false;
    e.what = updateEvt;
    e.message = reinterpret_cast<EventMessage>(w);
    return true;
  }
  return false;
}

bool NextEvent(UInt16 mask, EventRecord* event, double timeoutSeconds) {
  UiState& s = Ui();
  EventRecord e{nullEvent, 0, TickCount(), s.mouse, CurrentModifiers(0)};
  bool pumped = false;
  // A held arrow or button repeats even while no input comes: the wait ends
  // when its next repeat is due.
  timeoutSeconds = std::min(timeoutSeconds, PollRepeat());
  for (;;) {
    if (!s.activates.empty()) {
      e = s.activates.front();
      s.activates.pop_front();
      if (mask & activMask) break;
      continue;
    }
    RawInput in;
    if (PopInput(in)) {
      if (TakePointerHabit(in)) continue;
      e.where = s.mouse;
      e.modifiers = CurrentModifiers(in.modifiers);
      if (in.kind == InputKind::MouseMove) continue;
      if (in.kind == InputKind::Null) {
        e.what = nullEvent;
        break;
      }
      e.what = in.kind == InputKind::MouseDown ? mouseDown : in.kind == InputKind::MouseUp ? mouseUp : keyDown;
      e.message = in.charCode;
      if (mask & (1 << e.what)) break;
      continue;
    }
    if ((mask & updateMask) && TakeUpdate(e)) break;
    if (pumped || !Pump(timeoutSeconds)) {
      e.what = nullEvent;
      e.message = 0;
      e.where = s.mouse;
      e.modifiers = CurrentModifiers(0);
      break;
    }
    pumped = true;
  }
  e.when = TickCount();
  if (event) *event = e;
  return e.what != nullEvent;
}

}  // namespace

bool NextRawInput(RawInput& input, double timeoutSeconds) {
  if (PopInput(input)) return true;
  if (!Pump(timeoutSeconds)) return false;
  return PopInput(input);
}

bool TrackMouse(Point& global, bool returnOnIdle) {
  UiState& s = Ui();
  std::deque<RawInput> keys;  // typed while tracking: delivered afterwards
  bool down = s.buttonDown;
  while (down) {
    RawInput in;
    if (!NextRawInput(in, 0.05)) {
      if (s.sourceExhausted || gCancelRequested) {
        s.buttonDown = false;  // the input ended: count it as a release here
        down = false;
        break;
      }
      if (returnOnIdle) break;
      continue;
    }
    if (in.kind == InputKind::Key || in.kind == InputKind::Null || in.kind == InputKind::Wheel) {
      if (in.kind == InputKind::Key) keys.push_back(in);
      continue;
    }
    global = in.where;
    if (in.kind == InputKind::MouseUp) down = false;
    break;
  }
  s.input.insert(s.input.begin(), keys.begin(), keys.end());
  return down;
}

}  // namespace ui

using ui::Ui;

Boolean GetNextEvent(UInt16 eventMask, EventRecord* event) { return ui::NextEvent(eventMask, event, 0); }

Boolean WaitNextEvent(UInt16 eventMask, EventRecord* event, UInt32 sleep, RgnHandle /*mouseRgn*/) {
  return ui::NextEvent(eventMask, event, sleep / 60.0);
}

void GetMouse(Point* mouseLoc) {
  if (!mouseLoc) return;
  *mouseLoc = Ui().mouse;
  GlobalToLocal(mouseLoc);
}


UInt32 TickCount(void) {
  static const auto start = std::chrono::steady_clock::now();
  auto elapsed = std::chrono::steady_clock::now() - start;
  // Multiplied before dividing to keep fractions: 50 ms gives 3 ticks, where 50 / 1000 would give
  // 0.
  return UInt32(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() * 60 / 1000);
}

// ---- Test hooks ---------------------------------------------------------------

void PlatformPostMouse(Point globalPoint, Boolean buttonDown) {
  Ui().input.push_back({buttonDown ? ui::InputKind::MouseDown : ui::InputKind::MouseUp, globalPoint});
}
void PlatformPostMouseMove(Point globalPoint) { Ui().input.push_back({ui::InputKind::MouseMove, globalPoint}); }
void PlatformPostKey(UInt8 charCode, UInt16 modifiers) {
  Ui().input.push_back({ui::InputKind::Key, Ui().mouse, charCode, modifiers});
}

void PlatformResetEventQueue(void) {
  Ui().input.clear();
  Ui().activates.clear();
  Ui().buttonDown = false;
  ui::gCancelRequested = false;
}

void PlatformRequestDialogCancel(void) { ui::gCancelRequested = true; }

void PlatformSetModalObserver(PlatformModalObserver observer, void* refCon) {
  Ui().modalObserver = observer;
  Ui().modalObserverRefCon = refCon;
}

void PlatformSetEventObserver(PlatformEventObserver observer, void* refCon) {
  Ui().eventObserver = observer;
  Ui().eventObserverRefCon = refCon;
}

void PlatformHostProcessEvent(EventRecord* event) {
  if (!event) return;
  if (Ui().eventObserver) Ui().eventObserver(event, Ui().eventObserverRefCon);
  if (event->what == updateEvt) {
    auto window = reinterpret_cast<WindowRef>(event->message);
    // The observer has run by now and may have disposed of the window.
    if (ui::IsLiveWindow(window)) {
      BeginUpdate(window);
      EndUpdate(window);
    }
  }
}
