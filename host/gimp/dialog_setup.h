// What the platform layer's dialogs need from GIMP: the window to stay above,
// the image's name for their titles, and, for tests, a dialog script in
// place of the user.
#pragma once
#include <glib.h>

#include <string>

namespace gimpbridge {

// The environment variable that names a dialog script; when it is set the
// dialog runs from the script without a window.
constexpr const char* kDialogScriptVariable = "FILTERHOST_GIMP_DIALOG_SCRIPT";

// Makes the module's dialogs transient for the window that shows this call's
// progress (GIMP's image window) and, for an interactive call, applies the
// dialog script when one is named. False with *why when the script cannot be
// read.
bool SetUpDialogs(bool interactive, std::string* why);

// Names the image in the titles of the module's dialogs ("Difference of
// Gaussians - photo.xcf").
void NameDialogsAfterImage(gint32 image);

// The script's first error, or an empty text.
std::string DialogScriptError();

}  // namespace gimpbridge
