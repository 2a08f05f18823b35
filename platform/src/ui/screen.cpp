// The main screen, the desktop region, the cursor and Gestalt.
#include <cstring>
#include <new>

#include "platform/gestalt.h"
#include "src/ui/ui_model.h"

// Answers questions about the screen, cursor and system from the current back end and the shared
// UI state. A region is no more than its bounding rectangle here. GetMainDevice and GetGrayRgn
// each refresh one static object and return its address, so callers must not free it, and an
// earlier result changes with a later call. Cursors are reduced to arrow or not, kept in the UI
// state and passed to the back end.
struct OpaqueRgnHandle {
  Rect bounds;
};

namespace {

Rect ScreenBounds() { return ui::CurrentBackend().ScreenBounds(); }

// The arrow: its shape matters to nobody here, only its identity.
const Cursor kArrow = {{0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00, 0x7F80, 0x7C00, 0x6C00,
                        0x4600, 0x0600, 0x0300, 0x0300, 0x0000},
                       {0xC000, 0xE000, 0xF000, 0xF800, 0xFC00, 0xFE00, 0xFF00, 0xFF80, 0xFFC0, 0xFFE0, 0xFE00,
                        0xEF00, 0xCF00, 0x8780, 0x0780, 0x0380},
                       {1, 1}};

void ShowCursorKind(bool arrow) {
  ui::Ui().arrowCursor = arrow;
  ui::CurrentBackend().CursorChanged(arrow);
}

}  // namespace

GDHandle GetMainDevice(void) {
  static GDevice device{};
  static GDPtr devicePtr = &device;
  device.gdType = 2;  // direct colour
  device.gdPMap = nullptr;
  device.gdRect = ScreenBounds();
  return &devicePtr;
}

RgnHandle GetGrayRgn(void) {
  static OpaqueRgnHandle desktop;
  desktop.bounds = ScreenBounds();
  return &desktop;
}

Rect* GetRegionBounds(RgnHandle region, Rect* bounds) {
  if (region && bounds) *bounds = region->bounds;
  return bounds;
}

void SetCursor(const Cursor* cursor) {
  // Compares contents, so a caller's own copy of the arrow counts; null does not.
  ShowCursorKind(cursor && std::memcmp(cursor, &kArrow, sizeof kArrow) == 0);
}

void InitCursor(void) { ShowCursorKind(true); }

Boolean PlatformCursorIsArrow(void) { return ui::Ui().arrowCursor; }

OSErr Gestalt(OSType selector, SInt32* response) {
  if (selector != gestaltSystemVersion || !response) return gestaltUndefSelectorErr;
  // The simulated failure looks just like an unknown selector, and response is left untouched.
  if (ui::Ui().gestaltFails) return gestaltUndefSelectorErr;
  *response = ui::Ui().systemVersion;
  return noErr;
}

void PlatformSetSystemVersion(SInt32 version, Boolean fail) {
  ui::Ui().systemVersion = version;
  ui::Ui().gestaltFails = fail != 0;
}
