// The values filterhost plays back: --param KEY=VALUE and --play FILE, checked
// against the module's description so that nothing is quietly dropped by the
// plug-in (which keeps its last-used value for a value it refuses).
#pragma once
#include "host/core/descriptor.h"
#include "host/core/module_description.h"

#include <string>
#include <vector>

namespace filterhost {

// Turns "KEY=VALUE" into a descriptor value. KEY is a four-character key or
// a readable name of the description, and the value must parse as the
// key's kind and lie in its range. Without a description nothing can be
// checked, and every value is refused. False with a one-line reason.
bool ParseParam(const std::string& keyValue, const hostcore::ModuleDescription* description,
                hostcore::DescriptorValue* value, std::string* why);

// Checks a played-back value against the description: a known key, a kind
// that fits (a whole number serves a float), within range. Converts an
// integer given for a float key to a float. With notice, a value outside the
// range is taken (a recorded run may hold one that the plug-in's dialog let
// through, which the plug-in clamps when it plays it back) and notice says so.
bool CheckValue(const hostcore::ModuleDescription& description, hostcore::DescriptorValue* value, std::string* why,
                std::string* notice = nullptr);

// "valid keys: DOGa  First width: float 0 to 4 px^2, default 1; ..." over
// several lines, for error messages.
std::string ValidKeysText(const hostcore::ModuleDescription& description);

// The descriptor to play: the --play file's values (when given), then every
// --param in order. False with a reason naming the file or the value. The
// file's values outside their ranges are played back, each with a line in
// notices; a --param outside its range is refused (a typing mistake).
bool BuildPlayback(const std::string& playFile, const std::vector<std::string>& params,
                   const hostcore::ModuleDescription* description, hostcore::Descriptor* playback, std::string* why,
                   std::vector<std::string>* notices);

}  // namespace filterhost
