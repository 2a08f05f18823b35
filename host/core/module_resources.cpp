// The module's resource file around its calls. The platform layer's Resource
// Manager arrives with the dialog layer; this file is the one place where the
// host opens and selects the module's resources.
#include "host/core/module_resources.h"

namespace hostcore {

void OpenModuleResources(const std::string&) {}

void CloseModuleResources(const std::string&) {}

ModuleResourceScope::ModuleResourceScope(const std::string&) {}

ModuleResourceScope::~ModuleResourceScope() { (void)previous_; }

}  // namespace hostcore
