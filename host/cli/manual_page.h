// filterhost's manual page and bash completion, written from the table of
// options (options.h) that --help is written from.
#pragma once
#include <string>

namespace filterhost {

// filterhost(1) in roff (man's own format).
std::string ManualPage();

// A bash completion script: options, the values of --format, files and
// folders by kind, and the keys and readable names that the module (as
// `--info` lists them) takes for --param.
std::string BashCompletion();

}  // namespace filterhost
