// filterhost's options.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace filterhost {

struct CommandLine {
  std::string plugin;                 // empty: the default module
  std::vector<std::string> params;    // KEY=VALUE as given
  std::string playFile;
  std::string recordFile;
  std::string maskFile;
  std::optional<std::vector<int>> rect;  // X, Y, W, H
  std::string outDir;                 // set: batch form
  std::string format;                 // batch output format (png, tiff, jpeg); empty: kept
  std::optional<int> threads;
  std::optional<uint64_t> maxMemory;  // --max-memory, in bytes
  std::optional<int> compression;     // PNG and deflate TIFF, 0..9
  std::optional<int> quality;         // JPEG, 1..100
  bool quiet = false;
  bool progress = false;              // progress lines even when stderr is not a terminal
  bool noAdvanceState = false;
  bool dialog = false;                // --dialog: show the plug-in's dialog
  bool noDialog = false;              // --no-dialog: never show it
  std::string dialogScript;           // --dialog-script FILE: the dialog, driven by FILE
  bool allowUnchanged = false;        // pass images in modes the module does not filter unchanged
  bool inPlace = false;               // an OUTPUT may be its INPUT, replaced by the result
  bool strict = false;                // refuse images the output cannot hold as they are
  bool info = false;
  bool forget = false;                // --forget: the last-used values back to the defaults
  bool help = false;
  bool version = false;
  std::vector<std::string> files;     // INPUT OUTPUT, or the inputs of a batch
};

// Parses argv. False with a one-line message for a usage error.
bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* why);

// The text of --help.
const char* UsageText();

}  // namespace filterhost
