// Windows: their records, order, update regions and dragging.
#include <algorithm>
#include <new>

#include "src/ui/ui_model.h"

namespace ui {

// Content is kept in screen coordinates, so the local rectangle starts at 0, 0 and holds height
// before width: content {100, 50, 400, 250} gives {0, 0, 300, 200}.
Rect LocalBounds(WindowRef w) {
  return Rect{0, 0, SInt16(w->content.bottom - w->content.top), SInt16(w->content.right - w->content.left)};
}

Point ToLocal(WindowRef w, Point global) {
  return Point{SInt16(global.v - w->content.top), SInt16(global.h - w->content.left)};
}

Point ToGlobal(WindowRef w, Point local) {
  return Point{SInt16(local.v + w->content.top), SInt16(local.h + w->content.left)};
}

// OffsetRect takes the horizontal distance first, the reverse of the field order in Rect and
// Point.
Rect ToGlobal(WindowRef w, const Rect& r) {
  Rect g = r;
  OffsetRect(&g, w->content.left, w->content.top);
  return g;
}

void AddDamage(WindowRef w, const Rect& local) { UnionRect(&w->damage, &local, &w->damage); }

// Compares the pointer with the list entries without dereferencing it, so callers can ask before
// touching the window.
bool IsLiveWindow(WindowRef w) {
  const auto& list = Ui().windows;
  return w && std::find(list.begin(), list.end(), w) != list.end();
}

// The strip lies directly above the content, in screen coordinates. Other procIDs have no title
// bar and get an empty rectangle, which no point can hit.
Rect DragRegion(WindowRef w) {
  if (w->procID != movableDBoxProc && w->procID != documentProc && w->procID != noGrowDocProc)
    return Rect{0, 0, 0, 0};
  return Rect{SInt16(w->content.top - kTitleBarHeight), w->content.left, w->content.top, w->content.right};
}

namespace {

// Sides of the largest window (a 256 MB backing buffer).
constexpr SInt64 kMaxWindowSide = 8192;

void QueueActivate(WindowRef w, bool active) {
  // The message carries the window pointer, and DisposeWindow finds a window's queued events by
  // it.
  EventRecord e{activateEvt, reinterpret_cast<EventMessage>(w), TickCount(), Ui().mouse,
                UInt16(active ? activeFlag : 0)};
  Ui().activates.push_back(e);
}

// Tells the old and the new front window about the change of front.
void FrontChanged(WindowRef oldFront) {
  // Callers take the old front before they change the order or visibility; the new one is worked
  // out here, after the change.
  WindowRef front = FrontWindow();
  if (front == oldFront) return;
  // The deactivate event is queued before the activate event, so the two are never in the wrong
  // order.
  if (oldFront && IsLiveWindow(oldFront)) QueueActivate(oldFront, false);
  if (front) QueueActivate(front, true);
}

}  // namespace
}  // namespace ui

using ui::Ui;

// Returns null when the bounds are empty, too large or memory runs out. The window joins the list
// only after its pixels exist, so a failure leaves no trace in the shared state.
WindowRef NewCWindow(void* /*storage*/, const Rect* bounds, ConstStr255Param title, Boolean visible, SInt16 procID,
                     WindowRef behind, Boolean goAwayFlag, SRefCon refCon) {
  if (!bounds || EmptyRect(bounds)) return nullptr;
  SInt64 width = bounds->right - bounds->left, height = bounds->bottom - bounds->top;
  // A window's backing buffer takes width x height x 4 bytes: one larger than
  // any screen (a damaged template) is refused like memory that cannot be had.
  if (width > ui::kMaxWindowSide || height > ui::kMaxWindowSide) return nullptr;
  auto* w = new (std::nothrow) OpaqueWindowPtr;
  if (!w) return nullptr;
  w->content = *bounds;
  w->procID = procID;
  // A Pascal string: the first byte is the length and the text follows it.
  if (title) w->title.assign(reinterpret_cast<const char*>(title + 1), title[0]);
  w->visible = visible != 0;
  w->goAway = goAwayFlag != 0;
  w->refCon = refCon;
  try {
    // Four bytes for each pixel, all set to 0xFF; the loop below then clears the first of each
    // four, leaving 00 FF FF FF.
    w->port.windowPixels.assign(size_t(width * height * 4), 0xFF);
  } catch (const std::bad_alloc&) {
    delete w;
    return nullptr;
  }
  for (size_t i = 0; i < w->port.windowPixels.size(); i += 4) w->port.windowPixels[i] = 0;
  w->port.window = w;
  // Rows follow each other without padding: a window 200 pixels wide has 800 bytes to a row.
  ui::AttachPixels(&w->port, reinterpret_cast<Ptr>(w->port.windowPixels.data()), SInt32(width * 4),
                   ui::LocalBounds(w));
  ui::RegisterPort(&w->port);

  WindowRef oldFront = FrontWindow();
  auto& list = Ui().windows;
  // A behind of -1 means in front of all others. Otherwise the window goes just after behind, or
  // last when behind is null or not in the list.
  if (behind == reinterpret_cast<WindowRef>(-1)) {
    list.insert(list.begin(), w);
  } else {
    auto at = std::find(list.begin(), list.end(), behind);
    list.insert(at == list.end() ? list.end() : at + 1, w);
  }
  Rect all = ui::LocalBounds(w);
  InvalWindowRect(w, &all);
  ui::AddDamage(w, all);
  // A hidden window does not alter FrontWindow, so creating one queues no activate events.
  ui::FrontChanged(oldFront);
  return w;
}

// Does nothing for a window that is no longer in the list. The controls go first, while the window
// is still whole; the loop relies on DisposeControl taking each one out of the window's list.
void DisposeWindow(WindowRef window) {
  if (!ui::IsLiveWindow(window)) return;
  WindowRef oldFront = FrontWindow();
  while (!window->controls.empty()) DisposeControl(window->controls.back());
  ui::CurrentBackend().WindowDisposed(window);
  auto& list = Ui().windows;
  list.erase(std::find(list.begin(), list.end(), window));
  auto& acts = Ui().activates;
  // Queued events that name this window must go, or they would later hand out a pointer to deleted
  // memory.
  acts.erase(std::remove_if(acts.begin(), acts.end(),
                            [&](const EventRecord& e) { return e.message == reinterpret_cast<EventMessage>(window); }),
             acts.end());
  ui::UnregisterPort(&window->port);
  delete window;
  // The old front no longer exists, so null is passed and only the new front gets an event.
  // Disposing of a window further back changes no front.
  if (oldFront == window) ui::FrontChanged(nullptr);
}

CGrafPtr GetWindowPort(WindowRef window) { return window ? &window->port : nullptr; }

OSStatus GetWindowBounds(WindowRef window, UInt16 regionCode, Rect* globalBounds) {
  if (!window || !globalBounds) return paramErr;
  Rect drag = ui::DragRegion(window);
  switch (regionCode) {
    case kWindowContentRgn:
      *globalBounds = window->content;
      return noErr;
    case kWindowStructureRgn:
      UnionRect(&window->content, &drag, globalBounds);
      return noErr;
    case kWindowTitleBarRgn:
      *globalBounds = drag;
      return noErr;
    default:
      return paramErr;
  }
}

void SetWRefCon(WindowRef window, SRefCon data) {
  if (window) window->refCon = data;
}
SRefCon GetWRefCon(WindowRef window) { return window ? window->refCon : 0; }

SInt16 GetWindowKind(WindowRef window) { return window ? window->procID : 0; }

// The old front must be read before visible is set, because FrontWindow skips hidden windows.
void ShowWindow(WindowRef window) {
  if (!window || window->visible) return;
  WindowRef oldFront = FrontWindow();
  window->visible = true;
  ui::FrontChanged(oldFront);
  Rect all = ui::LocalBounds(window);
  InvalWindowRect(window, &all);
}

// Reorders the list without changing visibility: a hidden window moves to the head but does not
// become the front window until it is shown.
void SelectWindow(WindowRef window) {
  if (!ui::IsLiveWindow(window)) return;
  WindowRef oldFront = FrontWindow();
  auto& list = Ui().windows;
  list.erase(std::find(list.begin(), list.end(), window));
  list.insert(list.begin(), window);
  ui::FrontChanged(oldFront);
}

WindowRef FrontWindow(void) {
  for (WindowRef w : Ui().windows)
    if (w->visible) return w;
  return nullptr;
}

// The position is that of the content's top-left corner, not of the title bar. The size stays the
// same.
void MoveWindow(WindowRef window, SInt16 hGlobal, SInt16 vGlobal, Boolean front) {
  if (!window) return;
  OffsetRect(&window->content, SInt16(hGlobal - window->content.left), SInt16(vGlobal - window->content.top));
  if (front) SelectWindow(window);
}

SInt16 FindWindow(Point globalPoint, WindowRef* window) {
  if (window) *window = nullptr;
  // The list runs from front to back, so the first window hit is the one on top at that point.
  for (WindowRef w : Ui().windows) {
    if (!w->visible) continue;
    Rect drag = ui::DragRegion(w);
    SInt16 part = PtInRect(globalPoint, &w->content) ? inContent : PtInRect(globalPoint, &drag) ? inDrag : inDesk;
    if (part != inDesk) {
      if (window) *window = w;
      return part;
    }
  }
  return inDesk;
}

// Holds control until tracking ends, then moves the window once by the total distance.
void DragWindow(WindowRef window, Point startPoint, const Rect* boundsRect) {
  if (!ui::IsLiveWindow(window) || !Ui().buttonDown) return;
  Point p = startPoint;
  while (ui::TrackMouse(p)) {
  }
  if (boundsRect && !EmptyRect(boundsRect)) {
    // Right and bottom edges lie outside a rectangle, hence the 1: with bounds from 0 to 800, a
    // release at 900 counts as 799.
    p.h = std::clamp<SInt16>(p.h, boundsRect->left, SInt16(boundsRect->right - 1));
    p.v = std::clamp<SInt16>(p.v, boundsRect->top, SInt16(boundsRect->bottom - 1));
  }
  // Pressed at h 60 and released at h 90, a window with its left edge at 50 moves to 80. The false
  // keeps its place in the order.
  MoveWindow(window, SInt16(window->content.left + p.h - startPoint.h),
             SInt16(window->content.top + p.v - startPoint.v), false);
}

// Takes local coordinates and clips them to the content; a rectangle wholly outside leaves the
// window's update state unchanged.
void InvalWindowRect(WindowRef window, const Rect* bounds) {
  if (!window || !bounds) return;
  Rect all = ui::LocalBounds(window), r;
  if (!SectRect(bounds, &all, &r)) return;
  // The union is the enclosing rectangle: {0, 0, 10, 10} and {50, 50, 60, 60} become {0, 0, 60,
  // 60}, including the area between them.
  UnionRect(&window->updateRect, &r, &window->updateRect);
  window->updatePending = true;
}

void ValidWindowRect(WindowRef window, const Rect* bounds) {
  if (!window || !bounds) return;
  Rect& u = window->updateRect;
  // The update region is kept as one rectangle: validating clears it only
  // when the rectangle covers it.
  if (bounds->top <= u.top && bounds->left <= u.left && bounds->bottom >= u.bottom && bounds->right >= u.right) {
    u = Rect{0, 0, 0, 0};
    window->updatePending = false;
  }
}

// Applies to the window of the current port; a port without a window is ignored.
void InvalRect(const Rect* r) {
  GrafPtr port = Ui().currentPort;
  if (port && port->window) InvalWindowRect(port->window, r);
}

// The region moves into the port's updateClip before it is cleared. Anything invalidated from here
// on collects in a fresh region and asks for another update.
void BeginUpdate(WindowRef window) {
  if (!window) return;
  window->port.updating = true;
  window->port.updateClip = window->updateRect;
  window->updateRect = Rect{0, 0, 0, 0};
  window->updatePending = false;
}

void EndUpdate(WindowRef window) {
  if (window) window->port.updating = false;
}
