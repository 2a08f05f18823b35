// The platform layer's dialog settings for a run inside GIMP.
#include "host/gimp/dialog_setup.h"

#include "platform/control.h"

#include <cstdlib>

namespace gimpbridge {

// Hands the platform layer the parent window on each call, then switches dialogs to the scripted
// backend only when an interactive call has a script named.
bool SetUpDialogs(bool interactive, uintptr_t parentWindow, std::string* why) {
  PlatformSetDialogParentWindow(parentWindow);
  const char* script = std::getenv(kDialogScriptVariable);
  // An unset or empty variable is no error: the backend stays as it was.
  if (!interactive || !script || !*script) return true;
  PlatformSetDialogBackend(kPlatformDialogScripted);
  if (PlatformSetDialogScriptFile(script) != noErr) {
    *why = std::string("cannot read the dialog script ") + script;
    return false;
  }
  return true;
}

std::string DialogScriptError() {
  char text[512] = {};
  PlatformGetDialogScriptError(text, sizeof text);
  return text;
}

}  // namespace gimpbridge
