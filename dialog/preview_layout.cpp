// The preview dialog's layout on the main screen. The template holds the
// smallest layout (a 320 x 320 area); every item edge at or beyond the area's
// right edge moves right as the area widens, every edge at or below its
// bottom edge moves down as it grows taller, so the pan bars keep to the
// area's sides, the settings' column to its right and the buttons to the
// corner. The window keeps the template's margin around its items.
#include "dialog/preview_layout.h"

#include <cstring>

#include "platform/dialogs.h"
#include "platform/memory.h"
#include "platform/quickdraw.h"
#include "platform/resources.h"

namespace {

const ResType kDialogTemplateType = FOUR_CHAR_CODE("DLOG");
const ResType kItemListType = FOUR_CHAR_CODE("DITL");
const DialogItemIndex kAreaItem = 3;
const SInt32 kSmallestArea = 320;
// The area's share of the screen, and what the rest of the screen keeps
// free around the dialog: the menu bar, a title bar and a little desktop.
const SInt32 kShareNumerator = 3, kShareDenominator = 5;
const SInt32 kFreeWidth = 48, kFreeHeight = 80;
const SInt32 kWindowMargin = 12;  // from the items to the window's edge

// An item's rectangle in the list: after the 4-byte placeholder of each
// item record; the record ends with its kind, a length byte and that many
// bytes of data, padded to an even count.
struct ItemWalk {
  char* data;
  Size size;
  Size at;
};

Rect* NextItemRect(ItemWalk* walk) {
  if (walk->at + 14 > walk->size) return nullptr;
  char* record = walk->data + walk->at;
  const UInt8 length = (UInt8)record[13];
  if (walk->at + 14 + length > walk->size) return nullptr;
  walk->at += 14 + length + (length & 1);
  return reinterpret_cast<Rect*>(record + 4);
}

SInt16 ItemCount(Handle items) {
  if (GetHandleSize(items) < 2) return 0;
  SInt16 countLessOne;
  std::memcpy(&countLessOne, *items, 2);
  return (SInt16)(countLessOne + 1);
}

// Copies the items' rectangles out; false when the list is damaged.
bool ReadRects(Handle items, Rect* rects, SInt16 count) {
  ItemWalk walk{*items, GetHandleSize(items), 2};
  for (SInt16 i = 0; i < count; i++) {
    Rect* r = NextItemRect(&walk);
    if (r == nullptr) return false;
    std::memcpy(&rects[i], r, sizeof(Rect));
  }
  return true;
}

void WriteRects(Handle items, const Rect* rects, SInt16 count) {
  ItemWalk walk{*items, GetHandleSize(items), 2};
  for (SInt16 i = 0; i < count; i++) std::memcpy(NextItemRect(&walk), &rects[i], sizeof(Rect));
}

SInt32 Clamp(SInt32 v, SInt32 low, SInt32 high) { return v < low ? low : (v > high ? high : v); }

// The area's side for a screen side: its share of the screen, as far as the
// rest of the dialog and the free space leave room, at least the smallest.
SInt32 AreaSide(SInt32 screen, SInt32 restOfDialog, SInt32 free) {
  const SInt32 share = screen * kShareNumerator / kShareDenominator;
  const SInt32 room = screen - restOfDialog - free;
  return Clamp(share < room ? share : room, kSmallestArea, 32000);
}

SInt16 Stretch(SInt16 edge, SInt16 from, SInt32 by) { return edge >= from ? (SInt16)(edge + by) : edge; }

}  // namespace

void FitPreviewTemplateToScreen(SInt16 templateID) {
  DialogTHndl dialogTemplate = reinterpret_cast<DialogTHndl>(GetResource(kDialogTemplateType, templateID));
  if (dialogTemplate == nullptr) return;
  Handle items = GetResource(kItemListType, (**dialogTemplate).itemsID);
  if (items == nullptr) return;
  const SInt16 count = ItemCount(items);
  if (count < kAreaItem || count > 256) return;
  Rect rects[256];
  if (!ReadRects(items, rects, count)) return;

  Rect extent = rects[0];
  for (SInt16 i = 1; i < count; i++) UnionRect(&extent, &rects[i], &extent);
  const Rect area = rects[kAreaItem - 1];
  const SInt32 areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
  const Rect screen = (**GetMainDevice()).gdRect;
  const SInt32 restWidth = extent.right + kWindowMargin - areaWidth;
  const SInt32 restHeight = extent.bottom + kWindowMargin - areaHeight;
  const SInt32 growWidth = AreaSide(screen.right - screen.left, restWidth, kFreeWidth) - areaWidth;
  const SInt32 growHeight = AreaSide(screen.bottom - screen.top, restHeight, kFreeHeight) - areaHeight;

  for (SInt16 i = 0; i < count; i++) {
    Rect* r = &rects[i];
    SetRect(r, Stretch(r->left, area.right, growWidth), Stretch(r->top, area.bottom, growHeight),
            Stretch(r->right, area.right, growWidth), Stretch(r->bottom, area.bottom, growHeight));
  }
  WriteRects(items, rects, count);
  SetRect(&(**dialogTemplate).boundsRect, 0, 0, (SInt16)(extent.right + kWindowMargin + growWidth),
          (SInt16)(extent.bottom + kWindowMargin + growHeight));
}
