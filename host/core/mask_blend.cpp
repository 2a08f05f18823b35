// Selection bounds and blending through the mask.
#include "host/core/mask_blend.h"

namespace hostcore {

// Finds the rectangle a mask selects and mixes the original back into the filtered document by the
// mask's weights. Both functions index the mask as y * width + x, so mask and documents must share
// one width. Rectangles are half-open: bottom and right lie one past the last pixel.
std::optional<Rect> MaskBounds(const std::vector<uint8_t>& mask, int width, int height) {
  // The limits start inverted so that the first selected pixel sets all four; bottom still at -1
  // means nothing was selected.
  int top = height, left = width, bottom = -1, right = -1;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = mask.data() + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      if (!row[x]) continue;
      if (y < top) top = y;
      if (y > bottom) bottom = y;
      if (x < left) left = x;
      if (x > right) right = x;
    }
  }
  if (bottom < 0) return std::nullopt;
  return Rect{SInt16(top), SInt16(left), SInt16(bottom + 1), SInt16(right + 1)};
}

void BlendThroughMask(const imageio::Document& original, const std::vector<uint8_t>& mask, const Rect& rect,
                      imageio::Document* filtered) {
  const size_t planes = size_t(original.planes());
  const size_t colour = size_t(original.colourPlanes);
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      const size_t pixel = size_t(y) * size_t(original.width) + size_t(x);
      const uint32_t m = mask[pixel];
      // A fully selected pixel keeps its filtered samples bit for bit, which spares 32-bit samples
      // a needless rounding.
      if (m == 255) continue;
      for (size_t p = 0; p < colour; ++p) {
        const size_t i = pixel * planes + p;
        switch (original.depth) {
          case 8:
            // Adding 127 rounds to the nearest value: filtered 10, original 0 and m 200 give (2000
            // + 127) / 255 = 8, where plain division would give 7.
            filtered->samples8[i] = uint8_t((filtered->samples8[i] * m + original.samples8[i] * (255 - m) + 127) / 255);
            break;
          case 16:
            filtered->samples16[i] =
                uint16_t((filtered->samples16[i] * m + original.samples16[i] * (255 - m) + 127) / 255);
            break;
          case 32:
            filtered->samples32[i] =
                float((double(filtered->samples32[i]) * m + double(original.samples32[i]) * (255 - m)) / 255.0);
            break;
        }
      }
    }
  }
}

}  // namespace hostcore
