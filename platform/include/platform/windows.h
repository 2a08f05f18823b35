// The Window Manager: windows with a 32-bit backing buffer, their order, update
// regions and dragging.
//
// A window's bounds are its content rectangle in global coordinates. Windows
// of kind movableDBoxProc and documentProc have a 20-pixel title bar above
// their content, which is their drag region; dBoxProc and plainDBox have none.
#pragma once
#include "platform/quickdraw.h"
#include "platform/types.h"

typedef struct OpaqueWindowPtr* WindowRef;
typedef WindowRef WindowPtr;
// A window's or control's reference value: wide enough for a pointer here.
typedef intptr_t SRefCon;

enum {
  documentProc = 0,
  dBoxProc = 1,
  plainDBox = 2,
  altDBoxProc = 3,
  noGrowDocProc = 4,
  movableDBoxProc = 5,
};
enum { kTitleBarHeight = 20 };

// Parts of FindWindow.
enum { inDesk = 0, inMenuBar = 1, inContent = 3, inDrag = 4, inGrow = 5, inGoAway = 6 };

enum { kWindowStructureRgn = 32, kWindowContentRgn = 33, kWindowTitleBarRgn = 0 };

// behind: (WindowRef)-1 puts the window in front of all, null behind all.
PLATFORM_API WindowRef NewCWindow(void* storage, const Rect* bounds, ConstStr255Param title, Boolean visible,
                                  SInt16 procID, WindowRef behind, Boolean goAwayFlag, SRefCon refCon);
PLATFORM_API void DisposeWindow(WindowRef window);
PLATFORM_API CGrafPtr GetWindowPort(WindowRef window);
PLATFORM_API OSStatus GetWindowBounds(WindowRef window, UInt16 regionCode, Rect* globalBounds);

PLATFORM_API void SetWRefCon(WindowRef window, SRefCon data);
PLATFORM_API SRefCon GetWRefCon(WindowRef window);
PLATFORM_API SInt16 GetWindowKind(WindowRef window);  // the window definition ID it was made with

PLATFORM_API void ShowWindow(WindowRef window);
PLATFORM_API void SelectWindow(WindowRef window);
PLATFORM_API WindowRef FrontWindow(void);
PLATFORM_API void MoveWindow(WindowRef window, SInt16 hGlobal, SInt16 vGlobal, Boolean front);

// Which window and part lies under a global point.
PLATFORM_API SInt16 FindWindow(Point globalPoint, WindowRef* window);
// Follows the mouse until its button is released and moves the window by
// the distance travelled, the pointer kept within boundsRect (global).
PLATFORM_API void DragWindow(WindowRef window, Point startPoint, const Rect* boundsRect);

// Update regions (kept as their bounding rectangle). InvalRect acts on the
// current port's window.
PLATFORM_API void InvalWindowRect(WindowRef window, const Rect* bounds);
PLATFORM_API void ValidWindowRect(WindowRef window, const Rect* bounds);
PLATFORM_API void InvalRect(const Rect* r);
// Between these, drawing in the window is clipped to its update region; the
// region is empty afterwards.
PLATFORM_API void BeginUpdate(WindowRef window);
PLATFORM_API void EndUpdate(WindowRef window);
