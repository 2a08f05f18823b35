// The Dialog Manager: dialogs made from 'DLOG' and 'DITL' resources, their
// items, and the modal loop with its standard filter.
//
// Item handles: a control item's handle is its ControlRef; a static or edit
// text item's handle is a token of the Dialog Manager that only
// GetDialogItemText and SetDialogItemText take (not a Memory Manager handle);
// a user item's handle is its UserItemUPP (null when none is installed).
#pragma once
#include "platform/controls.h"
#include "platform/events.h"
#include "platform/quickdraw.h"
#include "platform/types.h"
#include "platform/windows.h"

typedef struct OpaqueDialogPtr* DialogRef;
typedef DialogRef DialogPtr;
typedef SInt16 DialogItemIndex;
typedef SInt16 DialogItemType;

// Item kinds. itemDisable is added to the kind of a disabled item.
enum {
  userItem = 0,
  ctrlItem = 4,
  btnCtrl = 0,
  chkCtrl = 1,
  radCtrl = 2,
  resCtrl = 3,
  statText = 8,
  editText = 16,
  iconItem = 32,
  picItem = 64,
  itemDisable = 128,
};
enum { kStdOkItemIndex = 1, kStdCancelItemIndex = 2 };

// A 'DLOG' resource, classic field layout (multi-byte numbers in this
// machine's byte order, 2-byte packing); the title follows as a counted
// string. GetNewDialog reads the template as it is in memory, so changes made
// to a loaded template take effect.
#pragma pack(push, 2)
struct DialogTemplate {
  Rect boundsRect;  // global coordinates of the content
  SInt16 procID;    // window definition ID: the window kind
  Boolean visible;
  Boolean filler1;
  Boolean goAwayFlag;
  Boolean filler2;
  SInt32 refCon;
  SInt16 itemsID;  // the 'DITL' resource of the items
  Str255 title;
};
#pragma pack(pop)
typedef DialogTemplate* DialogTPtr;
typedef DialogTPtr* DialogTHndl;

// A 'DITL' resource: a 16-bit item count minus one, then per item a 4-byte
// placeholder, the rectangle (local), the kind byte, a data length byte and
// that many bytes of data (the text; two bytes for resCtrl), padded to even.

typedef Boolean (*ModalFilterProcPtr)(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit);
typedef ModalFilterProcPtr ModalFilterUPP;
typedef void (*UserItemProcPtr)(DialogRef dialog, DialogItemIndex item);
typedef UserItemProcPtr UserItemUPP;
PLATFORM_API ModalFilterUPP NewModalFilterUPP(ModalFilterProcPtr proc);
PLATFORM_API void DisposeModalFilterUPP(ModalFilterUPP upp);
PLATFORM_API UserItemUPP NewUserItemUPP(UserItemProcPtr proc);
PLATFORM_API void DisposeUserItemUPP(UserItemUPP upp);

// Makes the dialog of template dialogID (GetResource 'DLOG', then its 'DITL').
// behind: (WindowRef)-1 for in front of all. Null when the resources are
// missing or memory runs out. The window is erased to white and its whole
// content is invalid, so the first update event draws every item.
PLATFORM_API DialogRef GetNewDialog(SInt16 dialogID, void* storage, WindowRef behind);
PLATFORM_API void DisposeDialog(DialogRef dialog);
PLATFORM_API WindowRef GetDialogWindow(DialogRef dialog);
PLATFORM_API CGrafPtr GetDialogPort(DialogRef dialog);
PLATFORM_API DialogItemIndex CountDITL(DialogRef dialog);

PLATFORM_API void GetDialogItem(DialogRef dialog, DialogItemIndex item, DialogItemType* kind, Handle* itemHandle,
                                Rect* box);
PLATFORM_API void SetDialogItem(DialogRef dialog, DialogItemIndex item, DialogItemType kind, Handle itemHandle,
                                const Rect* box);
PLATFORM_API void GetDialogItemText(Handle itemHandle, Str255 text);
PLATFORM_API void SetDialogItemText(Handle itemHandle, ConstStr255Param text);
// Gives an edit text item the keyboard focus and selects characters
// start ... end (pinned to the text).
PLATFORM_API void SelectDialogItemText(DialogRef dialog, DialogItemIndex item, SInt16 start, SInt16 end);
PLATFORM_API DialogItemIndex GetDialogKeyboardFocusItem(DialogRef dialog);
// The focused edit text's selection (our own; for tests and back ends).
PLATFORM_API void GetDialogItemSelection(DialogRef dialog, DialogItemIndex item, SInt16* start, SInt16* end);
// The default item; a push button drawn with the default-button outline.
PLATFORM_API OSErr SetDialogDefaultItem(DialogRef dialog, DialogItemIndex item);
// Our own: the text the edit text item is to show once it is left (the focus
// moves on, a press lands elsewhere in the dialog, or the default item ends
// the modal call); the owner's next SetDialogItemText drops it. For owners
// that leave a text as typed while it is being typed and show, once it is
// left, the value they will use.
PLATFORM_API void PlatformSetDialogItemLeaveText(DialogRef dialog, DialogItemIndex item, ConstStr255Param text);
// Our own: for a user item scrolled by the scroll bars along its right and
// bottom edges, how many of its pixels on the screen one position of its
// horizontal and of its vertical bar moves what it shows (1 until set). A
// drag inside the item then keeps the grabbed pixel under the pointer, and
// a wheel notch over it scrolls a tenth of the item.
PLATFORM_API void PlatformSetDialogItemScrollScale(DialogRef dialog, DialogItemIndex item, float horizontal,
                                                   float vertical);
// Our own: a button item that repeats while it is held, as scroll bars'
// arrows and page areas do: a hit at the press, a first repeat after 0.4 s,
// then 20 a second while the pointer stays on it.
PLATFORM_API void PlatformSetDialogItemRepeats(DialogRef dialog, DialogItemIndex item, Boolean repeats);
PLATFORM_API OSErr SetDialogCancelItem(DialogRef dialog, DialogItemIndex item);

// Draws every item (user items through their procedures) into the window.
PLATFORM_API void DrawDialog(DialogRef dialog);

// Runs the front dialog until an enabled item is hit. Each event goes first
// to filterProc (when given); when that answers true, its item ends the call.
// Otherwise: a press on a button, check box or radio button is tracked and
// ends the call when released over it; a press on any other enabled item ends
// it at once; key downs edit the focused edit text and report it (Tab moves
// the focus and reports nothing); update events of the dialog draw it. When
// the event source is exhausted (a script that ended) the call returns the
// cancel item, else the default item, else item 1.
PLATFORM_API void ModalDialog(ModalFilterUPP filterProc, DialogItemIndex* itemHit);
// Return and Enter hit the default item, Escape and Cmd-period the cancel
// item (when they are set and enabled); true when it took the event.
PLATFORM_API Boolean StdFilterProc(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit);
