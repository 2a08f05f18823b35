// A module's version as its resource file states it ('vers' 2).
#pragma once
#include <string>

namespace hostcore {

// The short version text ("1.0") of the module at path; empty when the
// module carries no version.
std::string ModuleVersionText(const std::string& modulePath);

}  // namespace hostcore
