// The procedure parameters of a hosted module and the descriptor that a
// non-interactive call plays back. Nothing here calls GIMP.
#pragma once
#include "host/core/descriptor.h"
#include "host/core/module_description.h"
#include "host/gimp/module_catalogue.h"

#include <string>
#include <vector>

namespace gimpbridge {

// Every procedure begins with run-mode, image and drawable; the module's
// script keys follow in the description's order.
constexpr int kLeadingArguments = 3;

enum class ArgumentType { Int32, Float, String };

// What GIMP's procedure database says of one parameter.
struct ArgumentInfo {
  ArgumentType type = ArgumentType::Float;
  std::string name;         // e.g. "first-width"
  std::string description;  // e.g. "First width: float 0 to 4 px^2, default 1"
};

ArgumentInfo ArgumentInfoFor(const hostcore::ParameterInfo& parameter);

// The help text of an entry's procedure: what it does, each argument, the
// module file.
std::string ProcedureHelp(const CatalogueEntry& entry);

// One argument of a call as GIMP delivers it: INT32 and FLOAT in number,
// STRING (UTF-8) in text.
struct ArgumentValue {
  double number = 0;
  std::string text;
};

// The descriptor of a non-interactive call: one value per parameter, each of
// its parameter's kind. An argument out of its parameter's range, not whole
// for an integer, not 0 or 1 for a Boolean, or a text that Mac OS Roman
// cannot hold makes the call false with a one-line *why that names the
// parameter and its range; a module would quietly put its last-used value in
// place of a value out of range.
bool DescriptorFromArguments(const hostcore::ModuleDescription& description,
                             const std::vector<ArgumentValue>& arguments, hostcore::Descriptor* descriptor,
                             std::string* why);

// The arguments that give back a recorded descriptor: each parameter's value
// in it, or its value in fallback when the descriptor lacks the key or holds
// it as another kind. fallback has one value per parameter.
std::vector<ArgumentValue> ArgumentsFromDescriptor(const hostcore::ModuleDescription& description,
                                                   const hostcore::Descriptor& descriptor,
                                                   const std::vector<ArgumentValue>& fallback);

// The descriptor of the module's own defaults, for a run with last values
// before any run recorded some. Text parameters are left out.
hostcore::Descriptor DefaultDescriptor(const hostcore::ModuleDescription& description);

}  // namespace gimpbridge
