// Drawing into a port's pixels: filled and framed rectangles and CopyBits.
#include <cstring>

#include "src/ui/ui_model.h"

namespace ui {
namespace {

UInt8* PixelAt(const BitMap& bits, SInt32 x, SInt32 y) {
  return reinterpret_cast<UInt8*>(bits.baseAddr) + SInt64(y - bits.bounds.top) * bits.rowBytes +
         SInt64(x - bits.bounds.left) * 4;
}

void Damage(GrafPtr port, const Rect& r) {
  if (port && port->window) AddDamage(port->window, r);
}

}  // namespace

Rect PortClip(GrafPtr port) {
  Rect clip = port->bits.bounds;
  if (port->updating) SectRect(&clip, &port->updateClip, &clip);
  return clip;
}

void FillPortRect(GrafPtr port, const Rect& r, const RGBColor& color) {
  if (!port || !port->bits.baseAddr) return;
  Rect clip = PortClip(port), area;
  if (!SectRect(&r, &clip, &area)) return;
  const UInt8 px[4] = {0, UInt8(color.red >> 8), UInt8(color.green >> 8), UInt8(color.blue >> 8)};
  for (SInt32 y = area.top; y < area.bottom; ++y) {
    UInt8* p = PixelAt(port->bits, area.left, y);
    for (SInt32 x = area.left; x < area.right; ++x, p += 4) std::memcpy(p, px, 4);
  }
  Damage(port, area);
}

void FramePortRect(GrafPtr port, const Rect& r, const RGBColor& color, SInt16 width) {
  if (EmptyRect(&r)) return;
  SInt16 w = width < 1 ? 1 : width;
  FillPortRect(port, Rect{r.top, r.left, SInt16(r.top + w), r.right}, color);
  FillPortRect(port, Rect{SInt16(r.bottom - w), r.left, r.bottom, r.right}, color);
  FillPortRect(port, Rect{r.top, r.left, r.bottom, SInt16(r.left + w)}, color);
  FillPortRect(port, Rect{r.top, SInt16(r.right - w), r.bottom, r.right}, color);
}

}  // namespace ui

using ui::Ui;

void EraseRect(const Rect* r) {
  if (r && Ui().currentPort) ui::FillPortRect(Ui().currentPort, *r, Ui().currentPort->bg);
}
void PaintRect(const Rect* r) {
  if (r && Ui().currentPort) ui::FillPortRect(Ui().currentPort, *r, Ui().currentPort->fg);
}

// Source copy by nearest pixel: destination pixel (x, y) takes the source
// pixel at srcRect.left + (x − dstRect.left) × srcWidth / dstWidth (likewise
// vertically), so enlarging replicates pixels and shrinking drops them. The
// destination is clipped to its bit map (and to the update region while a
// window is being updated); source pixels outside their bit map are skipped.
void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect, const Rect* dstRect, SInt16 mode,
              RgnHandle /*maskRgn*/) {
  ui::UiState& s = Ui();
  if (!srcBits || !dstBits || !srcRect || !dstRect || !srcBits->baseAddr || !dstBits->baseAddr) {
    s.qdError = paramErr;
    return;
  }
  if (mode != srcCopy) {
    s.qdError = paramErr;
    return;
  }
  s.qdError = noErr;
  SInt32 sw = srcRect->right - srcRect->left, sh = srcRect->bottom - srcRect->top;
  SInt32 dw = dstRect->right - dstRect->left, dh = dstRect->bottom - dstRect->top;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  GrafPtr dstPort = ui::PortOfBitMap(dstBits);
  Rect clip = dstPort ? ui::PortClip(dstPort) : dstBits->bounds, area;
  if (!SectRect(dstRect, &clip, &area)) return;
  const Rect& sb = srcBits->bounds;
  for (SInt32 y = area.top; y < area.bottom; ++y) {
    SInt32 sy = srcRect->top + SInt32(SInt64(y - dstRect->top) * sh / dh);
    if (sy < sb.top || sy >= sb.bottom) continue;
    UInt8* d = ui::PixelAt(*dstBits, area.left, y);
    for (SInt32 x = area.left; x < area.right; ++x, d += 4) {
      SInt32 sx = srcRect->left + SInt32(SInt64(x - dstRect->left) * sw / dw);
      if (sx < sb.left || sx >= sb.right) continue;
      std::memmove(d, ui::PixelAt(*srcBits, sx, sy), 4);
    }
  }
  if (dstPort) ui::Damage(dstPort, area);
}

QDErr QDError(void) { return Ui().qdError; }
