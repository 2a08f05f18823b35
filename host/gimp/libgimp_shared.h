// Calls that GIMP 2.10's and GIMP 3's libgimp spell alike, written once: each
// front end compiles them against its own libgimp, where a drawable is an ID
// or an object.
#pragma once
#include "host/gimp/bridge_run.h"

#include <gegl.h>
#include <libgimp/gimp.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace gimpbridge {

// GIMP's status for the run's.
inline GimpPDBStatusType PdbStatus(RunStatus status) {
  switch (status) {
    case RunStatus::Success: return GIMP_PDB_SUCCESS;
    case RunStatus::Cancel: return GIMP_PDB_CANCEL;
    case RunStatus::CallingError: return GIMP_PDB_CALLING_ERROR;
    case RunStatus::ExecutionError: break;
  }
  return GIMP_PDB_EXECUTION_ERROR;
}

// Reads rect of buffer in format into samples and releases the buffer. False
// with *why ("GIMP did not hand over WHAT") when buffer is null.
inline bool GetPixels(GeglBuffer* buffer, const GeglRectangle& rect, const Babl* format, void* samples,
                      const char* what, std::string* why) {
  if (!buffer) {
    *why = std::string("GIMP did not hand over ") + what;
    return false;
  }
  gegl_buffer_get(buffer, &rect, 1.0, format, samples, GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
  g_object_unref(buffer);
  return true;
}

// Writes samples into rect of the drawable's shadow buffer and merges it
// into the drawable as one undo step (GIMP blends it through the selection),
// then updates the rectangle on screen.
template <typename Drawable>
bool MergeResult(Drawable drawable, const GeglRectangle& rect, const Babl* format, const void* samples,
                 std::string* why) {
  GeglBuffer* shadow = gimp_drawable_get_shadow_buffer(drawable);
  if (!shadow) {
    *why = "GIMP gave no buffer for the result";
    return false;
  }
  gegl_buffer_set(shadow, &rect, 0, format, samples, GEGL_AUTO_ROWSTRIDE);
  // Releasing the buffer sends its tiles to GIMP before the merge.
  g_object_unref(shadow);
  const bool merged = gimp_drawable_merge_shadow(drawable, TRUE);
  gimp_drawable_free_shadow(drawable);
  if (!merged) {
    *why = "GIMP could not merge the result into the layer";
    return false;
  }
  gimp_drawable_update(drawable, rect.x, rect.y, rect.width, rect.height);
  return true;
}

// GIMP's own worker thread setting (Edit > Preferences > System Resources);
// 0 when there is none.
inline int GimpThreadCount() {
  gchar* text = gimp_gimprc_query("num-processors");
  const long count = text ? std::strtol(text, nullptr, 10) : 0;
  g_free(text);
  return count > 0 && count <= 1024 ? static_cast<int>(count) : 0;
}

// A drawable of a GIMP version reached through the calls that both libgimp
// versions spell alike; Api says what each spells its own way:
//   Image, Drawable                  the image's and drawable's types
//   bool Valid(Drawable)
//   bool Format(Image, Drawable, RegionShape*, const Babl**, std::string*)
//       sets the shape's depth and the samples' format from the precision,
//       or refuses the image's precision with *why
//   Drawable Selection(Image)        the selection as a drawable
//   void Offsets(Drawable, gint*, gint*)
//   uintptr_t ParentWindow()         the image window of the call, or 0
template <typename Api>
class LibgimpDrawable : public DrawableAccess {
 public:
  LibgimpDrawable(typename Api::Image image, typename Api::Drawable drawable) : image_(image), drawable_(drawable) {}

  // Grey or RGB (indexed refused), the precisions Api::Format takes.
  RegionFound FindRegion(RegionShape* shape, std::string* why) override {
    if (!Api::Valid(drawable_)) {
      *why = "there is no drawable to filter";
      return RegionFound::Refused;
    }
    if (gimp_drawable_is_indexed(drawable_)) {
      *why = "indexed images cannot be filtered; convert the image to RGB or grey first (Image > Mode)";
      return RegionFound::Refused;
    }
    RegionShape s;
    s.colourPlanes = gimp_drawable_is_rgb(drawable_) ? 3 : 1;
    s.alpha = gimp_drawable_has_alpha(drawable_);
    if (!Api::Format(image_, drawable_, &s, &format_, why)) return RegionFound::Refused;
    gint x = 0, y = 0, width = 0, height = 0;
    if (!gimp_drawable_mask_intersect(drawable_, &x, &y, &width, &height) || width <= 0 || height <= 0)
      return RegionFound::NothingSelected;
    rect_ = {x, y, width, height};
    s.width = width;
    s.height = height;
    shape_ = s;
    *shape = s;
    return RegionFound::Region;
  }

  bool ReadRegion(void* samples, std::string* why) override {
    return GetPixels(gimp_drawable_get_buffer(drawable_), rect_, format_, samples, "the layer's pixels", why);
  }

  bool ReadSelection(std::vector<uint8_t>* mask, std::string* why) override {
    mask->clear();
    if (gimp_selection_is_empty(image_)) return true;
    gint offsetX = 0, offsetY = 0;
    Api::Offsets(drawable_, &offsetX, &offsetY);
    mask->assign(static_cast<size_t>(shape_.width) * static_cast<size_t>(shape_.height), 0);
    // The selection lies in image coordinates, the region in the drawable's.
    const GeglRectangle rect = {rect_.x + offsetX, rect_.y + offsetY, rect_.width, rect_.height};
    return GetPixels(gimp_drawable_get_buffer(Api::Selection(image_)), rect, babl_format("Y u8"), mask->data(),
                     "the selection", why);
  }

  bool WriteRegion(const void* samples, std::string* why) override {
    return MergeResult(drawable_, rect_, format_, samples, why);
  }

  void StartProgress(const std::string& text) override { gimp_progress_init(text.c_str()); }
  void UpdateProgress(double fraction) override { gimp_progress_update(fraction); }
  uintptr_t ParentWindow() override { return Api::ParentWindow(); }
  std::string ImageName() override {
    gchar* name = gimp_image_get_name(image_);
    std::string text = name ? name : "";
    g_free(name);
    return text;
  }
  int ThreadCount() override { return GimpThreadCount(); }

 private:
  typename Api::Image image_;
  typename Api::Drawable drawable_;
  GeglRectangle rect_ = {0, 0, 0, 0};  // the region in the drawable's coordinates
  RegionShape shape_;
  const Babl* format_ = nullptr;
};


}  // namespace gimpbridge
