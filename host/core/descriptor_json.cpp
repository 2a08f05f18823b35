// Descriptors to and from the JSON form of script files.
#include "host/core/descriptor_json.h"

#include "platform/mac_roman.h"
#include "host/core/number_text.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

namespace hostcore {

namespace {

using nlohmann::json;

// JSON has no NaN or infinity, and the library would write them as null. ParseFloat reads these
// three words back.
json FloatJson(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return v;
}

// The code is four bytes of Mac Roman, not of UTF-8: a key with one "é" is five bytes in the file
// and four once converted.
bool ParseCode(const json& j, UInt32* code) {
  if (!j.is_string()) return false;
  std::string roman;
  return platform_text::Utf8ToMacRoman(j.get<std::string>(), &roman) && ParseKey(roman, code);
}

// A float is a JSON number or one of the words of the number grammar.
bool ParseFloat(const json& j, double* v) {
  if (j.is_number()) {
    *v = j.get<double>();
    return true;
  }
  if (!j.is_string()) return false;
  const std::string s = j.get<std::string>();
  std::string unused;
  // Only these words may stand in quotes; a quoted number such as "1.5" is refused.
  return (s == "nan" || s == "inf" || s == "-inf") && ParseNumberText(s, v, &unused);
}

// Builds the document as nlohmann's own parser does, but refuses a member
// given twice in one object (which would let the last one win unseen) and a
// number that the grammar refuses (one beyond a double).
class CheckedParser {
 public:
  static constexpr int kNumberOverflow = 406;  // nlohmann's out_of_range.406

  json root;
  std::string error;

  // sax_parse calls one of these handlers for each token it reads. Returning false ends the parse
  // there, with error holding the reason.
  bool null() { return Put(nullptr); }
  bool boolean(bool v) { return Put(v); }
  bool number_integer(json::number_integer_t v) { return Put(v); }
  bool number_unsigned(json::number_unsigned_t v) { return Put(v); }
  bool number_float(json::number_float_t v, const std::string& text) {
    double checked = v;
    // The number is read again from its source text, so it follows the same grammar as the words
    // in ParseFloat, and that result is what is stored.
    if (!ParseNumberText(text, &checked, &error)) return false;
    return Put(checked);
  }
  bool string(std::string& v) { return Put(v); }
  bool binary(json::binary_t&) { return false; }
  // Two stacks run side by side: open_ grows with objects and arrays, members_ with objects only.
  // Each end call must pop exactly what its start call pushed.
  bool start_object(std::size_t) {
    members_.emplace_back();
    return Open(json::object());
  }
  bool key(std::string& name) {
    // Only the innermost object's names are compared, so each entry of the list can have its own
    // "key".
    if (!members_.back().insert(name).second) {
      error = "the member \"" + name + "\" is given twice in one object";
      return false;
    }
    key_ = name;
    return true;
  }
  bool end_object() {
    members_.pop_back();
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return Open(json::array()); }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string& token, const nlohmann::detail::exception& e) {
    // A number beyond a double is the grammar's refusal, in its words.
    double unused = 0;
    // The library reports a number such as 1e999 here and not through number_float, so the grammar
    // gets its chance to word the refusal here.
    if (e.id == kNumberOverflow && !ParseNumberText(token, &unused, &error)) return false;
    // "[json.exception.parse_error.101] parse error at line 2, ..." without its tag.
    const std::string what = e.what();
    const size_t tagEnd = what.find("] ");
    error = "not valid JSON: " + (tagEnd == std::string::npos ? what : what.substr(tagEnd + 2));
    return false;
  }

 private:
  // Where the next value goes: the root, the end of the open array, or the
  // open object's member of the last key.
  json* Slot() {
    if (open_.empty()) return &root;
    json* top = open_.back();
    if (top->is_array()) {
      // A null placeholder is appended first, so that the caller has an element to assign to.
      top->push_back(nullptr);
      return &top->back();
    }
    return &(*top)[key_];
  }
  template <typename V>
  bool Put(V&& v) {
    *Slot() = json(std::forward<V>(v));
    return true;
  }
  bool Open(json empty) {
    json* slot = Slot();
    *slot = std::move(empty);
    // The pointer stays good while this container is open: its parent takes no further element
    // until it closes, so a growing array cannot move it.
    open_.push_back(slot);
    return true;
  }

  std::vector<json*> open_;
  std::vector<std::set<std::string>> members_;
  // One name is enough without a stack: Slot uses it for a nested container before the inner keys
  // overwrite it.
  std::string key_;
};

// Fills v as it goes, so after a failure v may be half set and the caller must drop it. Each false
// return leaves a reason in why.
bool ParseValue(const json& item, DescriptorValue* v, std::string* why) {
  if (!item.is_object()) {
    *why = "a value is not an object";
    return false;
  }
  // The contains test has to come first, as operator[] on a const object must not be given a
  // missing member.
  if (!item.contains("key") || !ParseCode(item["key"], &v->key)) {
    *why = "a value has no four-character \"key\"";
    return false;
  }
  const std::string key = platform_text::MacRomanToUtf8(KeyText(v->key));
  if (!item.contains("type") || !item["type"].is_string() || !item.contains("value")) {
    *why = "value '" + key + "' needs a \"type\" and a \"value\"";
    return false;
  }
  const std::string type = item["type"].get<std::string>();
  const json& value = item["value"];
  bool ok = false;
  if (type == "integer") {
    v->kind = ValueKind::Integer;
    // The number must be written as an integer: 3.0 parses as a float and is refused.
    ok = value.is_number_integer() && value.get<int64_t>() >= INT32_MIN && value.get<int64_t>() <= INT32_MAX;
    if (ok) v->integer = SInt32(value.get<int64_t>());
  } else if (type == "float") {
    v->kind = ValueKind::Float;
    // A whole number is accepted here, so 2 becomes 2.0.
    ok = ParseFloat(value, &v->real);
  } else if (type == "boolean") {
    v->kind = ValueKind::Boolean;
    ok = value.is_boolean();
    if (ok) v->boolean = value.get<bool>();
  } else if (type == "text") {
    v->kind = ValueKind::Text;
    ok = value.is_string() && platform_text::Utf8ToMacRoman(value.get<std::string>(), &v->text);
  } else if (type == "enumerated") {
    v->kind = ValueKind::Enumerated;
    if (!item.contains("enumType") || !ParseCode(item["enumType"], &v->enumType)) {
      *why = "enumerated value '" + key + "' needs a four-character \"enumType\"";
      return false;
    }
    // An enumerated value may be a number, the form DescriptorToJson writes, or a four-character
    // code, which is easier to type by hand.
    if (value.is_number_integer()) {
      ok = value.get<int64_t>() >= 0 && value.get<int64_t>() <= int64_t(UINT32_MAX);
      if (ok) v->enumValue = DescriptorEnumID(value.get<int64_t>());
    } else {
      ok = ParseCode(value, &v->enumValue);
    }
  } else {
    *why = "value '" + key + "' has unknown type \"" + type +
           "\" (integer, float, boolean, text or enumerated)";
    return false;
  }
  if (!ok) *why = "value '" + key + "' is not a valid " + type;
  return ok;
}

}  // namespace

// The values form an array, not an object keyed by name, which keeps the descriptor's order. Text
// is converted to UTF-8 because dump throws on bytes that are not valid UTF-8.
std::string DescriptorToJson(const Descriptor& descriptor) {
  json values = json::array();
  for (const DescriptorValue& v : descriptor.values) {
    json item;
    item["key"] = platform_text::MacRomanToUtf8(KeyText(v.key));
    item["type"] = ValueKindName(v.kind);
    switch (v.kind) {
      case ValueKind::Integer: item["value"] = v.integer; break;
      case ValueKind::Float: item["value"] = FloatJson(v.real); break;
      case ValueKind::Boolean: item["value"] = v.boolean; break;
      case ValueKind::Text: item["value"] = platform_text::MacRomanToUtf8(v.text); break;
      case ValueKind::Enumerated:
        item["enumType"] = platform_text::MacRomanToUtf8(KeyText(v.enumType));
        item["value"] = v.enumValue;
        break;
    }
    values.push_back(std::move(item));
  }
  json file;
  file["values"] = std::move(values);
  return file.dump(2) + "\n";
}

bool DescriptorFromJson(const std::string& text, Descriptor* descriptor, std::string* why) {
  CheckedParser parser;
  bool parsed = false;
  // Syntax errors arrive through parse_error; the catch turns an exception the library throws
  // instead into the same kind of reason.
  try {
    parsed = json::sax_parse(text, &parser);
  } catch (const json::exception& e) {
    parser.error = std::string("not valid JSON: ") + e.what();
  }
  if (!parsed) {
    *why = parser.error.empty() ? "not valid JSON" : parser.error;
    return false;
  }
  json& file = parser.root;
  if (!file.is_object() || !file.contains("values") || !file["values"].is_array()) {
    *why = "no \"values\" list";
    return false;
  }
  // Values gather in a local descriptor, so a failure at a later one leaves the caller's
  // descriptor as it was.
  Descriptor read;
  for (const json& item : file["values"]) {
    DescriptorValue v;
    if (!ParseValue(item, &v, why)) return false;
    // The parser only sees members repeated within one object. Two list entries with the same key
    // pass it, and SetValue would silently replace the first with the second.
    if (FindValue(read, v.key)) {
      *why = "value '" + platform_text::MacRomanToUtf8(KeyText(v.key)) + "' is given twice";
      return false;
    }
    SetValue(&read, std::move(v));
  }
  *descriptor = std::move(read);
  return true;
}

}  // namespace hostcore
