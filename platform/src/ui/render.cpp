// A plain rendering of controls into their window's pixels, so that the
// backing buffer shows where they are and what state they are in (the real
// window shows toolkit widgets over this). Text is not rendered.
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

}  // namespace

void RenderControl(ControlRef c) {
  if (!c || !c->visible || !c->owner) return;
  GrafPtr port = &c->owner->port;
  if (IsScrollBar(c)) RenderScrollBar(port, c);
  else if (c->procID == checkBoxProc || c->procID == radioButProc) RenderCheck(port, c);
  else Box(port, c->bounds, c->hilite ? kPressed : kFace);
}

}  // namespace ui
