// A plain rendering of controls into their window's pixels, so that the
// backing buffer shows where they are and what state they are in (the real
// window shows toolkit widgets over this). Text is not rendered.
#include <algorithm>

#include "src/ui/ui_model.h"

namespace ui {
namespace {

const RGBColor kBlack{0, 0, 0};
const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kFace{0xDDDD, 0xDDDD, 0xDDDD};
const RGBColor kPressed{0x8888, 0x8888, 0x8888};
const RGBColor kThumb{0x9999, 0x9999, 0x9999};

void Box(GrafPtr port, const Rect& r, const RGBColor& fill) {
  if (EmptyRect(&r)) return;
  FillPortRect(port, r, fill);
  FramePortRect(port, r, kBlack, 1);
}

void RenderScrollBar(GrafPtr port, ControlRef c) {
  ScrollBarParts g = ScrollBarGeometry(c);
  Box(port, c->bounds, kFace);
  Box(port, g.decArrow, c->hilite == kControlUpButtonPart ? kPressed : kWhite);
  Box(port, g.incArrow, c->hilite == kControlDownButtonPart ? kPressed : kWhite);
  if (g.active) Box(port, g.thumb, kThumb);
}

void RenderCheck(GrafPtr port, ControlRef c) {
  const Rect& b = c->bounds;
  SInt16 mid = SInt16((b.top + b.bottom) / 2);
  Rect box{SInt16(mid - 6), SInt16(b.left + 2), SInt16(mid + 6), SInt16(b.left + 14)};
  FillPortRect(port, b, port->bg);
  Box(port, box, c->hilite ? kPressed : kWhite);
  if (c->value) {
    Rect mark = box;
    InsetRect(&mark, 3, 3);
    FillPortRect(port, mark, kBlack);
  }
}

bool IsDefaultButton(ControlRef c) {
  DialogRef d = c->owner->dialog;
  DialogItemRecord* item = d ? ItemOf(d, d->defaultItem) : nullptr;
  return c->procID == pushButProc && item && item->control == c;
}

// The default button's outline: a black frame 3 pixels wide with rounded
// corners, 4 pixels outside the button.
void RenderDefaultOutline(GrafPtr port, const Rect& button) {
  const SInt32 kGap = 4, kWidth = 3, kRadius = 8;
  Rect outer = button;
  InsetRect(&outer, SInt16(-kGap), SInt16(-kGap));
  // Whether the pixel lies inside r with its corners rounded by radius.
  auto inside = [](SInt32 x, SInt32 y, const Rect& r, SInt32 radius) {
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return false;
    const SInt32 cx = std::clamp<SInt32>(x, r.left + radius, r.right - 1 - radius);
    const SInt32 cy = std::clamp<SInt32>(y, r.top + radius, r.bottom - 1 - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
  };
  Rect inner = outer;
  InsetRect(&inner, SInt16(kWidth), SInt16(kWidth));
  for (SInt32 y = outer.top; y < outer.bottom; ++y)
    for (SInt32 x = outer.left; x < outer.right; ++x) {
      if (!inside(x, y, outer, kRadius) || inside(x, y, inner, kRadius - kWidth)) continue;
      Rect dot{SInt16(y), SInt16(x), SInt16(y + 1), SInt16(x + 1)};
      FillPortRect(port, dot, kBlack);
    }
}

}  // namespace

void RenderControl(ControlRef c) {
  if (!c || !c->visible || !c->owner) return;
  GrafPtr port = &c->owner->port;
  if (IsScrollBar(c)) RenderScrollBar(port, c);
  else if (c->procID == checkBoxProc || c->procID == radioButProc) RenderCheck(port, c);
  else Box(port, c->bounds, c->hilite ? kPressed : kFace);
  if (IsDefaultButton(c)) RenderDefaultOutline(port, c->bounds);
}

}  // namespace ui
