// The calls of the window back end whose headers bring in Xlib, kept apart
// because Xlib's names (Cursor, Window) clash with the platform's.
#pragma once
#include <cstdint>

class Fl_Window;

namespace ui {

// Opens the display of $DISPLAY and hands it to FLTK; false when it does not open.
bool OpenDisplayForToolkit();
// Makes the shown toolkit window transient for the parent (an X11 window ID).
void SetTransientFor(Fl_Window* window, uintptr_t parent);
// Draws 8-bit RGB pixels (delta bytes apart, rows rowBytes apart) at 0, 0 of
// the current widget's window.
void DrawPixels(const unsigned char* pixels, int width, int height, int delta, int rowBytes);

}  // namespace ui
