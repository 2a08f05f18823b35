// Dialogs: made from their templates, their items and item texts.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/memory.h"
#include "platform/resources.h"
#include "src/ui/ui_model.h"

// Builds dialogs from their resources and gives access to their items. GetNewDialog makes a hidden
// window, has AddItems turn the item list into records, focuses the first edit text and shows the
// window last. Window and dialog point at each other, and LiveDialogs finds dialogs through the
// window list. Callers name an item by its number, counted from 1, or a text item by its handle,
// which is looked up among the live dialogs. An edit text can also hold a leave text, which
// SettleLeftText swaps in when the focus moves away.
#define kDialogTemplateType FOUR_CHAR_CODE("DLOG")
#define kItemListType FOUR_CHAR_CODE("DITL")

namespace ui {

std::vector<DialogRef> LiveDialogs() {
  std::vector<DialogRef> list;
  for (WindowRef w : Ui().windows)
    if (w->dialog) list.push_back(w->dialog);
  return list;
}

// Item numbers start at 1. Null comes back for a null dialog or a number out of range, and callers
// rely on that to pass 0 for "no item". The dialog keeps ownership of the record.
DialogItemRecord* ItemOf(DialogRef dialog, DialogItemIndex item) {
  if (!dialog || item < 1 || size_t(item) > dialog->items.size()) return nullptr;
  return dialog->items[size_t(item - 1)].get();
}

bool IsEditText(const DialogItemRecord* item) { return item && (item->kind & ~itemDisable) == editText; }
bool IsTextItem(const DialogItemRecord* item) {
  return item && ((item->kind & ~itemDisable) == editText || (item->kind & ~itemDisable) == statText);
}

void DrawItem(DialogRef dialog, DialogItemIndex n) {
  DialogItemRecord* item = ItemOf(dialog, n);
  if (!item) return;
  GrafPtr port = GetDialogPort(dialog);
  switch (item->kind & ~itemDisable) {
    case ctrlItem + btnCtrl:
    case ctrlItem + chkCtrl:
    case ctrlItem + radCtrl:
      RenderControl(item->control);
      break;
    case editText: {
      Rect frame = item->rect;
      // A negative inset enlarges: a box from 10 to 26 gets a frame from 7 to 29, leaving the
      // item's own rectangle clear of the line.
      InsetRect(&frame, -3, -3);
      FillPortRect(port, frame, RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
      FramePortRect(port, frame, RGBColor{0, 0, 0}, 1);
      break;
    }
    case userItem:
      // A user item's handle holds a drawing procedure, not a memory block. It runs with the
      // dialog's port current, and the earlier port is put back afterwards.
      if (item->handle) {
        GrafPtr saved = Ui().currentPort;
        SetPort(port);
        reinterpret_cast<UserItemUPP>(item->handle)(dialog, n);
        SetPort(saved);
      }
      break;
    default:
      break;
  }
}

namespace {

// Copies the bytes because the position in the resource need not be aligned for a 16-bit read.
SInt16 ReadI16(const char* p) {
  SInt16 v;
  std::memcpy(&v, p, 2);
  return v;
}

// Adds the items of a 'DITL' resource to the dialog; false when damaged.
bool AddItems(DialogRef d, const char* data, Size size) {
  if (size < 2) return false;
  // The list stores its count minus one, so -1 means no items. The sum is kept in 32 bits so that
  // 32767 does not overflow.
  SInt32 count = ReadI16(data) + 1;
  Size at = 2;
  for (SInt32 i = 0; i < count; ++i) {
    // Each item has 14 fixed bytes: four that are skipped, eight for the rectangle, then the kind
    // and the data length.
    if (at + 14 > size) return false;
    auto item = std::make_unique<DialogItemRecord>();
    item->rect = Rect{ReadI16(data + at + 4), ReadI16(data + at + 6), ReadI16(data + at + 8), ReadI16(data + at + 10)};
    item->kind = DialogItemType(UInt8(data[at + 12]));
    UInt8 length = UInt8(data[at + 13]);
    // This must precede the copies below, which trust length.
    if (at + 14 + length > size) return false;
    const char* itemData = data + at + 14;
    // Item data is padded to an even size: a length of 5 advances by 14 + 5 + 1 = 20.
    at += 14 + length + (length & 1);
    DialogItemIndex number = DialogItemIndex(i + 1);
    switch (item->kind & ~itemDisable) {
      case ctrlItem + btnCtrl:
      case ctrlItem + chkCtrl:
      case ctrlItem + radCtrl: {
        Str255 title;
        title[0] = length;
        std::memcpy(title + 1, itemData, length);
        // With the disable bit masked off, what remains above ctrlItem is the control's procedure
        // ID.
        SInt16 proc = (item->kind & ~itemDisable) - ctrlItem;
        item->control = NewControl(d->window, &item->rect, title, true, 0, 0, 1, proc, 0);
        // Items already added stay in the dialog; GetNewDialog disposes of them when this fails.
        if (!item->control) return false;
        item->handle = reinterpret_cast<Handle>(item->control);
        break;
      }
      case statText:
      case editText:
        item->text[0] = length;
        std::memcpy(item->text + 1, itemData, length);
        // The handle is the address of the token's text pointer, so dereferencing it leads to the
        // length byte. The record is held by a unique_ptr and keeps its address as the vector
        // grows, which keeps both pointers valid.
        item->token = TextItemToken{reinterpret_cast<Ptr>(item->text), d, number};
        item->handle = &item->token.text;
        break;
      default:
        break;
    }
    d->items.push_back(std::move(item));
  }
  return true;
}

// The text item whose token a handle is, or null.
DialogItemRecord* TextItemOfHandle(Handle h) {
  if (!h) return nullptr;
  for (DialogRef d : LiveDialogs())
    for (auto& item : d->items)
      if (IsTextItem(item.get()) && item->handle == h) return item.get();
  return nullptr;
}

}  // namespace
}  // namespace ui

using ui::Ui;

// These UPPs are the plain procedure pointers, so the dispose calls have nothing to free.
ModalFilterUPP NewModalFilterUPP(ModalFilterProcPtr proc) { return proc; }
void DisposeModalFilterUPP(ModalFilterUPP) {}
UserItemUPP NewUserItemUPP(UserItemProcPtr proc) { return proc; }
void DisposeUserItemUPP(UserItemUPP) {}

DialogRef GetNewDialog(SInt16 dialogID, void* storage, WindowRef behind) {
  Handle dlog = GetResource(kDialogTemplateType, dialogID);
  // The template must reach at least as far as the title's length byte.
  if (!dlog || GetHandleSize(dlog) < Size(offsetof(DialogTemplate, title) + 1)) return nullptr;
  DialogTemplate t{};
  // The resource may end before the full title field does; the bytes it lacks stay zero.
  std::memcpy(&t, *dlog, std::min<size_t>(sizeof t, size_t(GetHandleSize(dlog))));
  Handle ditl = GetResource(kItemListType, t.itemsID);
  if (!ditl) return nullptr;

  auto* d = new (std::nothrow) OpaqueDialogPtr;
  if (!d) return nullptr;
  // Made hidden so that no update is due before the items exist.
  d->window = NewCWindow(storage, &t.boundsRect, t.title, false, t.procID, behind, t.goAwayFlag, t.refCon);
  if (!d->window) {
    delete d;
    return nullptr;
  }
  // The link makes the dialog visible to LiveDialogs, and with it to lookups by text handle.
  d->window->dialog = d;
  d->defaultItem = kStdOkItemIndex;
  bool ok = ui::AddItems(d, *ditl, GetHandleSize(ditl));
  // AddItems has copied what it needs, so the list can go whether or not it succeeded.
  ReleaseResource(ditl);
  if (!ok) {
    DisposeDialog(d);
    return nullptr;
  }
  // Just the first edit text gets the focus, with its whole text selected; without one focusItem
  // is not set here.
  for (size_t i = 0; i < d->items.size(); ++i) {
    if (ui::IsEditText(d->items[i].get())) {
      SelectDialogItemText(d, DialogItemIndex(i + 1), 0, 32767);
      break;
    }
  }
  if (t.visible) ShowWindow(d->window);
  return d;
}

void DisposeDialog(DialogRef dialog) {
  if (!dialog) return;
  // The back end is told while the dialog, its window and its items still exist.
  ui::CurrentBackend().DialogDisposed(dialog);
  if (dialog->window) {
    // The link is cut first, so the window no longer leads to the dialog while it is being
    // disposed of.
    dialog->window->dialog = nullptr;
    DisposeWindow(dialog->window);
  }
  delete dialog;
}

WindowRef GetDialogWindow(DialogRef dialog) { return dialog ? dialog->window : nullptr; }
CGrafPtr GetDialogPort(DialogRef dialog) { return dialog ? GetWindowPort(dialog->window) : nullptr; }
DialogItemIndex CountDITL(DialogRef dialog) { return dialog ? DialogItemIndex(dialog->items.size()) : 0; }

// Any output pointer may be null. An unknown item gives kind 0, a null handle and an empty
// rectangle; the kind includes the disable bit.
void GetDialogItem(DialogRef dialog, DialogItemIndex item, DialogItemType* kind, Handle* itemHandle, Rect* box) {
  DialogItemRecord* r = ui::ItemOf(dialog, item);
  if (kind) *kind = r ? r->kind : 0;
  if (itemHandle) *itemHandle = r ? r->handle : nullptr;
  if (box) *box = r ? r->rect : Rect{0, 0, 0, 0};
}

// Kind and handle are both replaced, so a caller changing one must pass the other back as it was.
// A text item given another handle is no longer found by its old one. A null box keeps the
// rectangle.
void SetDialogItem(DialogRef dialog, DialogItemIndex item, DialogItemType kind, Handle itemHandle, const Rect* box) {
  DialogItemRecord* r = ui::ItemOf(dialog, item);
  if (!r) return;
  r->kind = kind;
  r->handle = itemHandle;
  if (box) r->rect = *box;
}

// Copies the length byte and the characters, up to 256 bytes; an unknown handle gives an empty
// string.
void GetDialogItemText(Handle itemHandle, Str255 text) {
  if (!text) return;
  DialogItemRecord* r = ui::TextItemOfHandle(itemHandle);
  if (r) std::memcpy(text, r->text, size_t(r->text[0]) + 1);
  else text[0] = 0;
}

void SetDialogItemText(Handle itemHandle, ConstStr255Param text) {
  DialogItemRecord* r = ui::TextItemOfHandle(itemHandle);
  if (!r || !text) return;
  // memmove allows text to point into this same record, as a dereferenced item handle does.
  std::memmove(r->text, text, size_t(text[0]) + 1);
  r->selStart = r->selEnd = r->text[0];
  r->hasLeaveText = false;  // the owner's text replaces what was typed
}

// Stores the text without showing it; it takes effect when SettleLeftText runs for this item,
// unless SetDialogItemText drops it first.
void PlatformSetDialogItemLeaveText(DialogRef dialog, DialogItemIndex item, ConstStr255Param text) {
  DialogItemRecord* r = ui::ItemOf(dialog, item);
  if (!ui::IsEditText(r) || !text) return;
  std::memmove(r->leaveText, text, size_t(text[0]) + 1);
  r->hasLeaveText = true;
}

void PlatformSetDialogItemScrollScale(DialogRef dialog, DialogItemIndex item, float horizontal, float vertical) {
  DialogItemRecord* r = ui::ItemOf(dialog, item);
  // Written as negated comparisons so that NaN is refused along with zero and negative values; one
  // bad scale leaves both unchanged.
  if (!r || !(horizontal > 0.0f) || !(vertical > 0.0f)) return;
  r->scrollScale[0] = horizontal;
  r->scrollScale[1] = vertical;
}

void PlatformSetDialogItemRepeats(DialogRef dialog, DialogItemIndex item, Boolean repeats) {
  if (DialogItemRecord* r = ui::ItemOf(dialog, item)) r->repeats = repeats != 0;
}

namespace ui {
// Works once per stored leave text, and does nothing for item 0 or an item without one, so callers
// need not check first.
void SettleLeftText(DialogRef dialog, DialogItemIndex item) {
  DialogItemRecord* r = ItemOf(dialog, item);
  if (!IsEditText(r) || !r->hasLeaveText) return;
  std::memmove(r->text, r->leaveText, size_t(r->leaveText[0]) + 1);
  r->hasLeaveText = false;
  // The new text may be shorter: a selection ending at 8 is cut to 3 when a three-character text
  // comes in.
  r->selStart = std::min<SInt16>(r->selStart, r->text[0]);
  r->selEnd = std::min<SInt16>(r->selEnd, r->text[0]);
}
}  // namespace ui

// Moves the edit focus to the item and selects the range, whose ends may come in either order.
// keyItem is not changed, so a caller that wants the keyboard here must clear it, as MoveFocus
// does.
void SelectDialogItemText(DialogRef dialog, DialogItemIndex item, SInt16 start, SInt16 end) {
  DialogItemRecord* r = ui::ItemOf(dialog, item);
  if (!ui::IsEditText(r)) return;
  SInt16 length = r->text[0];
  SInt16 a = std::clamp<SInt16>(start, 0, length), b = std::clamp<SInt16>(end, 0, length);
  // The old text is settled while focusItem still names it; reselecting within the same item keeps
  // what was typed.
  if (dialog->focusItem != item) ui::SettleLeftText(dialog, dialog->focusItem);
  dialog->focusItem = item;
  r->selStart = std::min(a, b);
  r->selEnd = std::max(a, b);
}

DialogItemIndex GetDialogKeyboardFocusItem(DialogRef dialog) {
  if (!dialog) return 0;
  return dialog->keyItem ? dialog->keyItem : dialog->focusItem;
}

void GetDialogItemSelection(DialogRef dialog, DialogItemIndex item, SInt16* start, SInt16* end) {
  DialogItemRecord* r = ui::ItemOf(dialog, item);
  if (start) *start = r ? r->selStart : 0;
  if (end) *end = r ? r->selEnd : 0;
}

// The number is stored unchecked; one that matches no item leaves Return without effect in
// StdFilterProc.
OSErr SetDialogDefaultItem(DialogRef dialog, DialogItemIndex item) {
  if (!dialog) return paramErr;
  dialog->defaultItem = item;
  if (DialogItemRecord* r = ui::ItemOf(dialog, item); r && r->control) ui::RenderControl(r->control);
  return noErr;
}

OSErr SetDialogCancelItem(DialogRef dialog, DialogItemIndex item) {
  if (!dialog) return paramErr;
  dialog->cancelItem = item;
  return noErr;
}

// Draws the items without testing them against an update area, unlike the update path of the modal
// loop.
void DrawDialog(DialogRef dialog) {
  if (!dialog) return;
  for (DialogItemIndex n = 1; n <= CountDITL(dialog); ++n) ui::DrawItem(dialog, n);
}
