// QuickDraw's rectangle and point arithmetic. Rectangles are half-open: the
// bottom and right edges are outside.
#include "platform/quickdraw.h"

#include <algorithm>

// Does 16-bit rectangle arithmetic, with sums worked out in int and cast back to SInt16. InsetRect
// and SectRect turn an empty result into all zeros, so their callers see one form of it. EmptyRect
// decides emptiness for SectRect and UnionRect.
void SetRect(Rect* r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom) {
  r->left = left;
  r->top = top;
  r->right = right;
  r->bottom = bottom;
}

void OffsetRect(Rect* r, SInt16 dh, SInt16 dv) {
  r->left = SInt16(r->left + dh);
  r->right = SInt16(r->right + dh);
  r->top = SInt16(r->top + dv);
  r->bottom = SInt16(r->bottom + dv);
}

void InsetRect(Rect* r, SInt16 dh, SInt16 dv) {
  r->left = SInt16(r->left + dh);
  r->right = SInt16(r->right - dh);
  r->top = SInt16(r->top + dv);
  r->bottom = SInt16(r->bottom - dv);
  // An inset of 5 on a rectangle 10 wide makes the sides meet, which counts as empty.
  if (r->left >= r->right || r->top >= r->bottom) *r = Rect{0, 0, 0, 0};
}

Boolean EmptyRect(const Rect* r) { return r->bottom <= r->top || r->right <= r->left; }

Boolean SectRect(const Rect* a, const Rect* b, Rect* result) {
  // Built in a local, so result may be one of the inputs, as in PortClip.
  Rect s{std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom),
         std::min(a->right, b->right)};
  if (EmptyRect(&s)) s = Rect{0, 0, 0, 0};
  *result = s;
  return !EmptyRect(&s);
}

void UnionRect(const Rect* a, const Rect* b, Rect* result) {
  // An empty rectangle adds nothing, wherever it lies.
  if (EmptyRect(a)) {
    *result = *b;
  } else if (EmptyRect(b)) {
    *result = *a;
  } else {
    *result = Rect{std::min(a->top, b->top), std::min(a->left, b->left), std::max(a->bottom, b->bottom),
                   std::max(a->right, b->right)};
  }
}

Boolean PtInRect(Point pt, const Rect* r) {
  return pt.h >= r->left && pt.h < r->right && pt.v >= r->top && pt.v < r->bottom;
}
