// Off-screen worlds: a port over a 32-bit pixel block of its own. The block
// comes from the Memory Manager (temporary memory when asked), so it can be
// refused like any allocation.
#include <new>

#include "platform/memory.h"
#include "src/ui/ui_model.h"

namespace {
// Pixel maps address rows with 14 bits on this platform's ancestors; keep
// that limit so rowBytes & 0x3FFF is the row size.
constexpr SInt32 kMaxRowBytes = 0x3FFF;
}

QDErr NewGWorld(GWorldPtr* world, SInt16 pixelDepth, const Rect* boundsRect, void* /*colorTable*/,
                GDHandle /*device*/, GWorldFlags flags) {
  if (!world || !boundsRect) return paramErr;
  *world = nullptr;
  if (pixelDepth != 0 && pixelDepth != 32) return cDepthErr;
  SInt64 width = boundsRect->right - boundsRect->left, height = boundsRect->bottom - boundsRect->top;
  if (width <= 0 || height <= 0) return paramErr;
  SInt64 rowBytes = width * 4;
  if (rowBytes > kMaxRowBytes) return paramErr;
  SInt64 bytes = rowBytes * height;  // at most 0x3FFF × 32767: fits easily

  auto* port = new (std::nothrow) OpaqueGrafPtr;
  if (!port) return memFullErr;
  Ptr base = nullptr;
  if (flags & useTempMem) {
    OSErr err = noErr;
    port->worldHandle = TempNewHandle(Size(bytes), &err);
    if (port->worldHandle) {
      HLock(port->worldHandle);
      base = *port->worldHandle;
    }
  } else {
    port->worldPtr = NewPtr(Size(bytes));
    base = port->worldPtr;
  }
  if (!base) {
    delete port;
    return memFullErr;
  }
  BlockZero(base, Size(bytes));
  ui::AttachPixels(port, base, SInt32(rowBytes), *boundsRect);
  ui::RegisterPort(port);
  *world = port;
  return noErr;
}

void DisposeGWorld(GWorldPtr world) {
  if (!world || world->window) return;
  ui::UnregisterPort(world);
  if (world->worldHandle) DisposeHandle(world->worldHandle);
  if (world->worldPtr) DisposePtr(world->worldPtr);
  delete world;
}

PixMapHandle GetGWorldPixMap(GWorldPtr world) { return GetPortPixMap(world); }
Boolean LockPixels(PixMapHandle pm) { return pm != nullptr; }
Ptr GetPixBaseAddr(PixMapHandle pm) { return pm && *pm ? (*pm)->baseAddr : nullptr; }
SInt32 GetPixRowBytes(PixMapHandle pm) { return pm && *pm ? (*pm)->rowBytes : 0; }
