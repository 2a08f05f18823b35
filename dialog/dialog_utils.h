// Dialog utilities: making a centred movable modal dialog from its template,
// running it with the toolkit's event filter, one-line item routines, and the
// error alert.
#pragma once
#include "interface/host_interface.h"
#include "platform/dialogs.h"
#include "platform/types.h"

struct RunContext;

// Lives on MoveableModalDialog's stack for one modal call; the dialog window's
// reference value points at it meanwhile.
struct MoveableModalRecord {
  SRefCon savedRefCon;          // the caller's reference value (pointer-wide here)
  ModalFilterUPP filterProc;    // the caller's own filter, or null
  ProcessEventProc processEvent;  // the host's event procedure, or null
};

// The routine descriptor of DialogFilter for the current modal call.
extern ModalFilterUPP gFilterProc;

enum { kDialogTemplateAlert = 16000 };

DialogRef GetNewZuvDialog(SInt16 templateID, void* storage, WindowRef behind);
void CenterDialog(DialogTHndl templateHandle);
void SetUpMoveableModal(DialogTHndl templateHandle, OSType hostSignature);
void ZuvModalDialog(RunContext* context, DialogRef dialog, ModalFilterUPP filterProc, DialogItemIndex* itemHit);
void MoveableModalDialog(DialogRef dialog, ProcessEventProc processEvent, ModalFilterUPP filterProc,
                         DialogItemIndex* itemHit);
Boolean DialogFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit);

void InvalItem(DialogRef dialog, DialogItemIndex item);
void OutlineButton(DialogRef dialog, DialogItemIndex item);
void SetDGItem(DialogRef dialog, DialogItemIndex item, SInt16 value);
void GetDRect(DialogRef dialog, DialogItemIndex item, Rect* rect);
void SetDNum(DialogRef dialog, DialogItemIndex item, SInt32 number);
void SetParamTextItem(DialogRef dialog, DialogItemIndex item, ConstStr255Param first, ConstStr255Param second,
                      ConstStr255Param third);

// Shows the error alert with the message ('@' breaks the line) and returns
// when the user dismisses it.
void FakePStringDialog(ConstStr255Param message);

// Internal: writes the text into a static or edit text item, else into the
// title of the item's control.
void SetDItemText(DialogRef dialog, DialogItemIndex item, ConstStr255Param text);
