// The module's resource file around its calls: the one place where the host
// opens and selects the module's resources.
#include "host/core/module_resources.h"

#include "platform/resources.h"

#include <map>

namespace hostcore {

namespace {

// Open resource files of loaded modules, by module path.
std::map<std::string, SInt16>& OpenFiles() {
  static std::map<std::string, SInt16> files;
  return files;
}

}  // namespace

void OpenModuleResources(const std::string& modulePath) {
  if (OpenFiles().count(modulePath)) return;
  const SInt16 previous = CurResFile();
  const SInt16 refNum = PlatformOpenResFile(modulePath.c_str());
  if (refNum == kResFileNotOpened) return;  // a module without resources
  OpenFiles()[modulePath] = refNum;
  UseResFile(previous);
}

void CloseModuleResources(const std::string& modulePath) {
  auto it = OpenFiles().find(modulePath);
  if (it == OpenFiles().end()) return;
  CloseResFile(it->second);
  OpenFiles().erase(it);
}

ModuleResourceScope::ModuleResourceScope(const std::string& modulePath) {
  auto it = OpenFiles().find(modulePath);
  if (it == OpenFiles().end()) return;
  previous_ = CurResFile();
  UseResFile(it->second);
}

ModuleResourceScope::~ModuleResourceScope() {
  if (previous_ != -1) UseResFile(previous_);
}

}  // namespace hostcore
