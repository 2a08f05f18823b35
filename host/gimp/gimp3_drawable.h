// GIMP 3's drawable as the bridge's run reaches it. 8- and 16-bit integer
// images in non-linear or perceptual precision go to the module at their
// depth, as GIMP stores them; every other precision (linear, 32-bit integer,
// half and single float, double) as 16-bit samples on the perceptual curve
// of the image's own colour space, which babl converts to and from. The
// selection, offsets and the way results go back are as on GIMP 2.10.
#pragma once
#include "host/gimp/libgimp_shared.h"

namespace gimpbridge {

struct Gimp3Api {
  using Image = GimpImage*;
  using Drawable = GimpDrawable*;
  static bool Valid(Drawable drawable) { return drawable && gimp_item_is_valid(GIMP_ITEM(drawable)); }
  static bool Format(Image image, Drawable drawable, RegionShape* shape, const Babl** format, std::string* why);
  static Drawable Selection(Image image) { return GIMP_DRAWABLE(gimp_image_get_selection(image)); }
  static void Offsets(Drawable drawable, gint* x, gint* y) { gimp_drawable_get_offsets(drawable, x, y); }
  static uintptr_t ParentWindow();
};

using Gimp3Drawable = LibgimpDrawable<Gimp3Api>;

}  // namespace gimpbridge
