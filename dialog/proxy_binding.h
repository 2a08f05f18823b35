// Proxy bindings: a named image shown in a dialog's user item through a
// 32-bit off-screen buffer of the item's size. Redrawing converts the image
// into the buffer; the item's draw procedure copies the buffer to the window,
// enlarging its centre by the owner's zoom factor.
#pragma once
#include "platform/dialogs.h"
#include "platform/quickdraw.h"
#include "platform/types.h"

struct NamedImage;

struct DITLBinding {
  SInt32 bound;          // 1 once bound; in record 0, the highest item covered
  GWorldPtr offscreen;   // the item's pixel buffer
  Ptr pixelBase;         // first buffer row; the pixels stay locked
  SInt32 rowBytes;
  NamedImage* image;
  Point* scrollOffset;   // never set by this module's dialogs
  SInt32* zoom;          // read at every draw; null counts as 1
  Rect itemRect;         // dialog coordinates
  SInt32 height;
  SInt32 width;
  DialogRef dialog;
  UserItemUPP drawProc;  // _ProxyDraw, installed for the item
};

// Records indexed by item number, null while nothing is bound. One dialog
// with bindings can be up at a time.
extern DITLBinding* gProxyDataArray;

// Binds image to the user item. The image (at most the item's size, in one of
// the six pixel formats) and *zoom must outlive the binding. The item shows
// mid grey until the first redraw. An alert reports a buffer that cannot be
// made; the item then stays unbound.
void BindFrefToDITLitem(DialogRef dialog, SInt16 item, NamedImage* image, SInt32* zoom, Point* scrollOffset);

// Converts the bound image into the item's buffer, centred with black borders
// when it is smaller than the item, and invalidates the item.
void RedrawProxy(DialogRef dialog, SInt16 item);

// The items' draw procedure, called by the Dialog Manager.
void _ProxyDraw(DialogRef dialog, DialogItemIndex item);

// Releases every buffer and the table. Dispose of the dialog right after.
void DisposeAllDITLBindings(void);
