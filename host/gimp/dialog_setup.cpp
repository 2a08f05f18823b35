// The platform layer's dialog settings for a run inside GIMP.
#include "host/gimp/dialog_setup.h"

#include "platform/control.h"

#include <libgimp/gimp.h>

#include <cstdlib>

namespace gimpbridge {

namespace {

// The window of the image the user called the filter from: the one showing
// the progress, else the display GIMP names for the call. 0 when there is
// none (a batch run).
uintptr_t GimpWindow() {
  guint32 window = static_cast<guint32>(gimp_progress_get_window_handle());
  const gint32 display = gimp_default_display();
  if (window == 0 && display > 0 && gimp_display_is_valid(display))
    window = static_cast<guint32>(gimp_display_get_window_handle(display));
  return window;
}

}  // namespace

bool SetUpDialogs(bool interactive, std::string* why) {
  PlatformSetDialogParentWindow(GimpWindow());
  const char* script = std::getenv(kDialogScriptVariable);
  if (!interactive || !script || !*script) return true;
  PlatformSetDialogBackend(kPlatformDialogScripted);
  if (PlatformSetDialogScriptFile(script) != noErr) {
    *why = std::string("cannot read the dialog script ") + script;
    return false;
  }
  return true;
}

void NameDialogsAfterImage(gint32 image) {
  gchar* name = gimp_image_get_name(image);
  PlatformSetDialogDocumentName(name);
  g_free(name);
}

std::string DialogScriptError() {
  char text[512] = {};
  PlatformGetDialogScriptError(text, sizeof text);
  return text;
}

}  // namespace gimpbridge
