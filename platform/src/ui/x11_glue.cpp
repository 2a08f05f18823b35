// Xlib behind the window back end.
#include "src/ui/x11_glue.h"

#include "platform/display_events.h"
#include "src/ui/display_probe.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <chrono>

namespace {

PlatformDisplayEvent gDisplaySlow = nullptr;
PlatformDisplayEvent gDisplayLost = nullptr;

}  // namespace

void PlatformSetDisplayEvents(PlatformDisplayEvent slow, PlatformDisplayEvent lost) {
  gDisplaySlow = slow;
  gDisplayLost = lost;
}

namespace ui {
namespace {

// How long the display may take to answer. A local server answers in
// milliseconds, a remote one over a slow link in well under a second, so
// one that has not after a second is worth a word to the person waiting.
constexpr std::chrono::milliseconds kDisplayTimeLimit{5000};
constexpr std::chrono::milliseconds kDisplaySlowAfter{1000};

// Xlib's last word on a connection it lost; it ends the process if this
// returns.
int OnDisplayLost(Display*) {
  if (gDisplayLost) gDisplayLost();
  std::fprintf(stderr, "%s: the connection to the display was lost\n", program_invocation_short_name);
  std::_Exit(1);
}

}  // namespace

// A server that takes the connection and never answers would hold
// XOpenDisplay forever; the probe asks it first, with a deadline.
bool OpenDisplayForToolkit() {
  if (!DisplayAnswersWithin(kDisplayTimeLimit, kDisplaySlowAfter, gDisplaySlow)) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  fl_open_display(display);
  // After the toolkit's own, which would print Xlib's text and exit 1.
  XSetIOErrorHandler(OnDisplayLost);
  return true;
}

namespace {

// The Motif hints that window managers read for the functions and
// decorations they offer (the flags and bits of the Motif window manager).
struct MotifHints {
  unsigned long flags, functions, decorations;
  long inputMode;
  unsigned long status;
};
const unsigned long kMotifFunctions = 1, kMotifDecorations = 2;
const unsigned long kMotifMove = 4, kMotifClose = 32;
const unsigned long kMotifBorder = 2, kMotifTitle = 8, kMotifMenu = 16;

void SetDialogHints(Window xid, uintptr_t parent) {
  Atom type = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE", False);
  Atom dialog = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  XChangeProperty(fl_display, xid, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dialog), 1);
  Atom motif = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
  MotifHints hints{kMotifFunctions | kMotifDecorations, kMotifMove | kMotifClose, kMotifBorder | kMotifTitle | kMotifMenu,
                   0, 0};
  XChangeProperty(fl_display, xid, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&hints), 5);
  if (parent) XSetTransientForHint(fl_display, xid, Window(parent));
}

}  // namespace

void ShowAsDialog(Fl_Window* window, uintptr_t parent) {
  // The toolkit maps the window as it makes it. With the server grabbed the
  // window manager cannot read the new window's properties before the hints
  // below are set; none of this waits for another client.
  XGrabServer(fl_display);
  window->show();
  SetDialogHints(fl_xid(window), parent);
  XUngrabServer(fl_display);
  XFlush(fl_display);
}

const char* WindowClassName() { return program_invocation_short_name; }

void DrawPixels(const unsigned char* pixels, int width, int height, int delta, int rowBytes) {
  fl_draw_image(pixels, 0, 0, width, height, delta, rowBytes);
}

}  // namespace ui
