// Module descriptions read from the module file itself: its resource 'mdsc' 1,
// through the platform's Resource Manager, without running the module.
#include "host/core/module_description.h"

#include "platform/mac_roman.h"
#include "host/core/status_text.h"
#include "platform/module_description.h"
#include "platform/resources.h"

#include <memory>

namespace hostcore {

namespace {

// The first byte counts the characters and the text follows it: the bytes 3, 'D', 'o', 'G' give
// "DoG". The length must come from that byte, not from a search for a closing zero.
std::string TextOf(const unsigned char* counted) {
  return platform_text::MacRomanToUtf8(std::string(reinterpret_cast<const char*>(counted + 1), counted[0]));
}

// Leaves *kind as it was when the type is none of the five.
bool KindOf(OSType type, ValueKind* kind) {
  if (type == FOUR_CHAR_CODE("doub")) *kind = ValueKind::Float;
  else if (type == FOUR_CHAR_CODE("long")) *kind = ValueKind::Integer;
  else if (type == FOUR_CHAR_CODE("bool")) *kind = ValueKind::Boolean;
  else if (type == FOUR_CHAR_CODE("TEXT")) *kind = ValueKind::Text;
  else if (type == FOUR_CHAR_CODE("enum")) *kind = ValueKind::Enumerated;
  else return false;
  return true;
}

// What is missing or damaged, by the Resource Manager's status.
std::string MissingDescription(OSErr err) {
  // Shared ending of the first two messages, which differ in whether the file has no resources at
  // all or only lacks this one.
  const std::string what = "no description of its keys and modes (resource 'mdsc' 1)";
  switch (err) {
    case resFNotFound: return "the module carries no resources (its file has no section .dog_resources), so " + what;
    case resNotFound: return "the module's resources hold " + what;
    case mapReadErr: return "the module's resources or their description (resource 'mdsc' 1) are damaged";
    default: return "the module's description (resource 'mdsc' 1) cannot be read: " + DescribeStatus(err);
  }
}

}  // namespace

bool LoadModuleDescription(const std::string& modulePath, ModuleDescription* description, std::string* why) {
  // The platform's record is large (counted strings for every key).
  auto read = std::make_unique<PlatformModuleDescription>();
  const OSErr err = PlatformReadModuleDescription(modulePath.c_str(), read.get());
  if (err != noErr) {
    *why = MissingDescription(err);
    return false;
  }
  // Everything is gathered in a local description and moved out at the end, so a failure at a
  // later key leaves the caller's *description untouched.
  ModuleDescription d;
  d.name = TextOf(read->name);
  d.category = TextOf(read->category);
  d.modes.assign(read->modes, read->modes + read->modeCount);
  d.minimumWidth = read->minimumWidth;
  // Keys keep the order of the record, which is also the order in which FindParameter searches
  // them.
  for (SInt16 i = 0; i < read->keyCount; ++i) {
    const PlatformModuleKey& k = read->keys[i];
    ParameterInfo p;
    p.key = k.key;
    p.name = TextOf(k.name);
    // One key of unknown type refuses the whole description instead of dropping that key, so a
    // caller never gets a partial list of parameters.
    if (!KindOf(k.type, &p.kind)) {
      *why = "the module's description gives key '" + KeyText(k.key) + "' an unknown type '" + KeyText(k.type) + "'";
      return false;
    }
    p.minimum = k.minValue;
    p.maximum = k.maxValue;
    p.defaultValue = k.defaultValue;
    p.unit = TextOf(k.units);
    d.parameters.push_back(std::move(p));
  }
  *description = std::move(d);
  return true;
}

}  // namespace hostcore
