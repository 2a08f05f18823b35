// QuickDraw as the dialogs use it: rectangles, ports with colours and a pen,
// 32-bit off-screen worlds, CopyBits, the main screen and the cursor.
//
// Pixels are 32 bits, in memory order: an unused byte (0), red, green, blue.
// A window's port draws into the window's backing buffer, which the window
// system back end shows; an off-screen world's port draws into its own buffer.
#pragma once
#include "platform/types.h"

struct RGBColor {
  UInt16 red;
  UInt16 green;
  UInt16 blue;
};
struct Pattern {
  UInt8 pat[8];
};
struct PenState {
  Point pnLoc;
  Point pnSize;
  SInt16 pnMode;
  Pattern pnPat;
};

// Pixel memory as CopyBits sees it: the pixel at (bounds.left, bounds.top) is
// at baseAddr. rowBytes is plain (no flag bits) on this platform.
struct BitMap {
  Ptr baseAddr;
  SInt32 rowBytes;
  Rect bounds;
};
struct PixMap {
  Ptr baseAddr;
  SInt32 rowBytes;
  Rect bounds;
  SInt16 pixelSize;  // always 32 here
};
typedef PixMap* PixMapPtr;
typedef PixMapPtr* PixMapHandle;

struct GDevice {
  SInt16 gdType;
  PixMapHandle gdPMap;
  Rect gdRect;  // the device's bounds in global coordinates
};
typedef GDevice* GDPtr;
typedef GDPtr* GDHandle;

struct Cursor {
  UInt16 data[16];
  UInt16 mask[16];
  Point hotSpot;
};

typedef struct OpaqueGrafPtr* GrafPtr;
typedef GrafPtr CGrafPtr;
typedef CGrafPtr GWorldPtr;
typedef struct OpaqueRgnHandle* RgnHandle;
typedef SInt16 QDErr;
typedef UInt32 GWorldFlags;

// Transfer modes. CopyBits implements srcCopy; every other mode is refused.
enum { srcCopy = 0, srcOr = 1, srcXor = 2, srcBic = 3, patCopy = 8 };

// NewGWorld options. Accepted and recorded; the buffer is always in memory and
// never purged, so the pixels stay where GetPixBaseAddr says.
enum {
  pixPurge = 1 << 0,
  noNewDevice = 1 << 1,
  useTempMem = 1 << 2,
  keepLocal = 1 << 3,
  pixelsPurgeable = 1 << 6,
  pixelsLocked = 1 << 7,
};

enum { cNoMemErr = -152, cDepthErr = -157, qdNoColorErr = -150 };

// ---- Rectangles and points ---------------------------------------------------
PLATFORM_API void SetRect(Rect* r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom);
PLATFORM_API void OffsetRect(Rect* r, SInt16 dh, SInt16 dv);
PLATFORM_API void InsetRect(Rect* r, SInt16 dh, SInt16 dv);
PLATFORM_API Boolean SectRect(const Rect* a, const Rect* b, Rect* result);
PLATFORM_API void UnionRect(const Rect* a, const Rect* b, Rect* result);
PLATFORM_API Boolean PtInRect(Point pt, const Rect* r);
PLATFORM_API Boolean EmptyRect(const Rect* r);

// ---- Ports -------------------------------------------------------------------
PLATFORM_API void GetPort(GrafPtr* port);
PLATFORM_API void SetPort(GrafPtr port);
PLATFORM_API void GetGWorld(CGrafPtr* port, GDHandle* device);
PLATFORM_API void SetGWorld(CGrafPtr port, GDHandle device);
PLATFORM_API const BitMap* GetPortBitMapForCopyBits(CGrafPtr port);
PLATFORM_API PixMapHandle GetPortPixMap(CGrafPtr port);
// Local coordinates of the current port to global ones and back.
PLATFORM_API void LocalToGlobal(Point* pt);
PLATFORM_API void GlobalToLocal(Point* pt);

// ---- Colours and pen (of the current port) ----------------------------------
PLATFORM_API void RGBForeColor(const RGBColor* color);
PLATFORM_API void RGBBackColor(const RGBColor* color);
PLATFORM_API void GetForeColor(RGBColor* color);
PLATFORM_API void GetPenState(PenState* state);
PLATFORM_API void SetPenState(const PenState* state);

// ---- Drawing in the current port, clipped to it ------------------------------
PLATFORM_API void EraseRect(const Rect* r);  // background colour
PLATFORM_API void PaintRect(const Rect* r);  // foreground colour
PLATFORM_API void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect, const Rect* dstRect,
                           SInt16 mode, RgnHandle maskRgn);
PLATFORM_API QDErr QDError(void);

// ---- Off-screen worlds --------------------------------------------------------
// A 32-bit world of boundsRect's size; its port's local coordinates are those
// of boundsRect. pixelDepth must be 32 (or 0, meaning 32).
PLATFORM_API QDErr NewGWorld(GWorldPtr* world, SInt16 pixelDepth, const Rect* boundsRect, void* colorTable,
                             GDHandle device, GWorldFlags flags);
PLATFORM_API void DisposeGWorld(GWorldPtr world);
PLATFORM_API PixMapHandle GetGWorldPixMap(GWorldPtr world);
PLATFORM_API Boolean LockPixels(PixMapHandle pm);
PLATFORM_API Ptr GetPixBaseAddr(PixMapHandle pm);
PLATFORM_API SInt32 GetPixRowBytes(PixMapHandle pm);

// ---- Screen, desktop and cursor ------------------------------------------------
PLATFORM_API GDHandle GetMainDevice(void);
// The desktop: every screen (here the main one).
PLATFORM_API RgnHandle GetGrayRgn(void);
PLATFORM_API Rect* GetRegionBounds(RgnHandle region, Rect* bounds);

PLATFORM_API void SetCursor(const Cursor* cursor);
PLATFORM_API void InitCursor(void);  // shows the arrow
