// Xlib behind the window back end.
#include "src/ui/x11_glue.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

namespace ui {

bool OpenDisplayForToolkit() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  fl_open_display(display);
  return true;
}

void SetTransientFor(Fl_Window* window, uintptr_t parent) {
  XSetTransientForHint(fl_display, fl_xid(window), Window(parent));
}

void DrawPixels(const unsigned char* pixels, int width, int height, int delta, int rowBytes) {
  fl_draw_image(pixels, 0, 0, width, height, delta, rowBytes);
}

}  // namespace ui
