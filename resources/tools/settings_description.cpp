// dog_describe_settings TEMPLATE OUTPUT
// Writes the module's description text: TEMPLATE with its line
// "@SETTING_KEYS@" replaced by one "key" line per setting of the filter's
// settings table and its line "@MIN_WIDTH@" by the filter's narrowest width,
// so that hosts read the very ranges, defaults, names and limit the filter
// uses. Exit status 1, with a message, when a file cannot be read or written
// or the template lacks a marker line.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "filter/dog_filter.h"
#include "filter/dog_settings.h"

namespace {

const char kKeysMarker[] = "@SETTING_KEYS@";
const char kWidthMarker[] = "@MIN_WIDTH@";

std::string Quoted(const char* text) {
  std::string out = "\"";
  for (const char* c = text; *c; ++c) {
    if (*c == '"' || *c == '\\') out += '\\';
    out += *c;
  }
  return out + "\"";
}

std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

std::string KeyLines(const std::string& indent) {
  std::string lines;
  for (const DogSetting& s : kDogSettings) {
    const char code[5] = {char(s.key >> 24), char(s.key >> 16), char(s.key >> 8), char(s.key), 0};
    lines += indent + "key " + code + " " + Quoted(s.name) + " float " + Number(s.minimum) + " " +
             Number(s.maximum) + " " + Number(s.defaultValue) + " " + Quoted(s.unit) + "\n";
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dog_describe_settings TEMPLATE OUTPUT\n");
    return 1;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "dog_describe_settings: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  int replaced = 0;
  std::string line;
  while (std::getline(in, line)) {
    const size_t start = line.find_first_not_of(" \t");
    const std::string indent = line.substr(0, start == std::string::npos ? line.size() : start);
    const std::string word = start == std::string::npos ? "" : line.substr(start);
    if (word == kKeysMarker) {
      text << KeyLines(indent);
      replaced |= 1;
    } else if (word == kWidthMarker) {
      text << indent << "minwidth " << int(kDOGMinWidth) << "\n";
      replaced |= 2;
    } else {
      text << line << "\n";
    }
  }
  if (replaced != 3) {
    std::fprintf(stderr, "dog_describe_settings: %s lacks the line %s or %s\n", argv[1], kKeysMarker,
                 kWidthMarker);
    return 1;
  }
  std::ofstream out(argv[2]);
  out << text.str();
  if (!out.flush()) {
    std::fprintf(stderr, "dog_describe_settings: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
