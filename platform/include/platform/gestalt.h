// Gestalt: what the system says about itself.
#pragma once
#include "platform/types.h"

#define gestaltSystemVersion FOUR_CHAR_CODE("sysv")
enum { gestaltUndefSelectorErr = -5551 };

// 'sysv' answers the system version as 0xMMmb (above 0x0700 here; a test may
// choose another answer or a failure through PlatformSetSystemVersion).
PLATFORM_API OSErr Gestalt(OSType selector, SInt32* response);
