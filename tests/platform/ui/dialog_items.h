// The text of a dialog item as a string, for tests that read what a dialog
// shows.
#pragma once
#include <string>

#include "platform/dialogs.h"

inline std::string ItemTextOf(DialogRef dialog, DialogItemIndex n) {
  DialogItemType kind;
  Handle h;
  Rect r;
  GetDialogItem(dialog, n, &kind, &h, &r);
  Str255 text;
  GetDialogItemText(h, text);
  return std::string(reinterpret_cast<char*>(text + 1), text[0]);
}
