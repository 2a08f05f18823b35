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
#include <vector>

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

namespace {

// The top-level windows of the clients: the window manager's list, or the
// root's children when no window manager keeps one.
std::vector<Window> TopLevelWindows() {
  std::vector<Window> list;
  Atom clients = XInternAtom(fl_display, "_NET_CLIENT_LIST", False), type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  Window root = RootWindow(fl_display, fl_screen);
  if (XGetWindowProperty(fl_display, root, clients, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) == Success && data && format == 32) {
    const Window* windows = reinterpret_cast<const Window*>(data);
    list.assign(windows, windows + count);
  }
  if (data) XFree(data);
  if (!list.empty()) return list;
  Window parent, *children = nullptr;
  unsigned int n = 0;
  if (XQueryTree(fl_display, root, &root, &parent, &children, &n) && children) list.assign(children, children + n);
  if (children) XFree(children);
  return list;
}

// The window's content rectangle on the screen, when it is shown.
bool ShownGeometry(Window w, int* x, int* y, int* width, int* height) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(fl_display, w, &a) || a.map_state != IsViewable) return false;
  Window child;
  if (!XTranslateCoordinates(fl_display, w, a.root, 0, 0, x, y, &child)) return false;
  *width = a.width;
  *height = a.height;
  return true;
}

}  // namespace

bool FindPlaceApart(int* x, int* y, int width, int height) {
  const int kNear = 16, kStep = 32, kTries = 16;
  const std::vector<Window> windows = TopLevelWindows();
  bool moved = false;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    bool covered = false;
    for (Window w : windows) {
      int wx, wy, ww, wh;
      if (!ShownGeometry(w, &wx, &wy, &ww, &wh) || ww != width || wh != height) continue;
      covered |= std::abs(wx - *x) < kNear && std::abs(wy - *y) < kNear;
    }
    if (!covered) break;
    *x += kStep;
    *y += kStep;
    moved = true;
  }
  return moved;
}

const char* WindowClassName() { return program_invocation_short_name; }

void DrawPixels(const unsigned char* pixels, int width, int height, int delta, int rowBytes) {
  fl_draw_image(pixels, 0, 0, width, height, delta, rowBytes);
}

}  // namespace ui
