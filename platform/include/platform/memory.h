// Memory Manager: pointer blocks, relocatable handles and temporary memory on
// the C heap. Every allocation goes through the fault switch (control.h) so
// that memory-full paths can be tested.
#pragma once
#include "platform/types.h"

PLATFORM_API Ptr NewPtr(Size byteCount);
PLATFORM_API Ptr NewPtrClear(Size byteCount);
PLATFORM_API void DisposePtr(Ptr p);
PLATFORM_API Size GetPtrSize(Ptr p);

PLATFORM_API Handle NewHandle(Size byteCount);
PLATFORM_API Handle NewHandleClear(Size byteCount);
// Temporary memory outside the application heap; may be refused (null) with
// memFullErr in *resultCode, also under a cap set by PlatformSetTempMemoryLimit.
PLATFORM_API Handle TempNewHandle(Size byteCount, OSErr* resultCode);
PLATFORM_API void DisposeHandle(Handle h);
PLATFORM_API Size GetHandleSize(Handle h);
// Resizing a locked handle that would have to move fails with memWZErr.
PLATFORM_API void SetHandleSize(Handle h, Size newSize);
PLATFORM_API void HLock(Handle h);
PLATFORM_API void HUnlock(Handle h);
PLATFORM_API void HNoPurge(Handle h);
PLATFORM_API void HPurge(Handle h);
PLATFORM_API SInt8 HGetState(Handle h);
PLATFORM_API void HSetState(Handle h, SInt8 flags);
PLATFORM_API OSErr MemError(void);

PLATFORM_API void BlockMoveData(const void* src, void* dst, Size byteCount);
PLATFORM_API void BlockZero(void* dst, Size byteCount);
