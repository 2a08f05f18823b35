// Proxy bindings between named images and dialog user items.
#include "dialog/proxy_binding.h"

#include <math.h>
#include <string.h>

#include "dialog/dialog_utils.h"
#include "imagestore/named_image.h"
#include "platform/memory.h"

// Shows named images in dialog user items through one off-screen buffer per item, kept in a global
// table indexed by item number alone. Binding makes the buffer and installs the draw procedure;
// redrawing converts the image's current pixels into the buffer and invalidates the item; the draw
// procedure then copies the buffer to the dialog at the current zoom, without touching the image.
// Changed image pixels therefore need RedrawProxy, and an item must be bound before that call. The
// table lives until DisposeAllDITLBindings.
DITLBinding* gProxyDataArray = nullptr;

enum { kRowBytesMask = 0x3FFF };

static const RGBColor kMidGrey = {0x8000, 0x8000, 0x8000};
static const RGBColor kBlack = {0, 0, 0};
static const RGBColor kWhite = {0xFFFF, 0xFFFF, 0xFFFF};

// The error alert with a message given as a C literal.
static void Alert(const char* message) {
  Str255 text;
  const size_t length = strlen(message);
  text[0] = (unsigned char)(length > 255 ? 255 : length);
  memcpy(text + 1, message, text[0]);
  FakePStringDialog(text);
}

// Slot 0 is a header: its bound holds the highest item number covered, while in the other slots
// bound is a 0 or 1 flag.
static SInt32 TableSize(void) { return gProxyDataArray ? gProxyDataArray[0].bound : 0; }

// The table grown to cover item; false when it cannot be had.
static Boolean CoverItem(SInt16 item) {
  const SInt32 covered = TableSize();
  if (gProxyDataArray != nullptr && covered >= item) return true;
  // One slot more than item, for the header: item 3 needs four. Cleared memory makes the new slots
  // read as unbound.
  DITLBinding* table = (DITLBinding*)NewPtrClear((Size)(item + 1) * (Size)sizeof(DITLBinding));
  if (table == nullptr) return false;
  if (gProxyDataArray != nullptr) {
    // Growing moves the table, so a DITLBinding pointer taken earlier is stale afterwards. The
    // copied header still has the old limit until it is overwritten below.
    BlockMoveData(gProxyDataArray, table, (Size)(covered + 1) * (Size)sizeof(DITLBinding));
    DisposePtr((Ptr)gProxyDataArray);
  }
  gProxyDataArray = table;
  gProxyDataArray[0].bound = item;
  return true;
}

// Null also for a covered slot without a buffer, such as one skipped over in growth or one whose
// buffer could not be made.
static DITLBinding* BindingOf(SInt16 item) {
  if (gProxyDataArray == nullptr || item < 1 || item > TableSize()) return nullptr;
  DITLBinding* b = &gProxyDataArray[item];
  return b->offscreen != nullptr ? b : nullptr;
}

// Mid grey, then black on white so that later copies are not colourised.
static void PrepareBuffer(GWorldPtr world, const Rect* local) {
  CGrafPtr savedPort;
  GDHandle savedDevice;
  GetGWorld(&savedPort, &savedDevice);
  SetGWorld(world, nullptr);
  RGBBackColor(&kMidGrey);
  EraseRect(local);
  RGBForeColor(&kBlack);
  RGBBackColor(&kWhite);
  SetGWorld(savedPort, savedDevice);
}

// Works on an empty slot too. The image and the zoom variable are the owner's and are not touched,
// so the image may already be gone.
static void ReleaseBinding(DITLBinding* b) {
  if (b->offscreen != nullptr) DisposeGWorld(b->offscreen);
  if (b->drawProc != nullptr) DisposeUserItemUPP(b->drawProc);
  memset(b, 0, sizeof *b);
}

void BindFrefToDITLitem(DialogRef dialog, SInt16 item, NamedImage* image, SInt32* zoom, Point* scrollOffset) {
  if (item < 1 || !CoverItem(item)) return;
  DITLBinding* b = &gProxyDataArray[item];
  ReleaseBinding(b);  // a second binding of the item replaces the first

  Rect itemRect, local;
  GetDRect(dialog, item, &itemRect);
  local = itemRect;
  // Moved to the origin, so that right and bottom are the width and height stored below.
  OffsetRect(&local, (SInt16)-local.left, (SInt16)-local.top);

  GWorldPtr world = nullptr;
  if (NewGWorld(&world, 32, &local, nullptr, nullptr, useTempMem | keepLocal | pixelsLocked) != noErr ||
      world == nullptr) {
    Alert("QD Error from allocating a NewGWorld");
    return;
  }
  PixMapHandle pixels = GetGWorldPixMap(world);
  // The pixels stay locked as long as the binding lives, because their base address is kept and
  // written through at each redraw.
  LockPixels(pixels);
  PrepareBuffer(world, &local);

  b->bound = 1;
  b->offscreen = world;
  b->pixelBase = GetPixBaseAddr(pixels);
  b->rowBytes = GetPixRowBytes(pixels) & kRowBytesMask;
  b->image = image;
  b->scrollOffset = scrollOffset;
  // The pointer is kept, not the factor: the owner changes the zoom without rebinding, and the
  // variable must outlive the binding.
  b->zoom = zoom;
  b->itemRect = itemRect;
  b->height = local.bottom;
  b->width = local.right;
  b->dialog = dialog;
  b->drawProc = NewUserItemUPP(_ProxyDraw);

  DialogItemType kind;
  Handle h;
  Rect box;
  // Read first so that the item keeps its type and box and only its handle is replaced by the draw
  // procedure.
  GetDialogItem(dialog, item, &kind, &h, &box);
  SetDialogItem(dialog, item, kind, (Handle)b->drawProc, &box);
}

// 16-bit samples (0..32768) to 8 bits: 32768 gives 255.
static UInt8 From16(UInt16 v) {
  // 16384 gives 127.5 and so 127; 32768 gives just over 255. Larger inputs would pass 255, hence
  // the cap.
  double x = trunc((double)(float)v * 0.007782101167315175);
  return (UInt8)(x > 255.0 ? 255.0 : x);
}

static UInt8 FromFloat(float v) {
  // The second test catches not-a-number, which fails every ordered comparison and would otherwise
  // reach the integer cast.
  if (v <= 0.0f || v != v) return 0;
  if (v >= 255.0f) return 255;
  return (UInt8)truncf(v);
}

// One image row of width pixels to buffer pixels (0, R, G, B).
static void ConvertRow(const UInt8* in, SInt32 bytesPerPixel, SInt32 width, UInt8* out) {
  for (SInt32 x = 0; x < width; x++, out += 4) {
    const UInt8* p = in + (SInt64)x * bytesPerPixel;
    UInt8 rgb[3] = {0, 0, 0};
    UInt16 s16[3];
    float sf[3];
    switch (bytesPerPixel) {
      case 1: rgb[0] = rgb[1] = rgb[2] = p[0]; break;
      case 2: memcpy(s16, p, 2); rgb[0] = rgb[1] = rgb[2] = From16(s16[0]); break;
      case 3: memcpy(rgb, p, 3); break;
      case 4: memcpy(sf, p, 4); rgb[0] = rgb[1] = rgb[2] = FromFloat(sf[0]); break;
      case 6: memcpy(s16, p, 6); for (int c = 0; c < 3; c++) rgb[c] = From16(s16[c]); break;
      case 12: memcpy(sf, p, 12); for (int c = 0; c < 3; c++) rgb[c] = FromFloat(sf[c]); break;
      default: break;  // outside the six formats: black
    }
    out[0] = 0;
    out[1] = rgb[0];
    out[2] = rgb[1];
    out[3] = rgb[2];
  }
}

void RedrawProxy(DialogRef dialog, SInt16 item) {
  DITLBinding* b = BindingOf(item);
  if (b == nullptr) {
    Alert("BindFrefToDITLitem() was never called for this item");
    return;
  }
  NamedImageInfo info;
  GetImageData(b->image, &info);
  const SInt64 imageRowBytes = (SInt64)info.width * info.bytesPerPixel;
  // Without a row, for an empty image or no memory, the buffer keeps its earlier content and the
  // item is still invalidated.
  Ptr row = imageRowBytes > 0 ? NewPtr((Size)imageRowBytes) : nullptr;
  if (row != nullptr) {
    // An image larger than the item is clipped to it.
    const SInt32 shownWidth = info.width < b->width ? info.width : b->width;
    const SInt32 shownHeight = info.height < b->height ? info.height : b->height;
    // A smaller image is centred: 150 columns in an item 200 wide start at 25.
    const SInt32 top = info.height < b->height ? (b->height - info.height) / 2 : 0;
    const SInt32 left = info.width < b->width ? (b->width - info.width) / 2 : 0;
    // Clears the border and what a previous image left there; at equal sizes each pixel is
    // overwritten anyway.
    if (info.width != b->width || info.height != b->height)
      BlockZero(b->pixelBase, (Size)b->rowBytes * b->height);
    for (SInt32 y = 0; y < shownHeight; y++) {
      // Reads the full image row, which is what row was sized for, though only shownWidth pixels
      // of it are converted.
      GetLine(b->image, 0, y, (SInt32)imageRowBytes, row);
      UInt8* out = (UInt8*)b->pixelBase + (SInt64)(top + y) * b->rowBytes + (SInt64)left * 4;
      ConvertRow((const UInt8*)row, info.bytesPerPixel, shownWidth, out);
    }
    DisposePtr(row);
  }
  InvalItem(dialog, item);
}

void _ProxyDraw(DialogRef dialog, DialogItemIndex item) {
  DITLBinding* b = BindingOf(item);
  if (b == nullptr) return;
  const SInt32 zoom = b->zoom != nullptr ? *b->zoom : 1;

  GrafPtr savedPort;
  GetPort(&savedPort);
  SetPort(GetDialogPort(dialog));
  PenState pen;
  GetPenState(&pen);
  RGBForeColor(&kBlack);
  RGBBackColor(&kWhite);

  Rect source;
  SetRect(&source, 0, 0, (SInt16)b->width, (SInt16)b->height);
  if (zoom > 1) {
    // Zoom takes a smaller source about the centre, which CopyBits stretches over the item. For
    // width 200 at zoom 3, halfWidth is 66 / 2 = 33 and the source runs from 67 to 133.
    const SInt32 cx = (source.left + source.right) / 2, halfWidth = ((source.right - source.left) / zoom) / 2;
    const SInt32 cy = (source.top + source.bottom) / 2, halfHeight = ((source.bottom - source.top) / zoom) / 2;
    SetRect(&source, (SInt16)(cx - halfWidth), (SInt16)(cy - halfHeight), (SInt16)(cx + halfWidth),
            (SInt16)(cy + halfHeight));
  }
  CopyBits(GetPortBitMapForCopyBits(b->offscreen), GetPortBitMapForCopyBits(GetDialogPort(dialog)), &source,
           &b->itemRect, srcCopy, nullptr);

  SetPenState(&pen);
  SetPort(savedPort);
}

void DisposeAllDITLBindings(void) {
  if (gProxyDataArray == nullptr) return;
  const SInt32 covered = TableSize();
  // Starts at 1 because the header's bound is a limit, which for a table covering just item 1
  // would pass for the flag.
  for (SInt32 k = 1; k <= covered; k++)
    if (gProxyDataArray[k].bound == 1) ReleaseBinding(&gProxyDataArray[k]);
  DisposePtr((Ptr)gProxyDataArray);
  // Null lets a later binding start a new table.
  gProxyDataArray = nullptr;
}
