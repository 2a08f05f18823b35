// Inside the window system: the records behind ports, windows, controls and
// dialogs, the input queue, and the interface of the two back ends.
#pragma once
#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/dialog_control.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/quickdraw.h"
#include "platform/windows.h"

struct OpaqueGrafPtr {
  BitMap bits;  // the pixel memory as CopyBits addresses it
  PixMap pixmap;
  PixMapPtr pixmapPtr = &pixmap;  // GetPortPixMap answers &pixmapPtr
  Rect portRect;                  // local coordinates
  RGBColor fg{0, 0, 0};
  RGBColor bg{0xFFFF, 0xFFFF, 0xFFFF};
  PenState pen;
  OpaqueWindowPtr* window = nullptr;  // null for an off-screen world
  // Pixel memory: a window's own buffer, or an off-screen world's block.
  std::vector<UInt8> windowPixels;
  Ptr worldPtr = nullptr;
  Handle worldHandle = nullptr;
  // While an update is drawn, drawing is clipped to this (local) rectangle.
  bool updating = false;
  Rect updateClip{0, 0, 0, 0};
};

struct OpaqueControlRef {
  OpaqueWindowPtr* owner = nullptr;
  Rect bounds;
  std::string title;  // Mac OS Roman
  SInt32 value = 0, min = 0, max = 0;
  SInt16 procID = pushButProc;
  bool visible = true;
  SInt16 hilite = 0;  // the part shown pressed, or kControlInactivePart
  SRefCon refCon = 0;
  // While the thumb is dragged: its offset from the track's start.
  bool dragging = false;
  SInt32 dragOffset = 0;
};

// A text item's handle is the address of `text` (so the handle reads like a
// Memory Manager handle to a counted string); the rest finds the item again.
struct TextItemToken {
  Ptr text;
  OpaqueDialogPtr* dialog;
  DialogItemIndex item;
};

struct DialogItemRecord {
  DialogItemType kind = userItem;  // with itemDisable when disabled
  Rect rect;
  Handle handle = nullptr;
  ControlRef control = nullptr;  // the control made for a control item
  TextItemToken token{};
  Str255 text{};  // a text item's counted string
  SInt16 selStart = 0, selEnd = 0;
  // What an edit text shows once it is left (PlatformSetDialogItemLeaveText).
  bool hasLeaveText = false;
  Str255 leaveText{};
  // A scrolled user item: screen pixels per position of its bars (h, v).
  float scrollScale[2] = {1.0f, 1.0f};
  bool repeats = false;  // a button that repeats while held
};

struct OpaqueWindowPtr {
  OpaqueGrafPtr port;
  Rect content;  // global
  SInt16 procID = documentProc;
  std::string title;  // Mac OS Roman
  bool visible = false;
  bool goAway = false;
  SRefCon refCon = 0;
  Rect updateRect{0, 0, 0, 0};  // local; empty when nothing is invalid
  bool updatePending = false;   // an update event is due
  Rect damage{0, 0, 0, 0};      // local; what the view must show again
  std::vector<ControlRef> controls;
  OpaqueDialogPtr* dialog = nullptr;
};

struct OpaqueDialogPtr {
  WindowRef window = nullptr;
  std::vector<std::unique_ptr<DialogItemRecord>> items;  // item n at n - 1
  DialogItemIndex defaultItem = 0, cancelItem = 0;
  DialogItemIndex focusItem = 0;  // the edit text that holds the caret or selection
  // A button, check box or enabled static text that has the keyboard focus
  // (Tab moved it there); 0 while the edit text focusItem has it.
  DialogItemIndex keyItem = 0;
};

namespace ui {

enum class InputKind { MouseDown, MouseUp, MouseMove, Key, Null, Wheel };

struct RawInput {
  InputKind kind;
  Point where{0, 0};  // global
  UInt8 charCode = 0;
  UInt16 modifiers = 0;
  // A press in an edit text whose caret or selection the view has already set.
  bool selectionSet = false;
  // Made by the model itself from a habit (a wheel notch, a key, a drag), not
  // by the user's hand: never taken for a habit again.
  bool synthetic = false;
  // A wheel's notches: down or right positive.
  SInt16 wheelDx = 0, wheelDy = 0;
};

// A source of input and a view of the model.
class Backend {
 public:
  virtual ~Backend() = default;
  // Adds input to the queue, waiting up to timeout seconds for it. False
  // when the source is exhausted (a script that has ended).
  virtual bool Pump(double timeoutSeconds) = 0;
  virtual Rect ScreenBounds() = 0;
  // Called before the record is freed.
  virtual void WindowDisposed(WindowRef /*window*/) {}
  virtual void ControlDisposed(ControlRef /*control*/) {}
  virtual void DialogDisposed(DialogRef /*dialog*/) {}
  // A modal dialog starts or stops running.
  virtual void ModalStateChanged(DialogRef /*dialog*/, bool /*running*/) {}
  virtual void CursorChanged(bool /*arrow*/) {}
};

struct UiState {
  std::vector<WindowRef> windows;  // front first
  GrafPtr currentPort = nullptr;
  std::deque<RawInput> input;
  std::deque<EventRecord> activates;  // activate and deactivate events due
  bool sourceExhausted = false;        // the back end has no more input
  bool pressSetSelection = false;      // the last press came with its text selection
  Point mouse{0, 0};  // global
  bool buttonDown = false;
  QDErr qdError = noErr;
  Rect headlessScreen{0, 0, 768, 1024};
  SInt32 systemVersion = 0x1000;
  bool gestaltFails = false;
  bool arrowCursor = false;
  bool lastModalCancelled = false;  // the last ModalDialog answered its dialog's cancel item
  int modalDepth = 0;
  PlatformModalObserver modalObserver = nullptr;
  void* modalObserverRefCon = nullptr;
  PlatformEventObserver eventObserver = nullptr;
  void* eventObserverRefCon = nullptr;
  uintptr_t parentWindow = 0;
  std::string documentName;  // UTF-8; empty for none
};

UiState& Ui();
Backend& CurrentBackend();

// A cancel asked for the modal dialog (PlatformRequestDialogCancel, a closed
// window). Apart from the state above, so that a signal handler may set it.
extern std::atomic<bool> gCancelRequested;

// ---- Shared helpers of the model ----------------------------------------------

// Local rectangle of the window's content.
Rect LocalBounds(WindowRef window);
Point ToLocal(WindowRef window, Point global);
Point ToGlobal(WindowRef window, Point local);
Rect ToGlobal(WindowRef window, const Rect& local);
// Marks part of a window's pixels as changed for the view.
void AddDamage(WindowRef window, const Rect& local);
bool IsLiveWindow(WindowRef window);
// The window's drag region (its title bar), global; empty for plain boxes.
Rect DragRegion(WindowRef window);

// Ports that exist (window ports and off-screen worlds), for CopyBits to
// know its destination.
void RegisterPort(GrafPtr port);
void UnregisterPort(GrafPtr port);
GrafPtr PortOfBitMap(const BitMap* bits);
// Points the port's bit map and pixel map at its pixel memory.
void AttachPixels(GrafPtr port, Ptr base, SInt32 rowBytes, const Rect& bounds);

// Pixel painting into a port, clipped to its bounds (and update clip).
void FillPortRect(GrafPtr port, const Rect& r, const RGBColor& color);
void FramePortRect(GrafPtr port, const Rect& r, const RGBColor& color, SInt16 width);
// The rectangle drawing in the port may touch, in local coordinates.
Rect PortClip(GrafPtr port);

// Draws a control into its window's pixels (a plain rendering for the
// backing buffer; the real window shows toolkit widgets over it).
void RenderControl(ControlRef control);

// Scroll bar geometry (local rectangles; empty when the part does not exist).
struct ScrollBarParts {
  bool vertical = false;
  bool active = false;
  Rect decArrow{0, 0, 0, 0}, incArrow{0, 0, 0, 0}, pageDec{0, 0, 0, 0}, pageInc{0, 0, 0, 0}, thumb{0, 0, 0, 0};
  SInt32 trackStart = 0;   // along the axis, local
  SInt32 thumbTravel = 0;  // pixels the thumb can move (0: no thumb)
};
ScrollBarParts ScrollBarGeometry(ControlRef control);
// The thumb's offset from the track's start for a value, and back.
SInt32 ThumbOffsetForValue(ControlRef control, SInt32 value, SInt32 travel);
SInt32 ValueForThumbOffset(ControlRef control, SInt32 offset, SInt32 travel);
bool IsScrollBar(ControlRef control);

// The next raw input, pumping the back end when the queue is empty. False
// when there is none (timeout or exhausted source). Updates the mouse state.
bool NextRawInput(RawInput& input, double timeoutSeconds);
// Tracking helper: waits for the next mouse input while the button is down;
// false once it is released (the release consumed) or the input ends. With
// returnOnIdle it also returns (true, the point unchanged) when a while passes
// without input, so that callers can repeat an action.
bool TrackMouse(Point& global, bool returnOnIdle = false);

// Dialog internals shared with the back ends.
DialogItemRecord* ItemOf(DialogRef dialog, DialogItemIndex item);
bool IsEditText(const DialogItemRecord* item);
bool IsTextItem(const DialogItemRecord* item);
// The dialogs that exist.
std::vector<DialogRef> LiveDialogs();
// Draws one item into the dialog's window (user items through their procedure).
void DrawItem(DialogRef dialog, DialogItemIndex item);
// Handles an event as ModalDialog does after the filter; true with the item
// when an enabled item was hit.
bool HandleDialogEvent(DialogRef dialog, const EventRecord& event, DialogItemIndex& item);
// Applies a key to the focused edit text; true when the text changed.
bool EditKey(DialogRef dialog, UInt8 charCode, UInt16 modifiers);
// The items Tab visits, in reading order: rows top to bottom (items whose
// middles lie within a row's first item's height share its row), each row
// left to right. Edit texts, enabled buttons, check boxes and radio buttons,
// and enabled static texts (which a click reports).
std::vector<DialogItemIndex> FocusOrder(DialogRef dialog);

// Habits of desktop dialogs (habits.cpp), turned into the presses on scroll
// bars that a user's hand would give.
// The press, moves and release that drag the bar's thumb to where it stands
// for position (empty when the bar has no thumb now).
std::vector<RawInput> ThumbDragInputs(ControlRef bar, SInt32 position);
// A click on the part of the bar, queued before all other input.
void QueueBarClick(ControlRef bar, ControlPartCode part);
// Takes a wheel notch, the press, moves and release of a drag that pans a
// user item through its scroll bars or drags a thumb, or a press that
// repeats; true when the input was taken.
bool TakePointerHabit(const RawInput& input);
// Queues the next repeat of a held arrow, page area or repeating button when
// it is due; the seconds until the one after (a large number when none is
// held).
double PollRepeat();
// The scroll bar that belongs to an edit text: the nearest to its left on its row.
ControlRef BarOfEditText(DialogRef dialog, DialogItemIndex item);
// Shows the text that the edit text is to show once left, if any.
void SettleLeftText(DialogRef dialog, DialogItemIndex item);

// Scripted back end control (script_backend.cpp).
void SetScriptText(const std::string& text, const std::string& baseFolder);

}  // namespace ui
