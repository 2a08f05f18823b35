// The calls of the window back end whose headers bring in Xlib, kept apart
// because Xlib's names (Cursor, Window) clash with the platform's.
#pragma once
#include <cstdint>

class Fl_Window;

namespace ui {

// Opens the display of $DISPLAY and hands it to FLTK; false when it does not open.
bool OpenDisplayForToolkit();
// Shows a toolkit window as a dialog: window type dialog, transient for the
// parent (an X11 window ID, 0 for none), moved and closed but neither
// minimised, maximised nor resized. The hints are in place before the window
// manager looks at the new window.
void ShowAsDialog(Fl_Window* window, uintptr_t parent);
// Moves *x, *y (a new window's top-left on the screen) a step down and to
// the right while a shown top-level window of the same size lies within a
// few pixels of it; true when it moved.
bool FindPlaceApart(int* x, int* y, int width, int height);
// The class and name of our windows (WM_CLASS): the program's own name.
const char* WindowClassName();
// Draws 8-bit RGB pixels (delta bytes apart, rows rowBytes apart) at 0, 0 of
// the current widget's window.
void DrawPixels(const unsigned char* pixels, int width, int height, int delta, int rowBytes);

}  // namespace ui
