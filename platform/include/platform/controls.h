// The Control Manager: push buttons, check boxes, radio buttons and scroll bars.
//
// Scroll bar geometry (in the bar's own rectangle, along its long side of
// length L): the decrement arrow is the first 16 pixels (the left end of a
// horizontal bar, the top of a vertical one), the increment arrow the last 16;
// between them lies the track with a 16-pixel thumb whose offset from the
// track's start is (value − min) × (track − 16) / (max − min), rounded. The
// page parts are the track before and after the thumb. A bar shorter than 48
// pixels has no thumb and no page parts; one shorter than 32 splits its length
// between the arrows. A bar whose maximum is not above its minimum is inactive.
#pragma once
#include "platform/quickdraw.h"
#include "platform/types.h"
#include "platform/windows.h"

typedef struct OpaqueControlRef* ControlRef;
typedef ControlRef ControlHandle;
typedef SInt16 ControlPartCode;

enum { pushButProc = 0, checkBoxProc = 1, radioButProc = 2, scrollBarProc = 16 };

enum {
  kControlNoPart = 0,
  kControlButtonPart = 10,
  kControlCheckBoxPart = 11,
  kControlRadioButtonPart = 11,
  kControlUpButtonPart = 20,    // decrement arrow
  kControlDownButtonPart = 21,  // increment arrow
  kControlPageUpPart = 22,      // track toward the minimum
  kControlPageDownPart = 23,    // track toward the maximum
  kControlIndicatorPart = 129,  // thumb
  kControlInactivePart = 255,   // HiliteControl: inactive
};
enum { kScrollBarArrowSize = 16, kScrollBarThumbSize = 16 };

typedef void (*ControlActionProcPtr)(ControlRef control, ControlPartCode part);
typedef ControlActionProcPtr ControlActionUPP;

// bounds are in the window's local coordinates. The value is pinned to
// min ... max, here and by every setter.
PLATFORM_API ControlRef NewControl(WindowRef owner, const Rect* bounds, ConstStr255Param title, Boolean visible,
                                   SInt16 value, SInt16 min, SInt16 max, SInt16 procID, SRefCon refCon);
PLATFORM_API void DisposeControl(ControlRef control);

PLATFORM_API SInt16 GetControlValue(ControlRef control);
PLATFORM_API void SetControlValue(ControlRef control, SInt16 value);
PLATFORM_API void SetControlMaximum(ControlRef control, SInt16 max);
PLATFORM_API void SetControlTitle(ControlRef control, ConstStr255Param title);
PLATFORM_API void GetControlTitle(ControlRef control, Str255 title);

PLATFORM_API void HiliteControl(ControlRef control, ControlPartCode part);
PLATFORM_API ControlPartCode GetControlHilite(ControlRef control);

// The part of the control under a local point (0 when none or inactive).
PLATFORM_API ControlPartCode TestControl(ControlRef control, Point localPoint);
// The visible, active control under a local point of the window and its part.
PLATFORM_API ControlPartCode FindControl(Point localPoint, WindowRef window, ControlRef* control);
// Follows the mouse from a press at localPoint until the button is released.
// Returns the part when it is released over the part it started in (0
// otherwise). The thumb follows the pointer and sets the value on release
// unless the pointer ends more than 24 pixels off the bar, when nothing
// changes and 0 is returned. Arrows and page parts do not change the value;
// actionProc, when given, is called with the part while the mouse is held
// over the part where it started (at least once when pressed over it).
PLATFORM_API ControlPartCode TrackControl(ControlRef control, Point localPoint, ControlActionUPP actionProc);
