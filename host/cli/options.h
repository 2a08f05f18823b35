// filterhost's options, one table: the parser, --help, the manual page and
// the shell completion all read it, so they cannot drift apart.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace filterhost {

struct CommandLine;

// What the shell completion offers for an option's value.
enum class ValueKind { kNone, kText, kFile, kFolder, kModule, kImage, kKeyValue, kFormat };

struct OptionInfo {
  const char* name;      // "--param"
  const char* argument;  // "KEY=VALUE"; nullptr for a flag
  const char* group;     // the heading it is listed under
  const char* summary;   // --help's text
  const char* manual;    // the manual's paragraph; `code` marks literal text
  ValueKind kind;
  // Stores the option in *line. A flag is called with an empty value. False
  // with *expected saying what the value should have been.
  bool (*apply)(const std::string& value, CommandLine* line, std::string* expected);
};

// Every option, in the order --help lists them.
const std::vector<OptionInfo>& Options();

// The option called name ("--param"), or nullptr.
const OptionInfo* FindOption(const std::string& name);

// A size in bytes: a whole number with K, M or G (1024, 1024^2, 1024^3;
// either case) or none; false unless it is above 0 and below 2^63.
bool ParseSize(const std::string& text, uint64_t* bytes);

// What each exit status means, for --help, the manual page and the README.
struct ExitMeaning {
  int status;
  const char* summary;  // --help's words
  const char* manual;   // the manual's; `code` marks literal text
};
const std::vector<ExitMeaning>& ExitMeanings();

}  // namespace filterhost
