// 'vers' (the version) and 'mdsc' (the module description that hosts read).
#include <cstdlib>
#include <map>

#include "builders_internal.h"

namespace rescomp {
namespace {

unsigned Bcd(long v) { return unsigned((v / 10) << 4 | (v % 10)); }

}  // namespace

// resource vers id
//   version MAJOR.MINOR[.BUGFIX]    stage development|alpha|beta|final
//   nonrelease N    region N    short "1.0"    long "1.0, text"
// Layout: a 16-bit field major << 8 | minor << 4 | bugfix (binary-coded
// decimal digits), the stage byte, the non-release byte, the 16-bit region
// code, then the short and the long version texts as counted strings.
bool BuildVersion(const Block& block, std::vector<unsigned char>& data, std::string& error) {
  static const std::map<std::string, unsigned> kStages = {
      {"development", 0x20}, {"alpha", 0x40}, {"beta", 0x60}, {"final", 0x80}};
  long major = 1, minor = 0, bugfix = 0, nonRelease = 0, region = 0;
  unsigned stage = 0x80;
  std::string shortText, longText;
  for (const Line& line : block.body) {
    const std::string& word = line.tokens[0].text;
    bool ok = line.tokens.size() == 2;
    if (ok && word == "version") {
      char* end = nullptr;
      const char* s = line.tokens[1].text.c_str();
      major = std::strtol(s, &end, 10);
      if (*end == '.') minor = std::strtol(end + 1, &end, 10);
      if (*end == '.') bugfix = std::strtol(end + 1, &end, 10);
      ok = !*end && major >= 0 && major <= 99 && minor >= 0 && minor <= 9 && bugfix >= 0 && bugfix <= 9;
    } else if (ok && word == "stage") {
      auto it = kStages.find(line.tokens[1].text);
      ok = it != kStages.end();
      if (ok) stage = it->second;
    } else if (ok && word == "nonrelease") {
      ok = ParseInteger(line.tokens[1], 0, 255, nonRelease);
    } else if (ok && word == "region") {
      ok = ParseInteger(line.tokens[1], 0, 65535, region);
    } else if (word == "short") {
      ok = ParseText(line, 255, shortText, error);
    } else if (word == "long") {
      ok = ParseText(line, 255, longText, error);
    } else {
      error = Where(line) + "unknown vers field '" + word + "'";
      return false;
    }
    if (!ok) {
      if (error.empty()) error = Where(line) + "bad value for " + word;
      return false;
    }
  }
  ByteWriter w{data};
  w.U16(Bcd(major) << 8 | unsigned(minor) << 4 | unsigned(bugfix));
  w.U8(stage);
  w.U8(unsigned(nonRelease));
  w.U16(unsigned(region));
  w.PString(shortText);
  w.PString(longText);
  w.PadEven();
  return true;
}

// resource mdsc id
//   name "text"    category "text"
//   modes gray rgb ...            (or their mode numbers)
//   depths 8 16 ...
//   key CODE "readable name" float|integer|boolean|text|enumerated MIN MAX DEFAULT "unit text"
//   minwidth N                    (the narrowest image it filters; default 0)
// Layout (see platform/module_description.h): u16 format 1, name and category
// as counted strings, u16 count and u16 modes, u16 count and u16 depths,
// u16 count and per key: u32 key, u32 type, f64 min, f64 max, f64 default,
// counted name, counted unit text; then u16 minimum width.
bool BuildModuleDescription(const Block& block, std::vector<unsigned char>& data, std::string& error) {
  static const std::map<std::string, unsigned> kModes = {
      {"bitmap", 0},   {"gray", 1},      {"indexed", 2},          {"rgb", 3},        {"cmyk", 4},
      {"hsl", 5},      {"hsb", 6},       {"multichannel", 7},     {"duotone", 8},    {"lab", 9},
      {"gray16", 10},  {"rgb48", 11},    {"lab48", 12},           {"cmyk64", 13},    {"deepmultichannel", 14},
      {"duotone16", 15}, {"rgb96", 16},  {"gray32", 17}};
  static const std::map<std::string, uint32_t> kTypes = {
      {"float", 0x646F7562 /* 'doub' */},   {"integer", 0x6C6F6E67 /* 'long' */},
      {"boolean", 0x626F6F6C /* 'bool' */}, {"text", 0x54455854 /* 'TEXT' */},
      {"enumerated", 0x656E756D /* 'enum' */}};
  std::string name, category;
  std::vector<unsigned> modes, depths;
  std::vector<unsigned char> keys;
  unsigned keyCount = 0;
  long minWidth = 0;
  for (const Line& line : block.body) {
    const std::string& word = line.tokens[0].text;
    bool ok = true;
    if (word == "name") {
      ok = ParseText(line, 255, name, error);
    } else if (word == "category") {
      ok = ParseText(line, 255, category, error);
    } else if (word == "modes" || word == "depths") {
      for (size_t i = 1; i < line.tokens.size() && ok; ++i) {
        long v = 0;
        auto it = kModes.find(line.tokens[i].text);
        if (word == "modes" && it != kModes.end()) v = it->second;
        else ok = ParseInteger(line.tokens[i], 0, 65535, v);
        (word == "modes" ? modes : depths).push_back(unsigned(v));
      }
    } else if (word == "minwidth") {
      ok = line.tokens.size() == 2 && ParseInteger(line.tokens[1], 0, 32767, minWidth);
    } else if (word == "key") {
      uint32_t code = 0;
      double lo = 0, hi = 0, def = 0;
      auto type = line.tokens.size() == 8 ? kTypes.find(line.tokens[3].text) : kTypes.end();
      ok = type != kTypes.end() && ParseFourCharCode(line.tokens[1], code) && line.tokens[2].quoted &&
           line.tokens[7].quoted && ParseNumber(line.tokens[4], lo) && ParseNumber(line.tokens[5], hi) &&
           ParseNumber(line.tokens[6], def) && lo <= def && def <= hi && line.tokens[2].text.size() <= 255 &&
           line.tokens[7].text.size() <= 255;
      if (!ok) {
        error = Where(line) + "expected: key CODE \"name\" float|integer|boolean|text|enumerated MIN MAX DEFAULT \"unit\"";
        return false;
      }
      ByteWriter k{keys};
      k.U32(code);
      k.U32(type->second);
      k.F64(lo);
      k.F64(hi);
      k.F64(def);
      k.PString(line.tokens[2].text);
      k.PString(line.tokens[7].text);
      ++keyCount;
    } else {
      error = Where(line) + "unknown mdsc field '" + word + "'";
      return false;
    }
    if (!ok) {
      if (error.empty()) error = Where(line) + "bad value for " + word;
      return false;
    }
  }
  ByteWriter w{data};
  w.U16(1);
  w.PString(name);
  w.PString(category);
  w.U16(unsigned(modes.size()));
  for (unsigned m : modes) w.U16(m);
  w.U16(unsigned(depths.size()));
  for (unsigned d : depths) w.U16(d);
  w.U16(keyCount);
  w.Raw(keys.data(), keys.size());
  w.U16(unsigned(minWidth));
  w.PadEven();
  return true;
}

}  // namespace rescomp
