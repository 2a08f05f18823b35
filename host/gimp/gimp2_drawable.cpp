// What GIMP 2.10 spells its own way for the bridge's drawable.
#include "host/gimp/gimp2_drawable.h"

namespace gimpbridge {

bool Gimp2Api::Format(Image image, Drawable, RegionShape* shape, const Babl** format, std::string* why) {
  switch (gimp_image_get_precision(image)) {
    case GIMP_PRECISION_U8_LINEAR:
    case GIMP_PRECISION_U8_GAMMA: shape->depth = 8; break;
    case GIMP_PRECISION_U16_LINEAR:
    case GIMP_PRECISION_U16_GAMMA: shape->depth = 16; break;
    default:
      *why = "only 8-bit and 16-bit integer images can be filtered; convert the image (Image > Precision)";
      return false;
  }
  *format = babl_format(RegionFormatName(*shape).c_str());
  return true;
}

// The window showing the call's progress (GIMP's image window), else the
// display GIMP names for the call; 0 in a batch run.
uintptr_t Gimp2Api::ParentWindow() {
  guint32 window = static_cast<guint32>(gimp_progress_get_window_handle());
  const gint32 display = gimp_default_display();
  if (window == 0 && display > 0 && gimp_display_is_valid(display))
    window = static_cast<guint32>(gimp_display_get_window_handle(display));
  return window;
}

}  // namespace gimpbridge
