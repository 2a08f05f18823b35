// What the platform layer's dialogs need from a GIMP run: the window to stay
// above, and, for tests, a dialog script in place of the user.
#pragma once
#include <cstdint>
#include <string>

namespace gimpbridge {

// The environment variable that names a dialog script; when it is set the
// dialog runs from the script without a window.
constexpr const char* kDialogScriptVariable = "FILTERHOST_GIMP_DIALOG_SCRIPT";

// Makes the module's dialogs transient for parentWindow (GIMP's image window,
// an X11 window ID; 0 for none) and, for an interactive call, applies the
// dialog script when one is named. False with *why when the script cannot be
// read.
bool SetUpDialogs(bool interactive, uintptr_t parentWindow, std::string* why);

// The script's first error, or an empty text.
std::string DialogScriptError();

}  // namespace gimpbridge
