// The module's resource file. A plug-in finds its dialogs, texts and version
// through the current resource file, so the host opens the module's file when
// it loads the module and makes it current around every call of `main`.
#pragma once
#include "platform/types.h"

#include <string>

namespace hostcore {

// Opens the resource file of the module at path and remembers its reference
// number. Without a Resource Manager in the platform layer there is nothing
// to open and the calls below do nothing.
void OpenModuleResources(const std::string& modulePath);
void CloseModuleResources(const std::string& modulePath);

// Makes the module's resource file current for its lifetime and restores the
// previous current file afterwards.
class ModuleResourceScope {
 public:
  explicit ModuleResourceScope(const std::string& modulePath);
  ~ModuleResourceScope();
  ModuleResourceScope(const ModuleResourceScope&) = delete;
  ModuleResourceScope& operator=(const ModuleResourceScope&) = delete;

 private:
  SInt16 previous_ = -1;
};

}  // namespace hostcore
