// Xlib behind the window back end.
#include "src/ui/x11_glue.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <cerrno>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace ui {
namespace {

// How long the display may take to answer. A local server answers in
// milliseconds, a remote one over a slow link in well under a second.
constexpr auto kDisplayTimeLimit = std::chrono::seconds(5);

// One attempt to open the display, shared by the caller and the thread that
// makes it, so that either may be the last to let go.
struct DisplayAttempt {
  std::mutex lock;
  std::condition_variable answered;
  bool done = false;
  bool abandoned = false;
  Display* display = nullptr;
};

// XOpenDisplay within the time limit. A server that accepts the connection
// and never answers would hold XOpenDisplay forever: it runs on a thread of
// its own, which is left behind when the limit passes (the display is then
// taken as absent and never used; a late answer is closed).
Display* OpenDisplayWithTimeLimit() {
  auto attempt = std::make_shared<DisplayAttempt>();
  try {
    std::thread([attempt] {
      Display* display = XOpenDisplay(nullptr);
      std::lock_guard<std::mutex> guard(attempt->lock);
      if (attempt->abandoned) {
        if (display) XCloseDisplay(display);
        return;
      }
      attempt->display = display;
      attempt->done = true;
      attempt->answered.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return nullptr;  // no thread: no display rather than a wait without end
  }
  std::unique_lock<std::mutex> guard(attempt->lock);
  if (!attempt->answered.wait_for(guard, kDisplayTimeLimit, [&] { return attempt->done; })) {
    attempt->abandoned = true;
    return nullptr;
  }
  return attempt->display;
}

}  // namespace

bool OpenDisplayForToolkit() {
  Display* display = OpenDisplayWithTimeLimit();
  if (!display) return false;
  fl_open_display(display);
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
