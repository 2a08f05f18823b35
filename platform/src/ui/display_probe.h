// Whether the X server that $DISPLAY names answers at all, asked without Xlib.
#pragma once
#include <chrono>

namespace ui {

// Connects to the server of $DISPLAY and sends it a connection setup; true
// when it answers (accepted or refused) within the limit, or when the server
// cannot be reached or the name not read, which Xlib reports at once by
// itself. False only for a server that takes the connection and stays silent,
// which would hold Xlib's own open forever.
// When it has not answered after noticeAfter, notice (when given) is called
// once, and the wait goes on to the limit.
bool DisplayAnswersWithin(std::chrono::milliseconds limit, std::chrono::milliseconds noticeAfter,
                          void (*notice)());

}  // namespace ui
