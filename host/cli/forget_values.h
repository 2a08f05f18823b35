// filterhost --forget: the module's last-used values back to its defaults.
#pragma once
#include <string>

#include "host/core/module_description.h"

namespace filterhost {

// The preferences file: $XDG_CONFIG_HOME/NORVpref (default ~/.config/NORVpref).
std::string PreferencesPath();

// Writes the module's defaults over the last-used values of the
// preferences file (single-precision floats from offset 500, in the order
// of the module's floating-point keys), under the lock the plug-in takes,
// leaving every other byte as it was. A missing file needs nothing: the
// defaults are in force. False with why when the file cannot be changed.
bool ForgetLastUsedValues(const hostcore::ModuleDescription& description, std::string* said, std::string* why);

}  // namespace filterhost
