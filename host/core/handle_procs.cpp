// Handle procedures of the host.
#include "host/core/handle_procs.h"

#include "platform/memory.h"

#include <climits>

namespace hostcore {

namespace {

// Passes the plug-in's handle requests on to the Memory Manager through a procedure table,
// answering negative sizes and null handles itself.
Handle NewProc(SInt32 size) { return size < 0 ? nullptr : NewHandle(Size(size)); }

void DisposeProc(Handle h) {
  if (h) DisposeHandle(h);
}

SInt32 GetSizeProc(Handle h) {
  if (!h) return 0;
  const Size size = GetHandleSize(h);
  return size > INT32_MAX ? INT32_MAX : SInt32(size);
}

OSErr SetSizeProc(Handle h, SInt32 newSize) {
  if (!h) return nilHandleErr;
  if (newSize < 0) return paramErr;
  SetHandleSize(h, Size(newSize));
  // SetHandleSize returns nothing, so its outcome is read from MemError at once, before another
  // Memory Manager call replaces it.
  return MemError();
}

HandleProcs gHandleProcs = {1, 4, NewProc, DisposeProc, GetSizeProc, SetSizeProc};

}  // namespace

HandleProcs* HostHandleProcs() { return &gHandleProcs; }

}  // namespace hostcore
