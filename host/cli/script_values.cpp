// Checking the values that filterhost plays back.
#include "host/cli/script_values.h"

#include "host/core/descriptor_json.h"
#include "platform/mac_roman.h"
#include "host/core/number_text.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace filterhost {

using hostcore::DescriptorValue;
using hostcore::ModuleDescription;
using hostcore::ParameterInfo;
using hostcore::ValueKind;

namespace {

// Signed, as gcount() is, with which it is compared.
constexpr std::streamsize kMaxScriptBytes = std::streamsize(hostcore::kMaxScriptBytes);

// Takes decimal text as a whole: "12" passes, while "", " 12" and "12x" fail. strtoll alone would
// skip the space and stop quietly at the x. *v is written only on success.
bool ParseInteger(const std::string& text, long long low, long long high, long long* v) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  // strtoll reports overflow through errno but does not reset it, so an ERANGE left from earlier
  // would refuse a good number.
  errno = 0;
  const long long n = std::strtoll(text.c_str(), &end, 10);
  if (*end || errno == ERANGE || n < low || n > high) return false;
  *v = n;
  return true;
}

bool ParseBoolean(const std::string& text, bool* v) {
  std::string t;
  // tolower is undefined for negative values, which a plain char of non-ASCII text can have; hence
  // the cast.
  for (char c : text) t.push_back(char(std::tolower(static_cast<unsigned char>(c))));
  if (t == "true" || t == "yes" || t == "on" || t == "1") *v = true;
  else if (t == "false" || t == "no" || t == "off" || t == "0") *v = false;
  else return false;
  return true;
}

// "an integer", "a float", ...
std::string WithArticle(ValueKind kind) {
  const std::string name = hostcore::ValueKindName(kind);
  const bool vowel = name[0] == 'a' || name[0] == 'e' || name[0] == 'i' || name[0] == 'o' || name[0] == 'u';
  return (vowel ? "an " : "a ") + name;
}

std::string KeyName(const ParameterInfo& p) { return "'" + hostcore::KeyText(p.key) + "' (" + p.name + ")"; }

// The value text as the parameter's kind.
bool ParseAs(const ParameterInfo& p, const std::string& text, DescriptorValue* v, std::string* why) {
  // Key and kind are set before the text is parsed, so *v means something only when this returns
  // true.
  v->key = p.key;
  v->kind = p.kind;
  long long n = 0;
  bool ok = false;
  std::string grammar;
  switch (p.kind) {
    // The one parser that explains a refusal; its reason follows the general message after a
    // colon. For the other kinds grammar stays empty.
    case ValueKind::Float: ok = hostcore::ParseNumberText(text, &v->real, &grammar); break;
    case ValueKind::Integer:
      ok = ParseInteger(text, INT32_MIN, INT32_MAX, &n);
      // n is still 0 when the text was refused, since ParseInteger leaves it alone then.
      v->integer = SInt32(n);
      break;
    case ValueKind::Enumerated:
      // Enumerated values are unsigned, so "-1" is refused here as the wrong kind of value, before
      // any range is looked at.
      ok = ParseInteger(text, 0, UINT32_MAX, &n);
      v->enumValue = DescriptorEnumID(n);
      v->enumType = 0;
      break;
    case ValueKind::Boolean: ok = ParseBoolean(text, &v->boolean); break;
    // Text is held in Mac Roman; what cannot be converted is refused.
    case ValueKind::Text: ok = platform_text::Utf8ToMacRoman(text, &v->text); break;
  }
  if (!ok) *why = "'" + text + "' is not " + WithArticle(p.kind) + " value for " + KeyName(p);
  if (!grammar.empty()) *why += ": " + grammar;
  return ok;
}

// Whether a value of the parameter's kind lies within its range; floats are
// compared as the plug-in compares them, narrowed to single precision.
bool InRange(const ParameterInfo& p, const DescriptorValue& v) {
  switch (p.kind) {
    case ValueKind::Float: {
      // The bounds are narrowed too. With a maximum of 0.1, the float nearest 0.1 is slightly
      // above the double 0.1, so comparing it with the unnarrowed bound would refuse the maximum
      // itself.
      const float f = float(v.real);
      return !std::isnan(f) && f >= float(p.minimum) && f <= float(p.maximum);
    }
    case ValueKind::Integer: return v.integer >= p.minimum && v.integer <= p.maximum;
    case ValueKind::Enumerated: return v.enumValue >= p.minimum && v.enumValue <= p.maximum;
    // These kinds have no range, so whatever parsed is accepted.
    case ValueKind::Boolean:
    case ValueKind::Text: return true;
  }
  return false;
}

// For messages: the stream's default of six significant digits shows 0.5 as "0.5" and 1234567 as
// "1.23457e+06".
std::string Number(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

std::string RangeText(const ParameterInfo& p) { return Number(p.minimum) + " to " + Number(p.maximum); }

// Booleans and text give 0, but InRange accepts them, so OutsideRange is not called for them.
double NumberOf(const DescriptorValue& v) {
  switch (v.kind) {
    case ValueKind::Float: return v.real;
    case ValueKind::Integer: return v.integer;
    case ValueKind::Enumerated: return v.enumValue;
    case ValueKind::Boolean:
    case ValueKind::Text: break;
  }
  return 0;
}

// The refusal of a value outside the parameter's range, or with notice the
// notice of one played back all the same: what the plug-in will use, the
// end of the range it is held to. A float that is not a number lies in no
// range, and the plug-in would drop it for its last-used value: refused.
bool OutsideRange(const ParameterInfo& p, const DescriptorValue& v, std::string* why, std::string* notice) {
  const double value = NumberOf(v);
  // This has to come before the notice: nan is not below the minimum, so the notice would say it
  // is held to the maximum.
  if (std::isnan(value)) {
    *why = "nan is not a number, and " + KeyName(p) + " takes one from " + RangeText(p);
    return false;
  }
  const std::string outside = Number(value) + " is outside " + RangeText(p) + " for " + KeyName(p);
  // The pointer chooses the outcome. For a range of 0 to 100, the value 120 is refused without a
  // notice; with one it is accepted, and the notice names 100 as what the plug-in will use.
  if (!notice) {
    *why = outside;
    return false;
  }
  *notice = outside + ": played back, and the plug-in holds it to " + Number(value < p.minimum ? p.minimum : p.maximum) +
            ", so this run differs from the one that recorded " + Number(value);
  return true;
}

// The script file's text, at most kMaxScriptBytes.
bool ReadScript(const std::string& path, std::string* text, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = path + ": cannot be read";
    return false;
  }
  // Room for one byte over the limit tells a file that is too large from one of exactly the limit,
  // without asking for its size.
  text->resize(size_t(kMaxScriptBytes) + 1);
  in.read(text->data(), kMaxScriptBytes + 1);
  // A file shorter than the buffer sets the stream's eof and fail bits, which is the normal case;
  // bad alone means a read error.
  if (in.bad()) {
    *why = path + ": cannot be read";
    return false;
  }
  // Cuts the buffer to the bytes really read, or the text would end in zeros.
  text->resize(size_t(in.gcount()));
  if (in.gcount() > kMaxScriptBytes) {
    *why = path + ": larger than " + std::to_string(kMaxScriptBytes >> 20) +
           " MiB, which no script of values needs; is it the right file?";
    return false;
  }
  return true;
}

}  // namespace

std::string ValidKeysText(const ModuleDescription& description) {
  std::string text = "valid keys:";
  for (const ParameterInfo& p : description.parameters) text += "\n  " + hostcore::DescribeParameter(p);
  return text;
}

bool ParseParam(const std::string& keyValue, const ModuleDescription* description, DescriptorValue* value,
                std::string* why) {
  // Splits at the first '=', so a value may hold more of them: "name=a=b" gives the key "name" and
  // the value "a=b". With no '=' the whole text is the key and the value is empty.
  const size_t eq = keyValue.find('=');
  const std::string key = keyValue.substr(0, eq);
  const std::string text = eq == std::string::npos ? std::string() : keyValue.substr(eq + 1);
  if (!description) {
    *why = "the module describes no keys, so '" + key + "' cannot be checked; a key it does not take would be "
           "dropped unseen";
    return false;
  }
  const ParameterInfo* p = hostcore::FindParameter(*description, key);
  if (!p) {
    *why = "unknown key '" + key + "'; " + ValidKeysText(*description);
    return false;
  }
  if (!ParseAs(*p, text, value, why)) {
    *why += "; " + ValidKeysText(*description);
    return false;
  }
  if (!InRange(*p, *value)) {
    // Called for its message: without a notice it returns false in each case, so the result is not
    // needed.
    OutsideRange(*p, *value, why, nullptr);
    *why += "; " + ValidKeysText(*description);
    return false;
  }
  return true;
}

bool CheckValue(const ModuleDescription& description, DescriptorValue* value, std::string* why,
                std::string* notice) {
  // For messages only; the search below compares the key codes themselves.
  const std::string keyText = platform_text::MacRomanToUtf8(hostcore::KeyText(value->key));
  const ParameterInfo* p = nullptr;
  for (const ParameterInfo& candidate : description.parameters)
    if (candidate.key == value->key) p = &candidate;
  if (!p) {
    *why = "unknown key '" + keyText + "'; " + ValidKeysText(description);
    return false;
  }
  // An integer given for a float parameter, such as 2, is turned into a float in the caller's
  // value; the test of kinds below would refuse it otherwise. A float for an integer parameter is
  // not converted.
  if (p->kind == ValueKind::Float && value->kind == ValueKind::Integer) *value = hostcore::FloatValue(p->key, value->integer);
  if (value->kind != p->kind) {
    *why = "'" + keyText + "' is " + WithArticle(value->kind) + " value, but " + KeyName(*p) + " takes " +
           WithArticle(p->kind) + "; " + ValidKeysText(description);
    return false;
  }
  // With a notice, a number out of range passes and *value keeps it as it was recorded, not moved
  // to the end of the range.
  if (!InRange(*p, *value) && !OutsideRange(*p, *value, why, notice)) {
    *why += "; " + ValidKeysText(description);
    return false;
  }
  return true;
}

// Loads the script first and then sets each --param in the order given. Everything is gathered in
// d and moved to *playback at the end, so a refusal leaves *playback as it was, though notices may
// already have gained entries.
bool BuildPlayback(const std::string& playFile, const std::vector<std::string>& params,
                   const ModuleDescription* description, hostcore::Descriptor* playback, std::string* why,
                   std::vector<std::string>* notices) {
  hostcore::Descriptor d;
  if (!playFile.empty()) {
    std::string text, reason;
    if (!ReadScript(playFile, &text, why)) return false;
    if (!hostcore::DescriptorFromJson(text, &d, &reason)) {
      *why = playFile + ": " + reason;
      return false;
    }
    // Without a description the script's values go through unchecked, whereas ParseParam refuses
    // any --param.
    if (description) {
      for (DescriptorValue& v : d.values) {
        std::string notice;
        if (!CheckValue(*description, &v, &reason, &notice)) {
          *why = playFile + ": " + reason;
          return false;
        }
        if (!notice.empty()) notices->push_back(playFile + ": " + notice);
      }
    }
  }
  for (const std::string& param : params) {
    DescriptorValue v;
    std::string reason;
    // There is no notice for a --param: a number out of range, let through with a notice from a
    // script, stops the run here.
    if (!ParseParam(param, description, &v, &reason)) {
      *why = "--param " + param + ": " + reason;
      return false;
    }
    hostcore::SetValue(&d, std::move(v));
  }
  *playback = std::move(d);
  return true;
}

}  // namespace filterhost
