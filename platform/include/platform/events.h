// The Event Manager: event records, the event queue and the mouse.
//
// Events come from the window system back end (a real window on a display, or
// a script without one; see control.h). Update and activate events name their
// window in message, which is pointer-wide on this platform.
#pragma once
#include "platform/quickdraw.h"
#include "platform/types.h"

typedef uintptr_t EventMessage;

struct EventRecord {
  UInt16 what;
  EventMessage message;  // key: character code | key code << 8; update/activate: the WindowRef
  UInt32 when;           // ticks (1/60 s)
  Point where;           // global coordinates of the mouse
  UInt16 modifiers;
};

enum {
  nullEvent = 0,
  mouseDown = 1,
  mouseUp = 2,
  keyDown = 3,
  keyUp = 4,
  autoKey = 5,
  updateEvt = 6,
  activateEvt = 8,
};

enum {
  everyEvent = 0xFFFF,
  mDownMask = 1 << mouseDown,
  mUpMask = 1 << mouseUp,
  keyDownMask = 1 << keyDown,
  autoKeyMask = 1 << autoKey,
  updateMask = 1 << updateEvt,
  activMask = 1 << activateEvt,
};

// Modifier flags. The Control key of this platform's keyboards plays the
// command key: it sets cmdKey (and controlKey).
enum {
  activeFlag = 1,
  btnState = 1 << 7,
  cmdKey = 1 << 8,
  shiftKey = 1 << 9,
  alphaLock = 1 << 10,
  optionKey = 1 << 11,
  controlKey = 1 << 12,
};

enum { charCodeMask = 0x000000FF, keyCodeMask = 0x0000FF00 };

// Character codes of the keys that dialogs care about.
enum {
  kHomeCharCode = 1,
  kEnterCharCode = 3,
  kEndCharCode = 4,
  kBackspaceCharCode = 8,
  kTabCharCode = 9,
  kPageUpCharCode = 11,
  kPageDownCharCode = 12,
  kReturnCharCode = 13,
  kEscapeCharCode = 27,
  kLeftArrowCharCode = 28,
  kRightArrowCharCode = 29,
  kUpArrowCharCode = 30,
  kDownArrowCharCode = 31,
  kDeleteCharCode = 127,
};

// The next event of the mask; false (with a null event) when there is none.
PLATFORM_API Boolean GetNextEvent(UInt16 eventMask, EventRecord* event);
// The same, letting the back end wait up to sleep ticks for input.
PLATFORM_API Boolean WaitNextEvent(UInt16 eventMask, EventRecord* event, UInt32 sleep, RgnHandle mouseRgn);

// The mouse as the event stream has delivered it so far.
PLATFORM_API void GetMouse(Point* mouseLoc);  // local to the current port
PLATFORM_API UInt32 TickCount(void);
