// The modal loop, the standard filter, and what a dialog does with an event.
#include <algorithm>
#include <cstring>

#include "src/ui/ui_model.h"

namespace ui {
namespace {

// Runs a dialog until one of its items is chosen. ModalDialog takes the first visible dialog, then
// gives each event to the filter and, if the filter declines it, to HandleDialogEvent; whichever
// returns true ends the loop with the item number in hit. Two fields share the keyboard: focusItem
// is the edit text that is being edited, and a nonzero keyItem is another item that outranks it
// for the time being. Leaving an edit text goes through SettleLeftText, which puts any pending
// leave text in place of what was typed.
bool Enabled(const DialogItemRecord* item) { return item && !(item->kind & itemDisable); }

void DrawUpdate(DialogRef d) {
  WindowRef w = d->window;
  BeginUpdate(w);
  // The clip is read between BeginUpdate and EndUpdate, while the update is in progress; items
  // that do not touch it are skipped.
  Rect clip = w->port.updateClip, overlap;
  for (DialogItemIndex n = 1; n <= CountDITL(d); ++n)
    if (SectRect(&ItemOf(d, n)->rect, &clip, &overlap)) DrawItem(d, n);
  EndUpdate(w);
}

// Where items overlap the lowest number wins, even if that item is disabled. Items with a hidden
// control are passed over, and 0 means that no item was hit.
DialogItemIndex ItemAt(DialogRef d, Point local) {
  for (DialogItemIndex n = 1; n <= CountDITL(d); ++n) {
    DialogItemRecord* item = ItemOf(d, n);
    if (item->control && !item->control->visible) continue;
    if (PtInRect(local, &item->rect)) return n;
  }
  return 0;
}

bool Focusable(const DialogItemRecord* item) {
  // An edit text takes the focus even when disabled; the disable bit just keeps it from being
  // reported as hit.
  if (IsEditText(item)) return true;
  if (!Enabled(item)) return false;
  if ((item->kind & ~itemDisable) == statText) return true;
  return item->control && !IsScrollBar(item->control) && item->control->visible &&
         item->control->hilite != kControlInactivePart;
}

// Moves the keyboard focus to the next item of the focus order (the one
// before when backwards), wrapping around. An edit text gets its whole text
// selected; the text left behind shows the value it stands for.
void MoveFocus(DialogRef d, bool backwards) {
  const std::vector<DialogItemIndex> order = FocusOrder(d);
  if (order.empty()) return;
  const DialogItemIndex current = d->keyItem ? d->keyItem : d->focusItem;
  auto at = std::find(order.begin(), order.end(), current);
  // When the current item is not in the order, i is set so that the step below lands on an end:
  // with three items, forwards starts at 2 and goes to 0, backwards starts at 0 and goes to 2.
  size_t i = at == order.end() ? (backwards ? 0 : order.size() - 1) : size_t(at - order.begin());
  // Adding the size before subtracting keeps the unsigned index from going below zero.
  i = backwards ? (i + order.size() - 1) % order.size() : (i + 1) % order.size();
  const DialogItemIndex next = order[i];
  if (IsEditText(ItemOf(d, next))) {
    d->keyItem = 0;
    // The end is clamped to the text length, so 32767 selects everything. This call also settles
    // the text that loses the focus.
    SelectDialogItemText(d, next, 0, 32767);
  } else {
    // focusItem keeps its value here, so clearing keyItem later gives the keyboard back to that
    // edit text.
    SettleLeftText(d, d->focusItem);
    d->keyItem = next;
  }
}

// Up and Down in an edit text that has a scroll bar act as the bar's arrows,
// Page Up and Page Down as its page areas: a click on the part that raises or
// lowers the value (a vertical bar's top end is its maximum). True when the
// key was taken.
bool KeyOnBar(DialogRef d, UInt8 ch) {
  if (ch != kUpArrowCharCode && ch != kDownArrowCharCode && ch != kPageUpCharCode && ch != kPageDownCharCode)
    return false;
  ControlRef bar = BarOfEditText(d, d->focusItem);
  if (!bar) return false;
  const bool raise = ch == kUpArrowCharCode || ch == kPageUpCharCode;
  const bool arrow = ch == kUpArrowCharCode || ch == kDownArrowCharCode;
  // Up on a vertical bar gives raise true and vertical true, hence towardMaximum false and the up
  // button; on a horizontal bar the same key gives the down button.
  const bool towardMaximum = raise != ScrollBarGeometry(bar).vertical;
  ControlPartCode part = arrow ? (towardMaximum ? kControlDownButtonPart : kControlUpButtonPart)
                               : (towardMaximum ? kControlPageDownPart : kControlPageUpPart);
  QueueBarClick(bar, part);
  return true;
}

// True, with hit set, when the press chose an enabled item; otherwise hit is left as it was.
bool HandlePress(DialogRef d, const EventRecord& e, DialogItemIndex& hit) {
  WindowRef w = nullptr;
  SInt16 part = FindWindow(e.where, &w);
  if (w != d->window) return false;
  if (part == inDrag) {
    Rect desk;
    GetRegionBounds(GetGrayRgn(), &desk);
    DragWindow(w, e.where, &desk);
    return false;
  }
  if (part != inContent) return false;
  Point local = ToLocal(w, e.where);
  DialogItemIndex n = ItemAt(d, local);
  // A press anywhere but in the focused edit text leaves that text; the
  // keyboard goes back to the edit text that has the focus.
  if (n != d->focusItem) SettleLeftText(d, d->focusItem);
  d->keyItem = 0;
  DialogItemRecord* item = ItemOf(d, n);
  // A press on empty dialog space has n 0 and ends here, after the focus changes above have been
  // made.
  if (!item) return false;
  if (item->control && !IsScrollBar(item->control)) {
    // Tracking comes before the Enabled test, so a disabled item's control still follows the mouse
    // but reports nothing. A scroll bar skips this branch and is reported at the press, untracked.
    if (TrackControl(item->control, local, nullptr) == kControlNoPart || !Enabled(item)) return false;
  } else if (IsEditText(item)) {
    // If the press came with a selection already set, that selection is kept; otherwise the caret
    // goes to the end of the text.
    if (d->focusItem != n || !Ui().pressSetSelection) {
      d->focusItem = n;
      if (!Ui().pressSetSelection) item->selStart = item->selEnd = item->text[0];
    }
  }
  if (!Enabled(item)) return false;
  hit = n;
  return true;
}

}  // namespace

// Edits the focused text in place as a length byte followed by characters. True means that the
// text changed; moving the caret or selecting gives false.
bool EditKey(DialogRef d, UInt8 ch, UInt16 modifiers) {
  DialogItemRecord* item = ItemOf(d, d->focusItem);
  if (!IsEditText(item)) return false;
  UInt8* text = item->text;
  SInt16 length = text[0];
  SInt16 a = std::min(item->selStart, item->selEnd), b = std::max(item->selStart, item->selEnd);
  a = std::clamp<SInt16>(a, 0, length);
  b = std::clamp<SInt16>(b, 0, length);
  // Removes the characters from..to-1 and leaves the caret at from. With length 5, erase(1, 3)
  // moves the last two characters down and sets the length to 3.
  auto erase = [&](SInt16 from, SInt16 to) {
    std::memmove(text + 1 + from, text + 1 + to, size_t(length - to));
    text[0] = UInt8(length - (to - from));
    item->selStart = item->selEnd = from;
  };
  // Command keys never insert a character; Command-A selects the whole text.
  if (modifiers & cmdKey) {
    if (ch == 'a' || ch == 'A') {
      item->selStart = 0;
      item->selEnd = length;
    }
    return false;
  }
  switch (ch) {
    case kBackspaceCharCode:
      if (a == b && a == 0) return false;
      erase(a == b ? SInt16(a - 1) : a, b);
      return true;
    case kDeleteCharCode:
      if (a == b && b == length) return false;
      erase(a, a == b ? SInt16(b + 1) : b);
      return true;
    case kLeftArrowCharCode:
      // An arrow key collapses a selection to its near edge, and moves by one character when there
      // is just a caret.
      item->selStart = item->selEnd = a == b ? SInt16(std::max(0, a - 1)) : a;
      return false;
    case kRightArrowCharCode:
      item->selStart = item->selEnd = a == b ? SInt16(std::min<int>(length, b + 1)) : b;
      return false;
    case kUpArrowCharCode:
    case kHomeCharCode:
      item->selStart = item->selEnd = 0;
      return false;
    case kDownArrowCharCode:
    case kEndCharCode:
      item->selStart = item->selEnd = length;
      return false;
    default:
      break;
  }
  // The length byte holds at most 255. The selection is subtracted first, so a full text still
  // accepts a character typed over a selection.
  if (ch < 32 || length - (b - a) >= 255) return false;
  // The tail moves before the new character is stored, since that character may land where the
  // tail begins.
  std::memmove(text + 1 + a + 1, text + 1 + b, size_t(length - b));
  text[1 + a] = ch;
  text[0] = UInt8(length - (b - a) + 1);
  item->selStart = item->selEnd = SInt16(a + 1);
  return true;
}

// Gives the focusable items in reading order: sorted by top, cut into rows, and each row sorted by
// left edge. The sorts are stable, so ties stay in item order.
std::vector<DialogItemIndex> FocusOrder(DialogRef d) {
  std::vector<DialogItemIndex> items;
  for (DialogItemIndex n = 1; n <= CountDITL(d); ++n)
    if (Focusable(ItemOf(d, n))) items.push_back(n);
  auto top = [&](DialogItemIndex n) { return ItemOf(d, n)->rect.top; };
  std::stable_sort(items.begin(), items.end(), [&](DialogItemIndex a, DialogItemIndex b) { return top(a) < top(b); });
  std::vector<DialogItemIndex> order;
  for (size_t start = 0; start < items.size();) {
    const Rect& first = ItemOf(d, items[start])->rect;
    size_t end = start + 1;
    while (end < items.size()) {
      const Rect& r = ItemOf(d, items[end])->rect;
      // An item belongs to the row while its vertical middle is above the bottom of the row's
      // first item. If that one spans 10 to 30, an item at 20 to 36 (middle 28) joins and one at
      // 26 to 46 (middle 36) starts a new row.
      if ((r.top + r.bottom) / 2 >= first.bottom) break;
      ++end;
    }
    std::stable_sort(items.begin() + long(start), items.begin() + long(end), [&](DialogItemIndex a, DialogItemIndex b) {
      return ItemOf(d, a)->rect.left < ItemOf(d, b)->rect.left;
    });
    order.insert(order.end(), items.begin() + long(start), items.begin() + long(end));
    start = end;
  }
  return order;
}

bool HandleDialogEvent(DialogRef d, const EventRecord& e, DialogItemIndex& hit) {
  switch (e.what) {
    case updateEvt:
      if (reinterpret_cast<WindowRef>(e.message) == d->window) DrawUpdate(d);
      return false;
    case mouseDown:
      return HandlePress(d, e, hit);
    case keyDown:
    case autoKey: {
      if ((e.message & charCodeMask) == kTabCharCode) {
        MoveFocus(d, (e.modifiers & shiftKey) != 0);
        return false;
      }
      // While keyItem is set no character reaches the edit text. Focusable is asked again because
      // the item's state may have changed since it got the focus.
      if (d->keyItem) {
        // Space presses the focused button, check box or static text.
        if ((e.message & charCodeMask) != ' ' || !Focusable(ItemOf(d, d->keyItem))) return false;
        hit = d->keyItem;
        return true;
      }
      DialogItemRecord* focus = ItemOf(d, d->focusItem);
      if (!IsEditText(focus)) return false;
      // The scroll bar is offered the key first, so EditKey sees Up and Down just for texts
      // without a bar.
      if (KeyOnBar(d, UInt8(e.message & charCodeMask))) return false;
      // The result is not used: an enabled edit text is reported as hit even when the key merely
      // moved the caret.
      EditKey(d, UInt8(e.message & charCodeMask), e.modifiers);
      if (!Enabled(focus)) return false;
      hit = d->focusItem;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace ui

using ui::Ui;

Boolean StdFilterProc(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit) {
  if (!dialog || !event || (event->what != keyDown && event->what != autoKey)) return false;
  UInt8 ch = UInt8(event->message & charCodeMask);
  // Item 0 matches no record, so other keys, and a dialog without a cancel item, fall out at the
  // null test below.
  DialogItemIndex n = 0;
  if (ch == kReturnCharCode || ch == kEnterCharCode) n = dialog->defaultItem;
  else if (ch == kEscapeCharCode || ((event->modifiers & cmdKey) && ch == '.')) n = dialog->cancelItem;
  DialogItemRecord* item = ui::ItemOf(dialog, n);
  if (!item || (item->kind & itemDisable)) return false;
  if (itemHit) *itemHit = n;
  return true;
}

void ModalDialog(ModalFilterUPP filterProc, DialogItemIndex* itemHit) {
  ui::UiState& s = Ui();
  DialogRef d = nullptr;
  for (WindowRef w : s.windows) {
    if (w->visible && w->dialog) {
      d = w->dialog;
      break;
    }
  }
  DialogItemIndex hit = 0;
  if (!d) {
    if (itemHit) *itemHit = 0;
    return;
  }
  ++s.modalDepth;
  ui::CurrentBackend().ModalStateChanged(d, true);
  if (s.modalObserver) s.modalObserver(d, s.modalObserverRefCon);
  for (;;) {
    // The exchange consumes the request, so one request ends one modal call. Without this exit the
    // loop would go on with null events after the input source ended.
    if (s.sourceExhausted || ui::gCancelRequested.exchange(false)) {
      hit = d->cancelItem ? d->cancelItem : d->defaultItem ? d->defaultItem : 1;
      break;
    }
    EventRecord e;
    // Three ticks are 3/60 s, so a cancel request is noticed within about 0.05 s even without
    // input.
    WaitNextEvent(everyEvent, &e, 3, nullptr);
    // A caller's filter replaces the standard one: Return and Escape choose items just if that
    // filter handles them or calls StdFilterProc itself.
    if (filterProc ? filterProc(d, &e, &hit) : StdFilterProc(d, &e, &hit)) break;
    if (ui::HandleDialogEvent(d, e, hit)) break;
  }
  // OK by the keyboard leaves the focused text too.
  if (hit != 0 && hit == d->defaultItem) ui::SettleLeftText(d, d->focusItem);
  --s.modalDepth;
  // A cancel item of 0 means there is none, so a forced exit that fell back to the default item
  // does not count as cancelled.
  s.lastModalCancelled = d->cancelItem != 0 && hit == d->cancelItem;
  if (ui::IsLiveWindow(d->window)) ui::CurrentBackend().ModalStateChanged(d, false);
  if (itemHit) *itemHit = hit;
}

// Describes the latest ModalDialog call that found a dialog; a call that found none leaves the
// value unchanged.
Boolean PlatformLastModalDialogCancelled(void) { return Ui().lastModalCancelled; }
