// Habits of today's desktops that the Dialog Manager adds to its dialogs.
// The mouse wheel over a scroll bar acts as its arrows; over a user item with
// scroll bars along its right and bottom edges (a scrolled view) a notch
// scrolls a tenth of the item, vertically or, with Shift or a sideways wheel,
// horizontally; dragging inside such an item keeps the grabbed pixel under
// the pointer (the item's scroll scale tells how far a bar position moves
// what it shows). A dragged thumb acts at every position it passes, as a
// release there would. A click on an arrow, a page area or a repeating
// button acts at its release as before; held past 0.4 s it acts then and 20
// times a second while the pointer stays on it. Each becomes the presses on
// the bars and buttons that a user's hand would give, queued before all
// other input, so that whoever tracks them sees ordinary clicks and drags.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "src/ui/ui_model.h"

namespace ui {
namespace {

constexpr double kFirstRepeat = 0.4, kRepeatInterval = 0.05, kNoRepeat = 1e9;  // seconds
constexpr double kWheelShare = 0.1;  // of the scrolled item per notch

Point Centre(const Rect& r) { return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}; }

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

RawInput Made(InputKind kind, Point global) {
  RawInput in{kind, global};
  in.synthetic = true;
  return in;
}

void QueueFirst(std::vector<RawInput> inputs) {
  for (RawInput& in : inputs) in.synthetic = true;
  auto& q = Ui().input;
  q.insert(q.begin(), inputs.begin(), inputs.end());
}

// The dialog whose content lies under the point, with the point in its
// window's coordinates.
DialogRef DialogAt(Point global, Point* local) {
  WindowRef w = nullptr;
  if (FindWindow(global, &w) != inContent || !w || !w->dialog) return nullptr;
  *local = ToLocal(w, global);
  return w->dialog;
}

ControlRef BarAt(WindowRef w, Point local) {
  for (ControlRef c : w->controls)
    if (IsScrollBar(c) && c->visible && PtInRect(local, &c->bounds)) return c;
  return nullptr;
}

// The active scroll bar along the item's right edge (vertical) or its bottom
// edge (horizontal).
ControlRef BarAlong(WindowRef w, const Rect& item, bool vertical) {
  const SInt16 kTouch = 2;  // pixels between an item and a bar that belongs to it
  for (ControlRef c : w->controls) {
    if (!IsScrollBar(c) || !c->visible) continue;
    ScrollBarParts g = ScrollBarGeometry(c);
    if (g.vertical != vertical || !g.active) continue;
    const Rect& b = c->bounds;
    if (vertical && std::abs(b.left - item.right) <= kTouch && b.top < item.bottom && b.bottom > item.top) return c;
    if (!vertical && std::abs(b.top - item.bottom) <= kTouch && b.left < item.right && b.right > item.left) return c;
  }
  return nullptr;
}

// A user item under the point, not covered by a bar, with a bar along it.
DialogItemRecord* ScrolledItemAt(DialogRef d, Point local) {
  if (BarAt(d->window, local)) return nullptr;
  for (DialogItemIndex n = 1; n <= CountDITL(d); ++n) {
    DialogItemRecord* r = ItemOf(d, n);
    if ((r->kind & ~itemDisable) != userItem || !PtInRect(local, &r->rect)) continue;
    if (BarAlong(d->window, r->rect, true) || BarAlong(d->window, r->rect, false)) return r;
  }
  return nullptr;
}

bool Owns(WindowRef w, ControlRef c) {
  return c && IsLiveWindow(w) && std::find(w->controls.begin(), w->controls.end(), c) != w->controls.end();
}

// The bar's thumb dragged to where it stands for the value (clamped), as one
// drag; nothing when it is there already.
void QueueThumbTo(ControlRef c, SInt32 value) {
  value = std::clamp(value, c->min, c->max);
  if (value != c->value) QueueFirst(ThumbDragInputs(c, value));
}

// A later move of a real drag is waiting: only the last of several pans.
bool RealMoveWaiting() {
  const auto& q = Ui().input;
  return !q.empty() && q.front().kind == InputKind::MouseMove && !q.front().synthetic;
}

// The part of a dialog's control under a press, with the dialog and control.
ControlPartCode PressedPart(const RawInput& in, DialogRef* d, ControlRef* c) {
  Point local;
  *d = DialogAt(in.where, &local);
  *c = nullptr;
  return *d ? FindControl(local, (*d)->window, c) : ControlPartCode(kControlNoPart);
}

// The moves and the release of a drag that a habit follows (while *active):
// of several moves waiting only the last counts, and the release's place
// too, since the toolkit may deliver the moves of a quick drag only after
// the release. True when the input was taken.
bool FollowDrag(const RawInput& in, bool* active, void (*follow)(Point global)) {
  if (!*active) return false;
  if (in.kind == InputKind::MouseMove) {
    if (!RealMoveWaiting()) follow(in.where);
    return true;
  }
  if (in.kind != InputKind::MouseUp) return false;
  follow(in.where);
  *active = false;
  return true;
}

// ---- The wheel ----------------------------------------------------------------

void TakeWheel(const RawInput& in) {
  Point local;
  DialogRef d = DialogAt(in.where, &local);
  if (!d) return;
  const bool sideways = in.wheelDx != 0 || (in.modifiers & shiftKey);
  const int notches = in.wheelDx != 0 ? in.wheelDx : in.wheelDy;
  if (ControlRef bar = BarAt(d->window, local)) {
    for (int i = 0; i < std::abs(notches); ++i)
      QueueBarClick(bar, notches > 0 ? kControlDownButtonPart : kControlUpButtonPart);
    return;
  }
  DialogItemRecord* item = ScrolledItemAt(d, local);
  ControlRef bar = item ? BarAlong(d->window, item->rect, !sideways) : nullptr;
  if (!bar) return;
  const int axis = sideways ? 0 : 1;
  const double extent = sideways ? item->rect.right - item->rect.left : item->rect.bottom - item->rect.top;
  const SInt32 perNotch = std::max<SInt32>(1, SInt32(std::lround(extent * kWheelShare / item->scrollScale[axis])));
  QueueThumbTo(bar, SInt32(std::clamp<SInt64>(bar->value + SInt64(notches) * perNotch, bar->min, bar->max)));
}

// ---- Dragging inside a scrolled item -----------------------------------------

// Where the drag started, the bars' values then and how far a position
// moves the item's content.
struct PanDrag {
  bool active = false;
  WindowRef window = nullptr;
  Point start{0, 0};
  ControlRef bars[2] = {nullptr, nullptr};  // horizontal, vertical
  SInt32 startValues[2] = {0, 0};
  float scale[2] = {1.0f, 1.0f};
};

PanDrag& Pan() {
  static PanDrag pan;
  return pan;
}

void PanTo(Point global) {
  PanDrag& p = Pan();
  const SInt32 moved[2] = {global.h - p.start.h, global.v - p.start.v};
  for (int axis = 0; axis < 2; ++axis) {
    ControlRef c = p.bars[axis];
    if (!Owns(p.window, c)) continue;
    QueueThumbTo(c, p.startValues[axis] - SInt32(std::lround(moved[axis] / double(p.scale[axis]))));
  }
}

bool TakePan(const RawInput& in) {
  PanDrag& p = Pan();
  if (in.kind == InputKind::MouseDown) {
    Point local;
    DialogRef d = DialogAt(in.where, &local);
    DialogItemRecord* item = d ? ScrolledItemAt(d, local) : nullptr;
    if (!item) return false;
    p = PanDrag{true, d->window, in.where, {BarAlong(d->window, item->rect, false), BarAlong(d->window, item->rect, true)},
                {0, 0}, {item->scrollScale[0], item->scrollScale[1]}};
    for (int axis = 0; axis < 2; ++axis)
      if (p.bars[axis]) p.startValues[axis] = p.bars[axis]->value;
    return true;
  }
  return FollowDrag(in, &p.active, PanTo);
}

// ---- A thumb that acts while it is dragged -------------------------------------

struct ThumbFollow {
  bool active = false;
  WindowRef window = nullptr;
  ControlRef bar = nullptr;
  Point start{0, 0};
  SInt32 startOffset = 0;
};

ThumbFollow& Follow() {
  static ThumbFollow follow;
  return follow;
}

// The position a release at the point would give (TrackThumb's arithmetic).
void FollowTo(Point global) {
  ThumbFollow& f = Follow();
  if (!Owns(f.window, f.bar)) return;
  ScrollBarParts g = ScrollBarGeometry(f.bar);
  if (!g.active || g.thumbTravel <= 0) return;
  const SInt32 moved = g.vertical ? global.v - f.start.v : global.h - f.start.h;
  const SInt32 offset = std::clamp<SInt32>(f.startOffset + moved, 0, g.thumbTravel);
  QueueThumbTo(f.bar, ValueForThumbOffset(f.bar, offset, g.thumbTravel));
}

bool TakeThumb(const RawInput& in) {
  ThumbFollow& f = Follow();
  if (in.kind == InputKind::MouseDown) {
    DialogRef d = nullptr;
    ControlRef c = nullptr;
    if (PressedPart(in, &d, &c) != kControlIndicatorPart || !IsScrollBar(c)) return false;
    ScrollBarParts g = ScrollBarGeometry(c);
    f = ThumbFollow{true, d->window, c, in.where, ThumbOffsetForValue(c, c->value, g.thumbTravel)};
    return true;
  }
  return FollowDrag(in, &f.active, FollowTo);
}

// ---- Held arrows, page areas and repeating buttons ------------------------------

// A press on a part that repeats. Released within the first 0.4 s it is
// handed on as the plain click it was (press and release where they
// happened, for the part's own tracking); held longer it acts then, and
// again at each interval while the pointer stays on the part.
struct Repeat {
  bool active = false;
  WindowRef window = nullptr;
  ControlRef control = nullptr;
  ControlPartCode part = kControlNoPart;
  Point press{0, 0};  // global
  Point where{0, 0};  // the pointer now, global
  double next = 0;    // when the next repeat is due
  bool repeated = false;
};

Repeat& Held() {
  static Repeat held;
  return held;
}

bool RepeatingPart(DialogRef d, ControlRef c, ControlPartCode part) {
  if (IsScrollBar(c))
    return part == kControlUpButtonPart || part == kControlDownButtonPart || part == kControlPageUpPart ||
           part == kControlPageDownPart;
  if (part != kControlButtonPart) return false;
  for (DialogItemIndex n = 1; n <= CountDITL(d); ++n)
    if (ItemOf(d, n)->control == c) return ItemOf(d, n)->repeats;
  return false;
}

void QueueClick(Point press, Point release) {
  QueueFirst({Made(InputKind::MouseDown, press), Made(InputKind::MouseUp, release)});
}

bool TakeRepeat(const RawInput& in) {
  Repeat& r = Held();
  if (in.kind == InputKind::MouseDown) {
    DialogRef d = nullptr;
    ControlRef c = nullptr;
    const ControlPartCode part = PressedPart(in, &d, &c);
    if (!c || !RepeatingPart(d, c, part)) return false;
    r = Repeat{true, d->window, c, part, in.where, in.where, Now() + kFirstRepeat, false};
    return true;
  }
  if (!r.active) return false;
  if (in.kind == InputKind::MouseMove) r.where = in.where;
  if (in.kind == InputKind::MouseUp) {
    r.active = false;
    if (!Owns(r.window, r.control)) return true;
    HiliteControl(r.control, kControlNoPart);
    if (!r.repeated) QueueClick(r.press, in.where);
  }
  return in.kind == InputKind::MouseMove || in.kind == InputKind::MouseUp;
}

}  // namespace

double PollRepeat() {
  Repeat& r = Held();
  if (!r.active) return kNoRepeat;
  if (!Owns(r.window, r.control)) {
    r.active = false;
    return kNoRepeat;
  }
  // The part shows pressed while the pointer stays on it (a click's own
  // tracking takes the highlight away when it ends).
  const bool inside = TestControl(r.control, ToLocal(r.window, r.where)) == r.part;
  const bool idle = Ui().input.empty();
  if (idle) HiliteControl(r.control, inside ? r.part : ControlPartCode(kControlNoPart));
  const double now = Now();
  if (now < r.next) return r.next - now;
  r.next = now + kRepeatInterval;
  r.repeated = true;
  if (inside && idle) QueueClick(r.where, r.where);
  return kRepeatInterval;
}

std::vector<RawInput> ThumbDragInputs(ControlRef c, SInt32 position) {
  ScrollBarParts g = ScrollBarGeometry(c);
  if (!g.active || g.thumbTravel <= 0) return {};
  Point from = Centre(g.thumb), to = from;
  const SInt32 shift =
      ThumbOffsetForValue(c, position, g.thumbTravel) - ThumbOffsetForValue(c, c->value, g.thumbTravel);
  (g.vertical ? to.v : to.h) = SInt16((g.vertical ? from.v : from.h) + shift);
  return {RawInput{InputKind::MouseDown, ToGlobal(c->owner, from)}, RawInput{InputKind::MouseMove, ToGlobal(c->owner, to)},
          RawInput{InputKind::MouseUp, ToGlobal(c->owner, to)}};
}

void QueueBarClick(ControlRef c, ControlPartCode part) {
  ScrollBarParts g = ScrollBarGeometry(c);
  const Rect* r = part == kControlUpButtonPart     ? &g.decArrow
                  : part == kControlDownButtonPart ? &g.incArrow
                  : part == kControlPageUpPart     ? &g.pageDec
                                                   : &g.pageInc;
  if (!g.active || EmptyRect(r)) return;
  const Point at = ToGlobal(c->owner, Centre(*r));
  QueueClick(at, at);
}

bool TakePointerHabit(const RawInput& in) {
  if (in.synthetic) return false;
  if (in.kind == InputKind::Wheel) {
    TakeWheel(in);
    return true;
  }
  return TakeRepeat(in) || TakeThumb(in) || TakePan(in);
}

ControlRef BarOfEditText(DialogRef d, DialogItemIndex n) {
  DialogItemRecord* item = ItemOf(d, n);
  if (!IsEditText(item)) return nullptr;
  const Rect& r = item->rect;
  ControlRef best = nullptr;
  for (ControlRef c : d->window->controls) {
    const Rect& b = c->bounds;
    if (!IsScrollBar(c) || !c->visible || b.top >= r.bottom || b.bottom <= r.top || b.right > r.left) continue;
    if (!best || b.right > best->bounds.right) best = c;
  }
  return best;
}

}  // namespace ui
