// Rectangle transfer between a document and request buffers.
#include "host/core/row_exchange.h"

#include <cstring>

namespace hostcore {

// Moves rectangles of interleaved samples between a document and packed byte buffers, one row at a
// time. The predicates decide whether a request can be served; the copy functions do not repeat
// those checks, so a request has to pass RequestValid before CopyRectOut or CopyRectIn gets it.
// Edges are half-open: right and bottom lie one past the last pixel, so a width is simply right
// minus left.
bool RectEmpty(const Rect& r) { return r.bottom <= r.top || r.right <= r.left; }

bool RectWithin(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

bool RectInDocument(const Document& d, const Rect& r) {
  return !RectEmpty(r) && r.left >= 0 && r.top >= 0 && r.right <= d.width && r.bottom <= d.height;
}

bool RequestValid(const Document& d, const Rect& r, int loPlane, int hiPlane) {
  // An empty rectangle passes before the planes are looked at, so its plane range may hold
  // anything; the copies return on it before using the range too.
  if (RectEmpty(r)) return true;
  return RectInDocument(d, r) && loPlane >= 0 && loPlane <= hiPlane && hiPlane < d.planes();
}

void CopyRectOut(const Document& d, const Rect& r, int loPlane, int hiPlane, std::vector<uint8_t>* buffer,
                 SInt32* rowBytes) {
  if (RectEmpty(r)) {
    buffer->clear();
    *rowBytes = 0;
    return;
  }
  const size_t bps = d.bytesPerSample();
  const size_t planes = size_t(d.planes());
  // Both plane bounds are inclusive: planes 1..2 give 2. Ten 16-bit pixels of them then take 10 x
  // 2 x 2 = 40 bytes a row.
  const size_t wanted = size_t(hiPlane - loPlane + 1);
  const size_t width = size_t(r.right - r.left);
  const size_t height = size_t(r.bottom - r.top);
  // At most 32767 x 1024 x 4 bytes a row: well inside int32.
  const size_t outRow = width * wanted * bps;
  buffer->resize(outRow * height);
  *rowBytes = SInt32(outRow);
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* src = d.rowData(r.top + int(y)) + size_t(r.left) * planes * bps;
    uint8_t* dst = buffer->data() + y * outRow;
    // In a valid request, as many wanted planes as the document has means loPlane is 0, so the row
    // is one contiguous block.
    if (wanted == planes) {
      std::memcpy(dst, src, outRow);
      continue;
    }
    for (size_t x = 0; x < width; ++x)
      std::memcpy(dst + x * wanted * bps, src + (x * planes + size_t(loPlane)) * bps, wanted * bps);
  }
}

void CopyRectIn(Document* d, const Rect& r, int loPlane, int hiPlane, const uint8_t* buffer, SInt32 rowBytes) {
  if (RectEmpty(r)) return;
  const size_t bps = d->bytesPerSample();
  const size_t planes = size_t(d->planes());
  const size_t wanted = size_t(hiPlane - loPlane + 1);
  const size_t width = size_t(r.right - r.left);
  const size_t height = size_t(r.bottom - r.top);
  for (size_t y = 0; y < height; ++y) {
    // The step is the caller's rowBytes, not a width worked out here.
    const uint8_t* src = buffer + y * size_t(rowBytes);
    uint8_t* dst = d->rowData(r.top + int(y)) + size_t(r.left) * planes * bps;
    if (wanted == planes) {
      std::memcpy(dst, src, width * planes * bps);
      continue;
    }
    for (size_t x = 0; x < width; ++x)
      std::memcpy(dst + (x * planes + size_t(loPlane)) * bps, src + x * wanted * bps, wanted * bps);
  }
}

void CopyMaskOut(const std::vector<uint8_t>& mask, int maskWidth, const Rect& r, std::vector<uint8_t>* buffer,
                 SInt32* rowBytes) {
  if (RectEmpty(r)) {
    buffer->clear();
    *rowBytes = 0;
    return;
  }
  const size_t width = size_t(r.right - r.left);
  const size_t height = size_t(r.bottom - r.top);
  buffer->resize(width * height);
  *rowBytes = SInt32(width);
  for (size_t y = 0; y < height; ++y) {
    // The mask keeps full rows of maskWidth bytes, so r has to lie inside it.
    std::memcpy(buffer->data() + y * width, mask.data() + (size_t(r.top) + y) * size_t(maskWidth) + size_t(r.left),
                width);
  }
}

}  // namespace hostcore
