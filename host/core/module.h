// A loaded plug-in module: the shared library, its entry point `main` and the
// storage word that the host keeps for the plug-in from call to call.
#pragma once
#include "interface/host_interface.h"

#include <string>

namespace hostcore {

class Module {
 public:
  Module() = default;
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Loads the module at path and finds its entry point. On failure returns
  // false and sets *error to a one-line reason (the loader's own words).
  bool Load(const std::string& path, std::string* error);
  // Releases the plug-in's storage word (a handle of the platform layer that
  // the plug-in made and never frees) and its parameters handle, and unloads
  // the library.
  void Unload();

  bool loaded() const { return entry_ != nullptr; }
  const std::string& path() const { return path_; }
  intptr_t data() const { return data_; }
  // The plug-in's parameters handle, kept between runs as a host keeps it
  // with the filter's last invocation.
  Handle* parameters() { return &parameters_; }

  // Calls the entry point with one selector. The module's resources are made
  // current for the duration of the call. Returns the plug-in's result.
  SInt16 Call(SInt16 selector, FilterRecord* record);

 private:
  void* library_ = nullptr;
  PluginEntryProc entry_ = nullptr;
  intptr_t data_ = 0;
  Handle parameters_ = nullptr;
  std::string path_;
};

// The module that filterhost runs without --plugin: plugins/dog.so beside the
// running executable (the build folder), else ../lib/filterhost/dog.so from
// its folder (an installed tree).
std::string DefaultModulePath();

}  // namespace hostcore
