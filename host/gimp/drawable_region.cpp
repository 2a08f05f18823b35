// Reading a drawable's region and writing results back through the shadow.
#include "host/gimp/drawable_region.h"

#include "entry/host_interface.h"

#include <gegl.h>

#include <new>

namespace gimpbridge {

namespace {

// Carries pixels between a GIMP drawable and a Document through GEGL buffers. FindRegion comes
// first and fills a DrawableRegion; ReadRegion, ReadSelection and WriteRegion all work from it, so
// pixels, mask and result cover the same rectangle. RegionFormat names the sample layout for both
// directions: three colour planes with alpha at 16 bits give "R'G'B'A u16". Babl converts where
// the drawable's own format differs. Failures come back as a text in *why.
const Babl* RegionFormat(const RegionShape& s) {
  std::string name = s.colourPlanes == 3 ? "R'G'B'" : "Y'";
  if (s.alpha) name += "A";
  name += s.depth == 16 ? " u16" : " u8";
  return babl_format(name.c_str());
}

GeglRectangle RegionRect(const DrawableRegion& r) { return {r.x, r.y, r.shape.width, r.shape.height}; }

// Turns a failed allocation into a message, so that a very large layer ends the run with an
// explanation.
bool MakeBuffer(uint64_t bytes, std::vector<uint8_t>* buffer, std::string* why) {
  try {
    buffer->assign(static_cast<size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    *why = "not enough memory for the layer's pixels";
    return false;
  }
  return true;
}

}  // namespace

// Alpha plays no part in the mode: RGB with and without it give the same value.
SInt16 RegionMode(const RegionShape& s) {
  if (s.colourPlanes == 3) return s.depth == 16 ? plugInModeRGB48 : plugInModeRGBColor;
  return s.depth == 16 ? plugInModeGray16 : plugInModeGrayScale;
}

std::string RegionTypeText(const RegionShape& s) {
  return std::string(s.depth == 16 ? "16-bit " : "8-bit ") + (s.colourPlanes == 3 ? "RGB" : "grey");
}

RegionFound FindRegion(gint32 image, gint32 drawable, DrawableRegion* region, std::string* why) {
  if (!gimp_item_is_valid(drawable) || !gimp_item_is_drawable(drawable)) {
    *why = "there is no drawable to filter";
    return RegionFound::Refused;
  }
  DrawableRegion r;
  r.image = image;
  r.drawable = drawable;
  // Has to precede the RGB test below: gimp_drawable_is_rgb is false for an indexed drawable,
  // whose palette indices would then pass as grey levels.
  if (gimp_drawable_is_indexed(drawable)) {
    *why = "indexed images cannot be filtered; convert the image to RGB or grey first (Image > Mode)";
    return RegionFound::Refused;
  }
  r.shape.colourPlanes = gimp_drawable_is_rgb(drawable) ? 3 : 1;
  r.shape.alpha = gimp_drawable_has_alpha(drawable);
  // Linear and gamma images share a case because RegionFormat asks for gamma-encoded samples
  // either way; only the depth matters here.
  switch (gimp_image_get_precision(image)) {
    case GIMP_PRECISION_U8_LINEAR:
    case GIMP_PRECISION_U8_GAMMA: r.shape.depth = 8; break;
    case GIMP_PRECISION_U16_LINEAR:
    case GIMP_PRECISION_U16_GAMMA: r.shape.depth = 16; break;
    default:
      *why = "only 8-bit and 16-bit integer images can be filtered; convert the image (Image > Precision)";
      return RegionFound::Refused;
  }
  gint x = 0, y = 0, width = 0, height = 0;
  // Without a selection GIMP reports the whole drawable here; a false result means that selection
  // and drawable do not overlap.
  if (!gimp_drawable_mask_intersect(drawable, &x, &y, &width, &height) || width <= 0 || height <= 0)
    return RegionFound::NothingSelected;
  r.x = x;
  r.y = y;
  r.shape.width = width;
  r.shape.height = height;
  *region = r;
  // *region is written on this path only; the other results leave it untouched.
  return RegionFound::Region;
}

bool ReadRegion(const DrawableRegion& region, imageio::Document* document, std::string* why) {
  const uint64_t bytes = RegionBytes(region.shape);
  // FindRegion lets no empty rectangle through, so a size of 0 signals failure and not a region
  // without pixels.
  if (bytes == 0) {
    *why = "the layer's region is too large";
    return false;
  }
  std::vector<uint8_t> samples;
  if (!MakeBuffer(bytes, &samples, why)) return false;
  GeglBuffer* buffer = gimp_drawable_get_buffer(region.drawable);
  if (!buffer) {
    *why = "GIMP did not hand over the layer's pixels";
    return false;
  }
  const GeglRectangle rect = RegionRect(region);
  gegl_buffer_get(buffer, &rect, 1.0, RegionFormat(region.shape), samples.data(), GEGL_AUTO_ROWSTRIDE,
                  GEGL_ABYSS_NONE);
  // The caller owns the reference that gimp_drawable_get_buffer returns, so it is dropped once the
  // samples are copied.
  g_object_unref(buffer);
  return DocumentFromRegion(region.shape, samples.data(), document, why);
}

bool ReadSelection(const DrawableRegion& region, std::vector<uint8_t>* mask, std::string* why) {
  mask->clear();
  if (gimp_selection_is_empty(region.image)) return true;
  const gint32 selection = gimp_image_get_selection(region.image);
  gint offsetX = 0, offsetY = 0;
  // With the drawable at column 30 of the image and region.x at 5, the selection is read from
  // column 35.
  gimp_drawable_offsets(region.drawable, &offsetX, &offsetY);
  // A copy of the shape cut down to one 8-bit plane, so the mask has one byte per pixel: 200 x 100
  // pixels take 20000 bytes.
  RegionShape shape = region.shape;
  shape.colourPlanes = 1;
  shape.alpha = false;
  shape.depth = 8;
  if (!MakeBuffer(RegionBytes(shape), mask, why)) return false;
  GeglBuffer* buffer = gimp_drawable_get_buffer(selection);
  if (!buffer) {
    *why = "GIMP did not hand over the selection";
    return false;
  }
  // The selection lies in image coordinates, the region in the drawable's.
  const GeglRectangle rect = {region.x + offsetX, region.y + offsetY, shape.width, shape.height};
  // Linear Y, unlike the Y' used for pixels: selection values are coverage, and a gamma curve
  // would distort partial selection.
  gegl_buffer_get(buffer, &rect, 1.0, babl_format("Y u8"), mask->data(), GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
  g_object_unref(buffer);
  return true;
}

bool WriteRegion(const DrawableRegion& region, const imageio::Document& document, std::string* why) {
  std::vector<uint8_t> samples;
  if (!MakeBuffer(RegionBytes(region.shape), &samples, why)) return false;
  RegionFromDocument(document, samples.data());
  GeglBuffer* shadow = gimp_drawable_get_shadow_buffer(region.drawable);
  if (!shadow) {
    *why = "GIMP gave no buffer for the result";
    return false;
  }
  const GeglRectangle rect = RegionRect(region);
  gegl_buffer_set(shadow, &rect, 0, RegionFormat(region.shape), samples.data(), GEGL_AUTO_ROWSTRIDE);
  // Releasing the buffer sends its tiles to GIMP before the merge.
  g_object_unref(shadow);
  // TRUE records the merge as an undo step. The shadow is freed whether the merge works or not.
  if (!gimp_drawable_merge_shadow(region.drawable, TRUE)) {
    *why = "GIMP could not merge the result into the layer";
    gimp_drawable_free_shadow(region.drawable);
    return false;
  }
  gimp_drawable_free_shadow(region.drawable);
  gimp_drawable_update(region.drawable, region.x, region.y, region.shape.width, region.shape.height);
  return true;
}

}  // namespace gimpbridge
