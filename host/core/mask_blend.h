// The host's selection: the filter rectangle a mask implies, and the output
// put back through the mask as an image editor does.
#pragma once
#include "host/imageio/document.h"
#include "platform/types.h"

#include <optional>
#include <vector>

namespace hostcore {

// The smallest rectangle holding every nonzero byte of a width x height mask;
// none when the mask selects nothing.
std::optional<Rect> MaskBounds(const std::vector<uint8_t>& mask, int width, int height);

// Inside rect, every colour sample of filtered becomes
//   (filtered x m + original x (255 - m) + 127) / 255   (integer division)
// with m the pixel's mask byte; 32-bit samples use the same weights in double
// precision without the rounding term. Extra planes keep what the plug-in gave
// back. The two documents have one shape; the mask is width x height bytes.
void BlendThroughMask(const imageio::Document& original, const std::vector<uint8_t>& mask, const Rect& rect,
                      imageio::Document* filtered);

}  // namespace hostcore
