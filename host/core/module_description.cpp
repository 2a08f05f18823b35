// Module descriptions and the lookups filterhost makes in them.
#include "host/core/module_description.h"

#include "interface/host_interface.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace hostcore {

namespace {

// Names compare by their letters and digits alone, without case, so that
// "First width", "first-width" and "firstwidth" are one name.
std::string NameForm(const std::string& name) {
  // The cast keeps bytes above 127 from reaching isalnum and tolower as negative values, for which
  // both are undefined.
  std::string form;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c))) form.push_back(char(std::tolower(static_cast<unsigned char>(c))));
  return form;
}

std::string Number(double v) {
  // Fifteen significant digits drop trailing zeros and the binary tail of a double: 1.0 prints as
  // "1" and 0.1 as "0.1".
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

}  // namespace

// The result points into description.parameters, so it holds only while that vector lives
// unchanged.
const ParameterInfo* FindParameter(const ModuleDescription& description, const std::string& keyOrName) {
  UInt32 key = 0;
  // Keys go first. A text that reads as a key but matches no parameter still gets the search by
  // name below.
  if (ParseKey(keyOrName, &key))
    for (const ParameterInfo& p : description.parameters)
      if (p.key == key) return &p;
  const std::string wanted = NameForm(keyOrName);
  // A text such as "--" reduces to nothing and would otherwise match a parameter whose name has no
  // letters or digits.
  if (wanted.empty()) return nullptr;
  for (const ParameterInfo& p : description.parameters)
    if (NameForm(p.name) == wanted) return &p;
  return nullptr;
}

std::string DescribeParameter(const ParameterInfo& p) {
  std::string line = KeyText(p.key) + "  " + p.name + ": " + ValueKindName(p.kind);
  // A Boolean or Text parameter has no range to show.
  if (p.kind == ValueKind::Integer || p.kind == ValueKind::Float || p.kind == ValueKind::Enumerated)
    line += " " + Number(p.minimum) + " to " + Number(p.maximum);
  if (!p.unit.empty()) line += " " + p.unit;
  // Defaults are stored as doubles, so a Boolean is true for anything but 0, and a Text parameter
  // gets no default here.
  if (p.kind == ValueKind::Boolean)
    line += std::string(", default ") + (p.defaultValue != 0 ? "true" : "false");
  else if (p.kind != ValueKind::Text)
    line += ", default " + Number(p.defaultValue);
  return line;
}

std::string ModeText(SInt16 imageMode) {
  switch (imageMode) {
    case plugInModeGrayScale: return "grey 8-bit";
    case plugInModeGray16: return "grey 16-bit";
    case plugInModeGray32: return "grey 32-bit";
    case plugInModeRGBColor: return "RGB 8-bit";
    case plugInModeRGB48: return "RGB 16-bit";
    case plugInModeRGB96: return "RGB 32-bit";
    case plugInModeCMYKColor: return "CMYK 8-bit";
    case plugInModeCMYK64: return "CMYK 16-bit";
    case plugInModeLabColor: return "Lab 8-bit";
    case plugInModeLab48: return "Lab 16-bit";
    case plugInModeMultichannel: return "multichannel 8-bit";
    case plugInModeDeepMultichannel: return "multichannel 16-bit";
  }
  // A mode outside the table keeps its number, so that a message can still tell which one it was.
  return "mode " + std::to_string(imageMode);
}

}  // namespace hostcore
