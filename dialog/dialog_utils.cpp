// Dialog utilities around the platform's Dialog Manager.
#include "dialog/dialog_utils.h"

#include <cstring>

#include "interface/run_context.h"
#include "platform/controls.h"
#include "platform/gestalt.h"
#include "platform/memory.h"
#include "platform/quickdraw.h"
#include "platform/resources.h"
#include "platform/text_utils.h"
#include "platform/windows.h"
#include "textio/strings.h"

// Builds modal dialogs from templates, runs them with a draggable title bar, and fills their
// items. GetNewZuvDialog adjusts the loaded template's window kind and position before the window
// is made from it. ZuvModalDialog takes the host's event callback from the run context and hands
// it to MoveableModalDialog, which runs the modal loop with DialogFilter installed. Those two
// share a record reached through the window's refCon, while gFilterProc holds the latest filter
// UPP until the next run replaces it.
ModalFilterUPP gFilterProc = nullptr;

namespace {

const OSType kHostSignature = FOUR_CHAR_CODE("8BIM");
const ResType kVersionType = FOUR_CHAR_CODE("vers");
const ResType kDialogTemplateType = FOUR_CHAR_CODE("DLOG");
const ResType kWindowDefinitionType = FOUR_CHAR_CODE("WDEF");
// Window kinds: a fixed box, a movable modal dialog with a title bar, and
// the toolkit's own movable kind (WDEF 128) of systems before 7.0.
const SInt16 kFixedDialogKind = 1;
const SInt16 kMovableModalKind = 5;
const SInt16 kToolkitMovableKind = 2053;
// Compared both with the start of 'vers' resource 2 and with Gestalt's system version, which
// encodes 7.0 as 0x0700.
const UInt16 kFixedDialogVersion = 0x0700;
const SInt16 kMenuBarHeight = 20;
const SInt16 kDragMargin = 4;

bool IsTextKind(DialogItemType kind) {
  // Masking itemDisable makes a disabled item classify like an enabled one: disabled edit text is
  // 128 + 16 = 144 and becomes 16.
  DialogItemType k = DialogItemType(kind & ~itemDisable);
  return k == statText || k == editText;
}

bool IsControlKind(DialogItemType kind) {
  DialogItemType k = DialogItemType(kind & ~itemDisable);
  return k >= ctrlItem && k <= ctrlItem + resCtrl;
}

}  // namespace

void SetDItemText(DialogRef dialog, DialogItemIndex item, ConstStr255Param text) {
  DialogItemType kind = 0;
  Handle h = nullptr;
  Rect box;
  GetDialogItem(dialog, item, &kind, &h, &box);
  if (IsTextKind(kind)) SetDialogItemText(h, text);
  else if (IsControlKind(kind) && h) SetControlTitle(reinterpret_cast<ControlRef>(h), text);
}

DialogRef GetNewZuvDialog(SInt16 templateID, void* storage, WindowRef behind) {
  SInt16 kind = kMovableModalKind;
  Handle version = GetResource(kVersionType, 2);
  if (version) {
    UInt16 first = 0;
    if (GetHandleSize(version) >= 2) std::memcpy(&first, *version, 2);
    if (first == kFixedDialogVersion) kind = kFixedDialogKind;
    ReleaseResource(version);
  }
  DialogTHndl dialogTemplate = reinterpret_cast<DialogTHndl>(GetResource(kDialogTemplateType, templateID));
  if (dialogTemplate) {
    // The edits below exist only in the loaded copy, so it must not be purged before GetNewDialog
    // looks up the same template ID.
    HNoPurge(reinterpret_cast<Handle>(dialogTemplate));
    (**dialogTemplate).procID = kind;
    CenterDialog(dialogTemplate);
    // Must follow the procID assignment, because on systems before 7.0 it overrides the kind
    // chosen above.
    SetUpMoveableModal(dialogTemplate, kHostSignature);
  }
  return GetNewDialog(templateID, storage, behind);
}

// Centred left to right, a third of the way down the space below the menu
// bar; the divisions truncate toward zero.
void CenterDialog(DialogTHndl templateHandle) {
  Rect screen = (**GetMainDevice()).gdRect;
  SInt32 screenWidth = screen.right - screen.left, screenHeight = screen.bottom - screen.top;
  Rect* bounds = &(**templateHandle).boundsRect;
  // Moving the box to the origin makes right and bottom equal its width and height. A 300 x 200
  // dialog on a 640 x 480 screen then lands at left 170, top 20 + 260 / 3 = 106.
  OffsetRect(bounds, SInt16(-bounds->left), SInt16(-bounds->top));
  SInt32 width = bounds->right, height = bounds->bottom;
  OffsetRect(bounds, SInt16((screenWidth - width) / 2),
             SInt16(kMenuBarHeight + (screenHeight - height - kMenuBarHeight) / 3));
}

void SetUpMoveableModal(DialogTHndl templateHandle, OSType hostSignature) {
  SInt32 version = 0;
  // A failed Gestalt call counts as an old system, so the template gets one of the two older
  // kinds.
  if (Gestalt(gestaltSystemVersion, &version) != noErr) version = 0;
  if (version >= kFixedDialogVersion) return;
  // A procID is 16 times the WDEF ID plus a variation, so 2053 is WDEF 128, variation 5; without
  // that resource the fixed box is used.
  if (hostSignature == kHostSignature && GetResource(kWindowDefinitionType, 128))
    (**templateHandle).procID = kToolkitMovableKind;
  else
    (**templateHandle).procID = kFixedDialogKind;
}

void ZuvModalDialog(RunContext* context, DialogRef dialog, ModalFilterUPP filterProc, DialogItemIndex* itemHit) {
  // Stays null without a context or filter record; DialogFilter then forwards nothing to the host.
  ProcessEventProc processEvent = nullptr;
  if (context && context->filterRecord) processEvent = context->filterRecord->processEvent;
  MoveableModalDialog(dialog, processEvent, filterProc, itemHit);
}

void MoveableModalDialog(DialogRef dialog, ProcessEventProc processEvent, ModalFilterUPP filterProc,
                         DialogItemIndex* itemHit) {
  WindowRef window = GetDialogWindow(dialog);
  MoveableModalRecord record;
  record.savedRefCon = GetWRefCon(window);
  record.filterProc = filterProc;
  record.processEvent = processEvent;
  // The record lives on this stack frame, so the refCon must be put back before returning.
  SetWRefCon(window, reinterpret_cast<SRefCon>(&record));
  if (gFilterProc) DisposeModalFilterUPP(gFilterProc);
  gFilterProc = NewModalFilterUPP(DialogFilter);
  ModalDialog(gFilterProc, itemHit);
  // DialogFilter may have updated savedRefCon, so this keeps a value the caller's filter stored
  // during the loop.
  SetWRefCon(window, record.savedRefCon);
}

Boolean DialogFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit) {
  WindowRef window = GetDialogWindow(dialog);
  auto* record = reinterpret_cast<MoveableModalRecord*>(GetWRefCon(window));
  if (record->filterProc) {
    // The caller's filter sees the window's own refCon, not the record; whatever it leaves there
    // is saved before the record goes back. If it takes the event, dragging, host forwarding and
    // the standard filter are all skipped.
    SetWRefCon(window, record->savedRefCon);
    Boolean taken = record->filterProc(dialog, event, itemHit);
    record->savedRefCon = GetWRefCon(window);
    SetWRefCon(window, reinterpret_cast<SRefCon>(record));
    if (taken) return true;
  }
  switch (event->what) {
    case mouseDown: {
      WindowRef hit = nullptr;
      if (FindWindow(event->where, &hit) == inDrag && hit == window) {
        Rect desktop;
        GetRegionBounds(GetGrayRgn(), &desktop);
        InsetRect(&desktop, kDragMargin, kDragMargin);
        DragWindow(window, event->where, &desktop);
        // The drag has used up the click, so the standard filter and ModalDialog must not handle
        // it again.
        event->what = nullEvent;
      }
      break;
    }
    case updateEvt:
    case activateEvt:
      // Events for other windows go to the host, which can then redraw what a drag uncovers; the
      // dialog's own are left to the Dialog Manager.
      if (reinterpret_cast<WindowRef>(event->message) != window && record->processEvent) record->processEvent(event);
      break;
    case nullEvent:
      if (record->processEvent) record->processEvent(event);
      break;
    default:
      break;
  }
  GrafPtr savedPort;
  GetPort(&savedPort);
  // The standard filter runs with the dialog's port current, and the previous port is restored
  // afterwards.
  SetPort(GetDialogPort(dialog));
  Boolean answer = StdFilterProc(dialog, event, itemHit);
  SetPort(savedPort);
  return answer;
}

void InvalItem(DialogRef dialog, DialogItemIndex item) {
  GrafPtr savedPort;
  GetPort(&savedPort);
  // InvalRect acts on the current port, and the item's box is in the dialog's local coordinates.
  SetPort(GetDialogPort(dialog));
  Rect box;
  GetDRect(dialog, item, &box);
  InvalRect(&box);
  SetPort(savedPort);
}

void OutlineButton(DialogRef dialog, DialogItemIndex item) {
  SetDialogDefaultItem(dialog, item);
  // The standard filter maps Escape to this item, so item 2 of the dialog must be its cancel
  // button.
  SetDialogCancelItem(dialog, kStdCancelItemIndex);
}

void SetDGItem(DialogRef dialog, DialogItemIndex item, SInt16 value) {
  DialogItemType kind = 0;
  Handle h = nullptr;
  Rect box;
  GetDialogItem(dialog, item, &kind, &h, &box);
  if (IsControlKind(kind) && h) SetControlValue(reinterpret_cast<ControlRef>(h), value);
}

void GetDRect(DialogRef dialog, DialogItemIndex item, Rect* rect) {
  DialogItemType kind = 0;
  Handle h = nullptr;
  GetDialogItem(dialog, item, &kind, &h, rect);
}

void SetDNum(DialogRef dialog, DialogItemIndex item, SInt32 number) {
  Str255 text;
  NumToString(number, text);
  // Going through SetDItemText lets the number land in a text item or a control's title.
  SetDItemText(dialog, item, text);
}

void SetParamTextItem(DialogRef dialog, DialogItemIndex item, ConstStr255Param first, ConstStr255Param second,
                      ConstStr255Param third) {
  static const unsigned char kEmpty[1] = {0};
  Str255 joined;
  ConcatPStrings(first ? first : kEmpty, second ? second : kEmpty, joined);
  // Here joined is both source and destination, so ConcatPStrings has to accept its first argument
  // as its output.
  ConcatPStrings(joined, third ? third : kEmpty, joined);
  SetDItemText(dialog, item, joined);
}
