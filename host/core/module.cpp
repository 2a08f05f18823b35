// Loading a module and calling its entry point.
#include "host/core/module.h"

#include "host/core/module_resources.h"
#include "platform/memory.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace hostcore {

Module::~Module() { Unload(); }

bool Module::Load(const std::string& path, std::string* error) {
  Unload();
  // RTLD_LOCAL keeps the module's own symbols out of the process; the
  // platform layer it imports is the one the host already links.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    std::string text = why ? why : "cannot be loaded";
    // The loader puts the path in front; the caller names the module itself.
    if (text.compare(0, path.size() + 2, path + ": ") == 0) text.erase(0, path.size() + 2);
    *error = text;
    return false;
  }
  dlerror();
  void* symbol = dlsym(library, "main");
  if (!symbol) {
    *error = "has no entry point 'main'";
    dlclose(library);
    return false;
  }
  library_ = library;
  entry_ = reinterpret_cast<PluginEntryProc>(symbol);
  data_ = 0;
  parameters_ = nullptr;
  path_ = path;
  OpenModuleResources(path_);
  return true;
}

void Module::Unload() {
  if (!library_) return;
  if (data_ != 0) DisposeHandle(reinterpret_cast<Handle>(data_));
  data_ = 0;
  if (parameters_) DisposeHandle(parameters_);
  parameters_ = nullptr;
  CloseModuleResources(path_);
  dlclose(library_);
  library_ = nullptr;
  entry_ = nullptr;
  path_.clear();
}

SInt16 Module::Call(SInt16 selector, FilterRecord* record) {
  SInt16 result = 0;
  ModuleResourceScope resources(path_);
  entry_(selector, record, &data_, &result);
  return result;
}

std::string DefaultModulePath() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "plugins/dog.so";
  self[n] = '\0';
  std::string dir(self);
  const size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
  // The build folder keeps the module in plugins/ beside the program; an
  // installed tree (bin/, lib/) in lib/filterhost/.
  const std::string built = dir + "/plugins/dog.so";
  const std::string installed = dir + "/../lib/filterhost/dog.so";
  return access(built.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0 ? installed : built;
}

}  // namespace hostcore
