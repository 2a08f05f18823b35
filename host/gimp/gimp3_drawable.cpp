// What GIMP 3 spells its own way for the bridge's drawable.
#include "host/gimp/gimp3_drawable.h"

#include <cstring>

namespace gimpbridge {

namespace {

// 8 or 16 for the integer precisions that reach the module as they are
// stored; 0 for those that go through 16-bit perceptual samples.
int StoredDepth(GimpPrecision precision) {
  switch (precision) {
    case GIMP_PRECISION_U8_NON_LINEAR:
    case GIMP_PRECISION_U8_PERCEPTUAL: return 8;
    case GIMP_PRECISION_U16_NON_LINEAR:
    case GIMP_PRECISION_U16_PERCEPTUAL: return 16;
    default: return 0;
  }
}

// The X11 window ID in a window handle of GIMP 3 (the bytes of a Window),
// which it releases; 0 for none, or a handle of another window system.
uintptr_t X11Window(GBytes* handle) {
  if (!handle) return 0;
  gsize size = 0;
  const void* data = g_bytes_get_data(handle, &size);
  uintptr_t window = 0;
  if (data && size == sizeof(unsigned long)) {
    unsigned long id = 0;
    std::memcpy(&id, data, sizeof id);
    window = id;
  } else if (data && size == sizeof(guint32)) {
    guint32 id = 0;
    std::memcpy(&id, data, sizeof id);
    window = id;
  }
  g_bytes_unref(handle);
  return window;
}

}  // namespace

bool Gimp3Api::Format(Image image, Drawable drawable, RegionShape* shape, const Babl** format, std::string*) {
  const Babl* stored = gimp_drawable_get_format(drawable);
  const int depth = StoredDepth(gimp_image_get_precision(image));
  shape->depth = depth ? depth : 16;
  *format = babl_format_with_space(RegionFormatName(*shape).c_str(), stored);
  // The stored bytes themselves where they are what the module takes (a
  // channel keeps its own curve).
  if (depth && babl_format_get_n_components(stored) == shape->colourPlanes + (shape->alpha ? 1 : 0))
    *format = stored;
  return true;
}

// The window showing the call's progress (GIMP's image window), else the
// display GIMP names for the call; 0 in a batch run.
uintptr_t Gimp3Api::ParentWindow() {
  uintptr_t window = X11Window(gimp_progress_get_window_handle());
  GimpDisplay* display = gimp_default_display();
  if (window == 0 && display && gimp_display_is_valid(display))
    window = X11Window(gimp_display_get_window_handle(display));
  return window;
}

}  // namespace gimpbridge
