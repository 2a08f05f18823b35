// What a module tells hosts about itself without running: its name, menu
// category, the image modes it supports and, for each script key, a readable
// name, the value's kind, its range, default and unit text.
#pragma once
#include "host/core/descriptor.h"

#include <string>
#include <vector>

namespace hostcore {

struct ParameterInfo {
  DescriptorKeyID key = 0;
  std::string name;   // readable name, e.g. "First width"
  std::string label;  // a longer description, when the module gives one
  ValueKind kind = ValueKind::Float;
  double minimum = 0;
  double maximum = 0;
  double defaultValue = 0;
  std::string unit;
};

struct ModuleDescription {
  std::string name;
  std::string category;
  std::vector<SInt16> modes;  // image modes the module filters
  std::vector<ParameterInfo> parameters;
  int minimumWidth = 0;  // narrower filter rectangles it declines (-128) unchanged; 0: none
};

// The description that the module at path carries; false with a reason when
// it carries none.
bool LoadModuleDescription(const std::string& modulePath, ModuleDescription* description, std::string* why);

// The parameter of a four-character key or a readable name (names compare
// without regard to case); null when there is none.
const ParameterInfo* FindParameter(const ModuleDescription& description, const std::string& keyOrName);

// "DOGa  First width: float 0 to 4 px^2, default 1", one line per parameter.
std::string DescribeParameter(const ParameterInfo& parameter);
std::string ModeText(SInt16 imageMode);

}  // namespace hostcore
