// A mask image as the host's selection: one byte per pixel, 255 selected.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/imageio/document.h"

namespace filterhost {

// The selection of each pixel of an 8- or 16-bit grey or RGB image, with or
// without alpha: its brightness, the Rec. 709 luma weights on the stored
// values as ImageMagick's -colorspace Gray takes them, Y = (2126 R + 7152 G
// + 722 B + 5000) / 10000 at 16 bits (8-bit samples s taken as 257 s);
// times the alpha a when there is one, Y × a / 65535 rounded; then
// (Y × 255 + 32767) / 65535. 8-bit grey gives its bytes as they are. False
// with why for other images.
bool MaskLevels(const imageio::Document& mask, std::vector<uint8_t>* levels, std::string* why);

}  // namespace filterhost
