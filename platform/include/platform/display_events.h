// What a host hears of the display itself: one that is slow to answer when
// the first window is made, and one lost while windows are up. Host only.
#pragma once
#include "platform/types.h"

typedef void (*PlatformDisplayEvent)(void);

// slow is called once when the display has not answered after a second (the
// wait goes on to its limit); lost when the connection to the display is
// lost, from inside the window system, and must end the process (_exit):
// nothing of the window system can run after it. Either may be null.
PLATFORM_API void PlatformSetDisplayEvents(PlatformDisplayEvent slow, PlatformDisplayEvent lost);
