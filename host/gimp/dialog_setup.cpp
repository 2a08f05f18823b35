// The platform layer's dialog settings for a run inside GIMP.
#include "host/gimp/dialog_setup.h"

#include "platform/control.h"

#include <libgimp/gimp.h>

#include <cstdlib>

namespace gimpbridge {

bool SetUpDialogs(std::string* why) {
  // GIMP answers 0 when the call has no window (a batch run).
  PlatformSetDialogParentWindow(static_cast<uintptr_t>(static_cast<guint32>(gimp_progress_get_window_handle())));
  const char* script = std::getenv(kDialogScriptVariable);
  if (!script || !*script) return true;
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
