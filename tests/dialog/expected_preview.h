// What the preview area must show: the piece of the document at the pan
// position, as 8-bit RGB, filtered with DOG8 at the dialog's values unless
// Preview is off, centred with black borders in the area and enlarged about
// its centre by the zoom factor. Built here from the document itself, so
// that a snapshot of the dialog can be compared pixel for pixel.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/imageio/document.h"

namespace previewtest {

struct View {
  int px = 0, py = 0;  // the proxy's top-left pixel in the document
  float w1 = 0, w2 = 0, G = 0;
  int zoom = 1;
  bool preview = true;
};

// RGB bytes of an area of width x height pixels, row by row.
using Area = std::vector<uint8_t>;

Area ExpectedArea(const imageio::Document& doc, const View& view, int width, int height);

// The area's pixels at left, top of a snapshot PNG of the dialog's window.
bool ReadSnapshotArea(const std::string& path, int left, int top, int width, int height, Area* area,
                      std::string* why);

// Empty when equal, else how many pixels differ and where the first one is.
std::string CompareAreas(const Area& expected, const Area& actual, int width);

}  // namespace previewtest
