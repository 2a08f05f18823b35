// Our own: a notice to the person running the program, for what the plug-in
// keeps silent about but the user must hear of (settings that cannot be saved).
#pragma once
#include "platform/types.h"

// Writes "<program>: text" as one line on stderr, the first time this text is
// given in the process; later calls with the same text say nothing.
PLATFORM_API void PlatformNoticeOnce(const char* text);
