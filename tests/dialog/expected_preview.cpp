// The expected preview area, step by step as a user would describe it.
#include "tests/dialog/expected_preview.h"

#include <cmath>
#include <cstring>

#include "filter/dog_filter.h"
#include "host/imageio/image_file.h"
#include "imagestore/named_image.h"

namespace previewtest {

namespace {

// A document sample as 8 bits: 16-bit samples on the 0..32768 scale scale
// down by 255 / 32767.5 (32768 gives 255).
uint8_t Sample8(const imageio::Document& doc, int x, int y, int plane) {
  // Samples are interleaved by pixel. The index is widened to size_t before multiplying, so that
  // large documents do not overflow int.
  const size_t i = (size_t(y) * doc.width + x) * doc.planes() + plane;
  if (doc.depth == 8) return doc.samples8[i];
  // The result is truncated, not rounded: 16384 gives 127.5 and so 127.
  return uint8_t(std::trunc(double(float(doc.samples16[i])) * 0.007782101167315175));
}

}  // namespace

// Crops the document to a proxy, filters that, pastes it centred on black and finally enlarges the
// middle. The view's px and py must leave the whole proxy inside the document, as they are not
// checked here.
Area ExpectedArea(const imageio::Document& doc, const View& view, int width, int height) {
  const int pw = std::min(doc.width, width), ph = std::min(doc.height, height);
  NamedImage* proxy = nullptr;
  // An empty area stands for failure; CompareAreas then reports different sizes against a real
  // one.
  if (MakeNamedImage((ConstStr255Param) "\006Expect", 0, SInt16(pw), SInt16(ph), 3, &proxy) != noErr) return {};
  std::vector<uint8_t> row(size_t(pw) * 3);
  for (int y = 0; y < ph; ++y) {
    for (int x = 0; x < pw; ++x)
      for (int c = 0; c < 3; ++c)
        row[size_t(x) * 3 + c] = Sample8(doc, view.px + x, view.py + y, doc.colourPlanes == 1 ? 0 : c);
    PutLine(proxy, 0, y, SInt32(row.size()), row.data());
  }
  // The filter runs on the cropped proxy, so near its borders it sees nothing of the document
  // beyond them.
  if (view.preview) DOG8(proxy, nullptr, view.w1, view.w2, view.G, 0);

  // The area's buffer: the proxy centred on black.
  Area buffer(size_t(width) * height * 3, 0);
  // An odd spare pixel goes to the bottom or the right: 101 rows around a proxy of 100 give top 0.
  const int top = (height - ph) / 2, left = (width - pw) / 2;
  for (int y = 0; y < ph; ++y) {
    GetLine(proxy, 0, y, SInt32(row.size()), row.data());
    std::memcpy(&buffer[(size_t(top + y) * width + left) * 3], row.data(), row.size());
  }
  // The pixels are already copied to the buffer, so the proxy can go before either return.
  TossImage(proxy);
  if (view.zoom == 1) return buffer;

  // The middle part of the buffer, each pixel repeated to fill the area.
  const int halfW = (width / view.zoom) / 2, halfH = (height / view.zoom) / 2;
  // The source size is made even so that it lies evenly about the centre. With width 200 and zoom
  // 3, halfW is 33, sl is 67 and sw is 66.
  const int sl = width / 2 - halfW, st = height / 2 - halfH, sw = 2 * halfW, sh = 2 * halfH;
  Area zoomed(buffer.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // In that example x = 0 reads column 67 and x = 199 reads 67 + 65 = 132, the last one of the
      // middle part.
      const int sx = sl + x * sw / width, sy = st + y * sh / height;
      std::memcpy(&zoomed[(size_t(y) * width + x) * 3], &buffer[(size_t(sy) * width + sx) * 3], 3);
    }
  return zoomed;
}

bool ReadSnapshotArea(const std::string& path, int left, int top, int width, int height, Area* area,
                      std::string* why) {
  imageio::Document shot;
  if (!imageio::ReadImageFile(path, shot, *why)) return false;
  // Only the right and bottom limits are tested; left and top must not be negative.
  if (shot.depth != 8 || shot.colourPlanes != 3 || shot.width < left + width || shot.height < top + height) {
    *why = path + ": not an RGB snapshot holding the area";
    return false;
  }
  area->assign(size_t(width) * height * 3, 0);
  for (int y = 0; y < height; ++y)
    std::memcpy(&(*area)[size_t(y) * width * 3], &shot.samples8[(size_t(top + y) * shot.width + left) * shot.planes()],
                size_t(width) * 3);
  return true;
}

std::string CompareAreas(const Area& expected, const Area& actual, int width) {
  if (expected.size() != actual.size()) return "areas of different sizes";
  size_t differing = 0, first = 0;
  // The counter moves only on a mismatch, so first is set once, at the first differing pixel.
  for (size_t i = 0; i < expected.size(); i += 3)
    if (std::memcmp(&expected[i], &actual[i], 3) != 0 && differing++ == 0) first = i / 3;
  if (differing == 0) return "";
  // With width 200, pixel 1003 is reported as (3, 5).
  const size_t x = first % width, y = first / width;
  const uint8_t* e = &expected[first * 3];
  const uint8_t* a = &actual[first * 3];
  return std::to_string(differing) + " pixels differ; first at (" + std::to_string(x) + ", " + std::to_string(y) +
         "): expected " + std::to_string(e[0]) + "," + std::to_string(e[1]) + "," + std::to_string(e[2]) + " got " +
         std::to_string(a[0]) + "," + std::to_string(a[1]) + "," + std::to_string(a[2]);
}

}  // namespace previewtest
