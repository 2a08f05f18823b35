// GIMP 2.10's drawable as the bridge's run reaches it: 8- and 16-bit integer
// precision (others refused), the rectangle that gimp_drawable_mask_intersect
// gives, the selection over it, and the result merged through the shadow
// buffer with undo (GIMP blends partly selected pixels itself).
#pragma once
#include "host/gimp/libgimp_shared.h"

namespace gimpbridge {

struct Gimp2Api {
  using Image = gint32;
  using Drawable = gint32;
  static bool Valid(Drawable drawable) { return gimp_item_is_valid(drawable) && gimp_item_is_drawable(drawable); }
  static bool Format(Image image, Drawable drawable, RegionShape* shape, const Babl** format, std::string* why);
  static Drawable Selection(Image image) { return gimp_image_get_selection(image); }
  static void Offsets(Drawable drawable, gint* x, gint* y) { gimp_drawable_offsets(drawable, x, y); }
  static uintptr_t ParentWindow();
};

using Gimp2Drawable = LibgimpDrawable<Gimp2Api>;

}  // namespace gimpbridge
