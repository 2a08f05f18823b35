// Habits of today's desktops that the Dialog Manager adds to its dialogs.
// The mouse wheel over a scroll bar acts as its arrows; over a user item with
// scroll bars along its right and bottom edges (a scrolled view) it scrolls
// through them, vertically or, with Shift or a sideways wheel, horizontally;
// dragging inside such an item moves its bars by one position per pixel, the
// content following the pointer. Each becomes the presses on the bars that a
// user's hand would give, queued before all other input, so that whoever
// tracks the bars sees ordinary clicks and thumb drags.
#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "src/ui/ui_model.h"

namespace ui {
namespace {

Point Centre(const Rect& r) { return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}; }

RawInput Made(InputKind kind, Point global) {
  RawInput in{kind, global};
  in.synthetic = true;
  return in;
}

void QueueFirst(std::initializer_list<RawInput> inputs) {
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
bool ScrolledItemAt(DialogRef d, Point local, Rect* item) {
  if (BarAt(d->window, local)) return false;
  for (DialogItemIndex n = 1; n <= CountDITL(d); ++n) {
    DialogItemRecord* r = ItemOf(d, n);
    if ((r->kind & ~itemDisable) != userItem || !PtInRect(local, &r->rect)) continue;
    if (BarAlong(d->window, r->rect, true) || BarAlong(d->window, r->rect, false)) {
      *item = r->rect;
      return true;
    }
  }
  return false;
}

void TakeWheel(const RawInput& in) {
  Point local;
  DialogRef d = DialogAt(in.where, &local);
  if (!d) return;
  const bool sideways = in.wheelDx != 0 || (in.modifiers & shiftKey);
  const int notches = in.wheelDx != 0 ? in.wheelDx : in.wheelDy;
  ControlRef bar = BarAt(d->window, local);
  Rect item;
  if (!bar && ScrolledItemAt(d, local, &item)) bar = BarAlong(d->window, item, !sideways);
  if (!bar) return;
  for (int i = 0; i < std::abs(notches); ++i)
    QueueBarClick(bar, notches > 0 ? kControlDownButtonPart : kControlUpButtonPart);
}

// A drag that pans a scrolled item: where it started and the bars' values then.
struct PanDrag {
  bool active = false;
  WindowRef window = nullptr;
  Point start{0, 0};
  ControlRef bars[2] = {nullptr, nullptr};  // horizontal, vertical
  SInt32 startValues[2] = {0, 0};
};

PanDrag& Pan() {
  static PanDrag pan;
  return pan;
}

bool Owns(WindowRef w, ControlRef c) {
  return c && IsLiveWindow(w) && std::find(w->controls.begin(), w->controls.end(), c) != w->controls.end();
}

void PanTo(Point global) {
  PanDrag& p = Pan();
  const SInt32 moved[2] = {global.h - p.start.h, global.v - p.start.v};
  for (int axis = 0; axis < 2; ++axis) {
    ControlRef c = p.bars[axis];
    if (!Owns(p.window, c)) continue;
    const SInt32 target = std::clamp<SInt32>(p.startValues[axis] - moved[axis], c->min, c->max);
    if (target == c->value) continue;
    std::vector<RawInput> drag = ThumbDragInputs(c, target);
    for (RawInput& in : drag) in.synthetic = true;
    Ui().input.insert(Ui().input.begin(), drag.begin(), drag.end());
  }
}

bool TakePan(const RawInput& in) {
  PanDrag& p = Pan();
  if (in.kind == InputKind::MouseDown) {
    Point local;
    Rect item;
    DialogRef d = DialogAt(in.where, &local);
    if (!d || !ScrolledItemAt(d, local, &item)) return false;
    p = PanDrag{true, d->window, in.where, {BarAlong(d->window, item, false), BarAlong(d->window, item, true)}, {0, 0}};
    for (int axis = 0; axis < 2; ++axis)
      if (p.bars[axis]) p.startValues[axis] = p.bars[axis]->value;
    return true;
  }
  if (!p.active) return false;
  if (in.kind == InputKind::MouseMove) {
    // Of several moves waiting, only the last pans.
    const auto& q = Ui().input;
    if (q.empty() || q.front().kind != InputKind::MouseMove || q.front().synthetic) PanTo(in.where);
    return true;
  }
  if (in.kind == InputKind::MouseUp) {
    // The release's place counts too: the toolkit may deliver the moves of a
    // quick drag only after the release.
    PanTo(in.where);
    p.active = false;
    return true;
  }
  return false;
}

}  // namespace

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
  QueueFirst({Made(InputKind::MouseDown, at), Made(InputKind::MouseUp, at)});
}

bool TakePointerHabit(const RawInput& in) {
  if (in.synthetic) return false;
  if (in.kind == InputKind::Wheel) {
    TakeWheel(in);
    return true;
  }
  return TakePan(in);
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
