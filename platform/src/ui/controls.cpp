// Controls: records, values, hit testing and tracking.
#include <algorithm>
#include <new>

#include "src/ui/ui_model.h"

namespace ui {

bool IsScrollBar(ControlRef c) { return c && c->procID == scrollBarProc; }

// Maps a value to the thumb's distance from the track start, rounded to the nearest pixel by
// adding half the range before dividing. With min 0, max 100 and travel 50, value 25 gives (25 *
// 50 * 2 + 100) / 200 = 13. The products are 64-bit so that a wide range cannot overflow them.
SInt32 ThumbOffsetForValue(ControlRef c, SInt32 value, SInt32 travel) {
  SInt64 range = SInt64(c->max) - c->min;
  if (range <= 0 || travel <= 0) return 0;
  SInt64 v = std::clamp<SInt64>(value, c->min, c->max) - c->min;
  return SInt32((v * travel * 2 + range) / (2 * range));
}

// The inverse, rounded the same way, but not exact when there are more values than pixels: in the
// same bar offset 13 gives (13 * 100 * 2 + 50) / 100 = 26, not 25.
SInt32 ValueForThumbOffset(ControlRef c, SInt32 offset, SInt32 travel) {
  SInt64 range = SInt64(c->max) - c->min;
  if (range <= 0 || travel <= 0) return c->min;
  SInt64 o = std::clamp<SInt32>(offset, 0, travel);
  return SInt32(c->min + (o * range * 2 + travel) / (2 * SInt64(travel)));
}

// Computes the parts afresh from the bounds and the value, so that hit testing and tracking agree
// on them. The longer side sets the direction, and a square bar counts as horizontal. A bar too
// short for two full arrows splits its length between them; the thumb and page areas are set only
// when the track can hold a thumb.
ScrollBarParts ScrollBarGeometry(ControlRef c) {
  ScrollBarParts g;
  const Rect& b = c->bounds;
  g.vertical = (b.bottom - b.top) > (b.right - b.left);
  g.active = c->max > c->min && c->hilite != kControlInactivePart;
  SInt32 start = g.vertical ? b.top : b.left, end = g.vertical ? b.bottom : b.right;
  SInt32 length = end - start;
  SInt32 arrow = length < 2 * kScrollBarArrowSize ? length / 2 : kScrollBarArrowSize;
  // A span along the bar's axis as a rectangle across its full width.
  auto span = [&](SInt32 from, SInt32 to) {
    if (to <= from) return Rect{0, 0, 0, 0};
    return g.vertical ? Rect{SInt16(from), b.left, SInt16(to), b.right} : Rect{b.top, SInt16(from), b.bottom, SInt16(to)};
  };
  g.decArrow = span(start, start + arrow);
  g.incArrow = span(end - arrow, end);
  g.trackStart = start + arrow;
  SInt32 track = length - 2 * arrow;
  if (track >= kScrollBarThumbSize) {
    g.thumbTravel = track - kScrollBarThumbSize;
    // During a drag the thumb follows the pointer's offset, because the value does not change
    // until release.
    SInt32 offset = c->dragging ? c->dragOffset : ThumbOffsetForValue(c, c->value, g.thumbTravel);
    SInt32 thumbStart = g.trackStart + offset;
    g.thumb = span(thumbStart, thumbStart + kScrollBarThumbSize);
    g.pageDec = span(g.trackStart, thumbStart);
    g.pageInc = span(thumbStart + kScrollBarThumbSize, end - arrow);
  }
  return g;
}

namespace {

void Changed(ControlRef c) { RenderControl(c); }

SInt32 Along(const ScrollBarParts& g, Point p) { return g.vertical ? p.v : p.h; }

// Drags the thumb by the pointer's movement since the press, so it does not jump to centre itself
// under the pointer. The geometry is taken once, as the travel stays the same throughout.
ControlPartCode TrackThumb(ControlRef c, Point localStart) {
  ScrollBarParts g = ScrollBarGeometry(c);
  SInt32 startOffset = ThumbOffsetForValue(c, c->value, g.thumbTravel);
  auto offsetAt = [&](Point local) {
    return std::clamp<SInt32>(startOffset + Along(g, local) - Along(g, localStart), 0, g.thumbTravel);
  };
  c->dragging = true;
  c->dragOffset = startOffset;
  Point global = ToGlobal(c->owner, localStart);
  while (TrackMouse(global)) {
    c->dragOffset = offsetAt(ToLocal(c->owner, global));
    Changed(c);
  }
  // Released anywhere, the thumb keeps the place it shows (it follows the
  // pointer along the bar, clamped to the bar's ends).
  Point local = ToLocal(c->owner, global);
  // Cleared before the value is set, so that geometry computed from here on follows the value and
  // not the drag.
  c->dragging = false;
  SetControlValue(c, SInt16(ValueForThumbOffset(c, offsetAt(local), g.thumbTravel)));
  // Needed even after SetControlValue, which returns without drawing when the value is unchanged;
  // the thumb must still go from its dragged place to the value's own.
  Changed(c);
  return kControlIndicatorPart;
}

}  // namespace
}  // namespace ui


ControlRef NewControl(WindowRef owner, const Rect* bounds, ConstStr255Param title, Boolean visible, SInt16 value,
                      SInt16 min, SInt16 max, SInt16 procID, SRefCon refCon) {
  if (!ui::IsLiveWindow(owner) || !bounds) return nullptr;
  auto* c = new (std::nothrow) OpaqueControlRef;
  if (!c) return nullptr;
  c->owner = owner;
  c->bounds = *bounds;
  if (title) c->title.assign(reinterpret_cast<const char*>(title + 1), title[0]);
  c->visible = visible != 0;
  c->min = min;
  // Keeps min <= max and the value between them, which the clamps elsewhere rely on: min 10, max 5
  // and value 7 become 10, 10 and 10.
  c->max = std::max(min, max);
  c->value = std::clamp<SInt32>(value, c->min, c->max);
  c->procID = procID;
  c->refCon = refCon;
  owner->controls.push_back(c);
  ui::Changed(c);
  return c;
}

// The control must be null or still live, since its owner is read before the list is searched. The
// back end is told while the record still exists, and the delete comes last.
void DisposeControl(ControlRef control) {
  if (!control || !control->owner) return;
  auto& list = control->owner->controls;
  auto it = std::find(list.begin(), list.end(), control);
  if (it == list.end()) return;
  ui::CurrentBackend().ControlDisposed(control);
  list.erase(it);
  delete control;
}

SInt16 GetControlValue(ControlRef control) { return control ? SInt16(control->value) : 0; }
void SetControlValue(ControlRef control, SInt16 value) {
  if (!control) return;
  SInt32 v = std::clamp<SInt32>(value, control->min, control->max);
  if (v == control->value) return;
  control->value = v;
  ui::Changed(control);
}
void SetControlMaximum(ControlRef control, SInt16 max) {
  if (!control) return;
  control->max = std::max<SInt32>(max, control->min);
  // Lowering the maximum pulls the value down with it: value 80 under a new maximum of 50 becomes
  // 50.
  control->value = std::clamp(control->value, control->min, control->max);
  ui::Changed(control);
}

void SetControlTitle(ControlRef control, ConstStr255Param title) {
  if (!control || !title) return;
  control->title.assign(reinterpret_cast<const char*>(title + 1), title[0]);
  ui::Changed(control);
}
void GetControlTitle(ControlRef control, Str255 title) {
  if (!title) return;
  title[0] = 0;
  if (!control) return;
  // A counted string has one length byte, so a longer title is cut at 255.
  size_t n = std::min<size_t>(control->title.size(), 255);
  title[0] = UInt8(n);
  std::copy_n(control->title.begin(), n, title + 1);
}

void HiliteControl(ControlRef control, ControlPartCode part) {
  if (!control || control->hilite == part) return;
  control->hilite = part;
  ui::Changed(control);
}
ControlPartCode GetControlHilite(ControlRef control) { return control ? control->hilite : 0; }

// Gives the part under a point in the window's local coordinates. Hidden and inactive controls
// give no part, as does a scroll bar with no range. Any control that is neither a scroll bar nor a
// push button answers as a check box.
ControlPartCode TestControl(ControlRef c, Point p) {
  if (!c || !c->visible || c->hilite == kControlInactivePart || !PtInRect(p, &c->bounds)) return kControlNoPart;
  if (!ui::IsScrollBar(c)) return c->procID == pushButProc ? kControlButtonPart : kControlCheckBoxPart;
  ui::ScrollBarParts g = ui::ScrollBarGeometry(c);
  if (!g.active) return kControlNoPart;
  if (PtInRect(p, &g.decArrow)) return kControlUpButtonPart;
  if (PtInRect(p, &g.incArrow)) return kControlDownButtonPart;
  if (PtInRect(p, &g.thumb)) return kControlIndicatorPart;
  if (PtInRect(p, &g.pageDec)) return kControlPageUpPart;
  if (PtInRect(p, &g.pageInc)) return kControlPageDownPart;
  return kControlNoPart;
}

ControlPartCode FindControl(Point localPoint, WindowRef window, ControlRef* control) {
  if (control) *control = nullptr;
  if (!window) return kControlNoPart;
  // The last made lies on top.
  for (auto it = window->controls.rbegin(); it != window->controls.rend(); ++it) {
    ControlPartCode part = TestControl(*it, localPoint);
    if (part != kControlNoPart) {
      if (control) *control = *it;
      return part;
    }
  }
  return kControlNoPart;
}

// Follows the mouse from press to release and returns the part only when released inside it, so
// leaving the part cancels the click. A thumb drag goes to TrackThumb, which does not call
// actionProc. The action procedure must not dispose the control, which is used after each call.
ControlPartCode TrackControl(ControlRef c, Point localPoint, ControlActionUPP actionProc) {
  ControlPartCode part = TestControl(c, localPoint);
  if (part == kControlNoPart) return kControlNoPart;
  if (part == kControlIndicatorPart) return ui::TrackThumb(c, localPoint);
  HiliteControl(c, part);
  // Called once at the press, before any tracking, so that even a quick click acts.
  if (actionProc) actionProc(c, part);
  Point global = ui::ToGlobal(c->owner, localPoint);
  bool inside = true;
  while (ui::TrackMouse(global, actionProc != nullptr)) {
    // Tested afresh each time because the action may move the thumb: once it reaches the pointer,
    // the part there is no longer the page area and paging stops.
    inside = TestControl(c, ui::ToLocal(c->owner, global)) == part;
    HiliteControl(c, inside ? part : ControlPartCode(kControlNoPart));
    if (inside && actionProc) actionProc(c, part);
  }
  inside = TestControl(c, ui::ToLocal(c->owner, global)) == part;
  HiliteControl(c, kControlNoPart);
  return inside ? part : ControlPartCode(kControlNoPart);
}
