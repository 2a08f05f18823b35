/*
 * Turns a document that JPEG cannot hold into an 8-bit one without extra planes. JpegFitConverts
 * decides from the shape alone, JpegFitShape foretells the resulting shape, and FitForJpeg
 * converts the samples: it composites at the document's own depth, then reduces to 8 bits, and
 * replaces the sample storage at the end.
 */
#include "host/imageio/jpeg_fit.h"

#include <algorithm>
#include <vector>

#include "host/imageio/formats.h"

namespace imageio {
namespace {

// An extra plane of unspecified kind counts as alpha only in a document from a PNG. extraKinds
// must have an entry whenever extraPlanes is not 0.
bool FirstExtraIsAlpha(const Document& doc) {
  if (doc.extraPlanes == 0) return false;
  return doc.extraKinds[0] != ExtraKind::unspecified || doc.file.format == FileFormat::png;
}

// Sample i on the scale 0..top of the document's depth (16 bits: the
// file's value, as it would be written).
uint64_t SampleAt(const Document& doc, size_t i) {
  return doc.depth == 8 ? doc.samples8[i] : OutputValue16(doc, i);
}

// With top 255, a straight c of 100 under a of 128 gives (12800 + 32385 + 127) / 255 = 177; an
// associated c of 50 gives 50 + 127 = 177. The outer min catches an associated colour larger than
// its alpha.
uint64_t OverWhite(uint64_t c, uint64_t a, uint64_t top, bool associated) {
  if (associated) return std::min(top, c + top - std::min(a, top));
  return (c * a + top * (top - a) + top / 2) / top;
}

}  // namespace

// False has two meanings: the document fits already, or it cannot be made to fit.
bool JpegFitConverts(const Document& shape) {
  std::string why;
  if (CanWriteJpeg(shape, why)) return false;
  const bool colours = shape.mode == Mode::grey || shape.mode == Mode::rgb || shape.mode == Mode::cmyk;
  return colours && shape.depth != 32 && !(shape.mode == Mode::cmyk && shape.extraPlanes > 0);
}

// These changes must match those at the end of FitForJpeg.
Document JpegFitShape(const Document& shape) {
  Document fitted = ShapeOf(shape);
  fitted.depth = 8;
  fitted.extraPlanes = 0;
  fitted.extraKinds.clear();
  fitted.file.bitsPerSample = 8;
  return fitted;
}

std::string FitForJpeg(Document& doc) {
  if (!JpegFitConverts(doc)) return "";
  const bool alpha = FirstExtraIsAlpha(doc);
  const bool associated = alpha && doc.extraKinds[0] == ExtraKind::associatedAlpha;
  const uint64_t top = doc.depth == 8 ? 255 : 65535;
  const size_t pixels = static_cast<size_t>(doc.width) * static_cast<size_t>(doc.height);
  const size_t planes = static_cast<size_t>(doc.planes()), colourPlanes = static_cast<size_t>(doc.colourPlanes);
  std::vector<uint8_t> out(pixels * colourPlanes);
  for (size_t p = 0; p < pixels; ++p) {
    const size_t first = p * planes;
    const uint64_t a = alpha ? SampleAt(doc, first + colourPlanes) : top;
    for (size_t c = 0; c < colourPlanes; ++c) {
      uint64_t v = SampleAt(doc, first + c);
      if (alpha) v = OverWhite(v, a, top, associated);
      // Half of the divisor is added to round to nearest: 32768 becomes 128.
      if (top == 65535) v = (v * 255 + 32767) / 65535;
      // 8-bit CMYK is held with 255 = no ink, 16-bit with 0.
      if (doc.mode == Mode::cmyk && doc.depth == 16) v = 255 - v;
      out[p * colourPlanes + c] = static_cast<uint8_t>(v);
    }
  }
  // The text is built while doc still has its old depth and planes.
  std::string what;
  if (alpha) what = "alpha composited over white";
  if (doc.extraPlanes > (alpha ? 1 : 0)) what += std::string(what.empty() ? "" : ", ") + "extra planes dropped";
  if (doc.depth == 16) what += std::string(what.empty() ? "" : ", ") + "16 bits rounded to 8";
  doc.samples8 = std::move(out);
  // Swapping with an empty vector frees the memory, which clear() would keep.
  std::vector<uint16_t>().swap(doc.samples16);
  std::vector<uint16_t>().swap(doc.fileValues16);
  doc.depth = 8;
  doc.extraPlanes = 0;
  doc.extraKinds.clear();
  doc.file.bitsPerSample = 8;
  return what;
}

}  // namespace imageio
