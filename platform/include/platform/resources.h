// The Resource Manager over this platform's resource files.
//
// A resource file is either a resource table as the resource compiler writes
// it, or a module (an ELF shared object) that carries such a table in its
// section ".dog_resources". Open files form a chain, the most recently opened
// first; GetResource searches from the current file down the chain,
// Get1Resource the current file alone. A loaded resource is one handle: every
// Get of it returns that handle (with any changes made to it in memory) until
// ReleaseResource or the file is closed.
#pragma once
#include "platform/files.h"
#include "platform/types.h"

enum { resFNotFound = -193, mapReadErr = -199 };
enum { kResFileNotOpened = -1 };

// Our own: opens a resource file by POSIX path, makes it current and returns
// its reference number, or kResFileNotOpened with ResError set.
PLATFORM_API SInt16 PlatformOpenResFile(const char* path);
// Releases every resource of the file; the file opened before it becomes
// current when the closed one was.
PLATFORM_API void CloseResFile(SInt16 refNum);
PLATFORM_API void UseResFile(SInt16 refNum);
PLATFORM_API SInt16 CurResFile(void);
PLATFORM_API OSErr ResError(void);

PLATFORM_API Handle GetResource(ResType type, SInt16 id);
PLATFORM_API Handle Get1Resource(ResType type, SInt16 id);
PLATFORM_API void ReleaseResource(Handle resource);
