// Procedure parameters and the descriptor of a non-interactive call.
#include "host/gimp/procedure_arguments.h"

#include "platform/mac_roman.h"
#include "host/gimp/module_catalogue.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace gimpbridge {

namespace {

// Translates between a module's parameters and the arguments of a GIMP procedure call.
// ArgumentInfoFor and ProcedureHelp describe the parameters as text, with numbers written to at
// most 15 significant digits. DescriptorFromArguments checks a call's arguments and builds the
// descriptor to play back, while ArgumentsFromDescriptor goes the other way. Arguments and
// parameters are matched by position, so both lists must keep the description's order.
// DefaultDescriptor sends the module's defaults through the same checks as a caller's values.
std::string Number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

// GIMP's parameter names are lower case words joined by '-'.
std::string ParameterName(const hostcore::ParameterInfo& p) {
  // HyphenatedWords drops everything but ASCII letters and digits, so a name written wholly in
  // another script also comes out empty and falls through to the key.
  std::string name = HyphenatedWords(p.name);
  if (!name.empty()) return name;
  // A nameless key goes by its code, spaces and all turned into letters.
  for (char ch : hostcore::KeyText(p.key))
    name.push_back(std::isalnum(static_cast<unsigned char>(ch)) ? char(std::tolower(static_cast<unsigned char>(ch)))
                                                                 : 'x');
  // A key whose text is "Ab 1" gives "key-abx1".
  return "key-" + name;
}

std::string RangeText(const hostcore::ParameterInfo& p) {
  return Number(p.minimum) + " to " + Number(p.maximum) + (p.unit.empty() ? "" : " " + p.unit);
}

// The result is false in every case, so a caller can report and leave in a single return
// statement. The pointer why is written without a test and must not be null.
bool Refuse(const hostcore::ParameterInfo& p, const std::string& what, std::string* why) {
  *why = ParameterName(p) + " (" + hostcore::KeyText(p.key) + "): " + what;
  return false;
}

// Both ends belong to the range. A NaN fails both comparisons and so counts as outside.
bool InRange(const hostcore::ParameterInfo& p, double v) { return v >= p.minimum && v <= p.maximum; }

}  // namespace

ArgumentInfo ArgumentInfoFor(const hostcore::ParameterInfo& p) {
  ArgumentInfo info;
  info.name = ParameterName(p);
  const std::string title = p.name.empty() ? hostcore::KeyText(p.key) : p.name;
  switch (p.kind) {
    case hostcore::ValueKind::Float:
      info.type = ArgumentType::Float;
      info.description = title + ": float " + RangeText(p) + ", default " + Number(p.defaultValue);
      break;
    case hostcore::ValueKind::Integer:
    case hostcore::ValueKind::Enumerated:
      info.type = ArgumentType::Int32;
      info.description = title + ": integer " + RangeText(p) + ", default " + Number(p.defaultValue);
      break;
    case hostcore::ValueKind::Boolean:
      info.type = ArgumentType::Int32;
      // Any default other than zero is shown as 1, since 0 and 1 are the only values
      // DescriptorFromArguments accepts for this kind.
      info.description = title + ": 0 or 1 (TRUE or FALSE), default " + Number(p.defaultValue != 0 ? 1 : 0);
      break;
    case hostcore::ValueKind::Text:
      info.type = ArgumentType::String;
      info.description = title + ": text";
      break;
  }
  // The label is added only when it says something that the name does not.
  if (!p.label.empty() && p.label != p.name) info.description += " (" + p.label + ")";
  return info;
}

std::string ProcedureHelp(const CatalogueEntry& entry) {
  std::string help = entry.description.name + " over the selection of the active layer or channel.";
  for (const hostcore::ParameterInfo& p : entry.description.parameters) {
    const ArgumentInfo info = ArgumentInfoFor(p);
    help += "\n" + info.name + ": " + info.description;
  }
  return help + "\nModule: " + entry.path;
}

bool DescriptorFromArguments(const hostcore::ModuleDescription& description,
                             const std::vector<ArgumentValue>& arguments, hostcore::Descriptor* descriptor,
                             std::string* why) {
  // Later code indexes both lists with one counter, so their lengths must agree. The message adds
  // the leading arguments back: one argument for two parameters reads "takes 5 arguments, not 4".
  if (arguments.size() != description.parameters.size()) {
    *why = "the procedure takes " + std::to_string(description.parameters.size() + kLeadingArguments) +
           " arguments, not " + std::to_string(arguments.size() + kLeadingArguments);
    return false;
  }
  // Values gather in a local descriptor, so a refusal halfway leaves the caller's *descriptor as
  // it was.
  hostcore::Descriptor out;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const hostcore::ParameterInfo& p = description.parameters[i];
    const double v = arguments[i].number;
    switch (p.kind) {
      case hostcore::ValueKind::Float:
        if (!InRange(p, v)) return Refuse(p, Number(v) + " is outside " + RangeText(p), why);
        out.values.push_back(hostcore::FloatValue(p.key, v));
        break;
      case hostcore::ValueKind::Integer:
        // Range and wholeness are tested before the cast below, which would otherwise drop a
        // fraction without notice.
        if (!InRange(p, v) || v != std::floor(v))
          return Refuse(p, Number(v) + " is not a whole number from " + RangeText(p), why);
        out.values.push_back(hostcore::IntegerValue(p.key, static_cast<SInt32>(v)));
        break;
      case hostcore::ValueKind::Enumerated: {
        // An INT32 argument carries the enumeration's 32 bits.
        const double u = v < 0 ? v + 4294967296.0 : v;
        // The range is tested on the unsigned reading: an argument of -1 has become 4294967295 by
        // now, while a value of zero or more is unchanged.
        if (!InRange(p, u) || u != std::floor(u))
          return Refuse(p, Number(u) + " is not a whole number from " + RangeText(p), why);
        // The key unCd takes UniT as its enumeration type; every other key doubles as its own
        // type.
        const DescriptorEnumTypeID type = p.key == FOUR_CHAR_CODE("unCd") ? FOUR_CHAR_CODE("UniT") : p.key;
        out.values.push_back(hostcore::EnumeratedValue(p.key, type, static_cast<DescriptorEnumID>(u)));
        break;
      }
      case hostcore::ValueKind::Boolean:
        if (v != 0 && v != 1) return Refuse(p, Number(v) + " is neither 0 nor 1", why);
        out.values.push_back(hostcore::BooleanValue(p.key, v != 0));
        break;
      case hostcore::ValueKind::Text: {
        std::string roman;
        // The caller's UTF-8 has to become Mac OS Roman, the encoding that ArgumentsFromDescriptor
        // assumes when it reads a text value back.
        if (!platform_text::Utf8ToMacRoman(arguments[i].text, &roman))
          return Refuse(p, "the text holds a character the module cannot take", why);
        out.values.push_back(hostcore::TextValue(p.key, roman));
        break;
      }
    }
  }
  *descriptor = std::move(out);
  return true;
}

std::vector<ArgumentValue> ArgumentsFromDescriptor(const hostcore::ModuleDescription& description,
                                                   const hostcore::Descriptor& descriptor,
                                                   const std::vector<ArgumentValue>& fallback) {
  // Starting from a copy of the fallback means that a parameter skipped below already has its
  // value.
  std::vector<ArgumentValue> arguments = fallback;
  for (size_t i = 0; i < description.parameters.size() && i < arguments.size(); ++i) {
    const hostcore::ParameterInfo& p = description.parameters[i];
    const hostcore::DescriptorValue* v = hostcore::FindValue(descriptor, p.key);
    // Reading a value of another kind would take a field that was not set for it, so the fallback
    // stands.
    if (!v || v->kind != p.kind) continue;
    ArgumentValue& a = arguments[i];
    switch (v->kind) {
      case hostcore::ValueKind::Float: a.number = v->real; break;
      case hostcore::ValueKind::Integer: a.number = v->integer; break;
      case hostcore::ValueKind::Boolean: a.number = v->boolean ? 1 : 0; break;
      // The value goes back in its unsigned form, which DescriptorFromArguments takes as well as
      // the negative one.
      case hostcore::ValueKind::Enumerated: a.number = static_cast<double>(v->enumValue); break;
      case hostcore::ValueKind::Text: a.text = platform_text::MacRomanToUtf8(v->text); break;
    }
  }
  return arguments;
}

hostcore::Descriptor DefaultDescriptor(const hostcore::ModuleDescription& description) {
  std::vector<ArgumentValue> defaults;
  // The copy loses its text parameters so that its list and the defaults grow in step, as the
  // length check and the shared index in DescriptorFromArguments require.
  hostcore::ModuleDescription numeric = description;
  numeric.parameters.clear();
  for (const hostcore::ParameterInfo& p : description.parameters) {
    if (p.kind == hostcore::ValueKind::Text) continue;
    numeric.parameters.push_back(p);
    defaults.push_back({p.defaultValue, ""});
  }
  hostcore::Descriptor descriptor;
  // The reason is needed for the call but goes no further; the caller just gets an empty
  // descriptor.
  std::string why;
  // A default outside its own range is the module's mistake: play nothing.
  if (!DescriptorFromArguments(numeric, defaults, &descriptor, &why)) descriptor.values.clear();
  return descriptor;
}

}  // namespace gimpbridge
