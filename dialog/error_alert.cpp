// The toolkit's error alert: one message and an OK button.
#include <cstring>

#include "dialog/dialog_utils.h"
#include "platform/quickdraw.h"

// Copies the message so that each '@' can become a carriage return, then shows it in item 2. A
// null message counts as empty; if no dialog can be made, it returns without showing anything.
void FakePStringDialog(ConstStr255Param message) {
  InitCursor();
  Str255 text;
  UInt8 length = message ? message[0] : 0;
  text[0] = length;
  if (length) std::memcpy(text + 1, message + 1, length);
  for (int i = 1; i <= length; ++i)
    if (text[i] == '@') text[i] = '\r';
  DialogRef dialog = GetNewZuvDialog(kDialogTemplateAlert, nullptr, reinterpret_cast<WindowRef>(-1));
  if (!dialog) return;
  SetDItemText(dialog, 2, text);
  DialogItemIndex item = 0;
  ModalDialog(nullptr, &item);
  DisposeDialog(dialog);
}
