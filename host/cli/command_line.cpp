// Parsing filterhost's command line.
#include "host/cli/command_line.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace filterhost {

namespace {

bool ParseInt(const std::string& text, long low, long high, int* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno || *end || v < low || v > high) return false;
  *value = int(v);
  return true;
}

bool ParseRect(const std::string& text, std::vector<int>* rect) {
  std::vector<int> values;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    int v = 0;
    if (!ParseInt(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), 0, 32767, &v))
      return false;
    values.push_back(v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (values.size() != 4 || values[2] < 1 || values[3] < 1) return false;
  *rect = values;
  return true;
}

bool ParseFormat(const std::string& text, std::string* format) {
  std::string f;
  for (char c : text) f.push_back(char(std::tolower(static_cast<unsigned char>(c))));
  if (!f.empty() && f[0] == '.') f.erase(0, 1);
  if (f == "tif") f = "tiff";
  if (f == "jpg") f = "jpeg";
  if (f != "png" && f != "tiff" && f != "jpeg") return false;
  *format = f;
  return true;
}

}  // namespace

bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* why) {
  *line = CommandLine{};
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      if (arg == "-" || optionsEnded || arg.empty() || arg[0] != '-') {
        line->files.push_back(arg);
        continue;
      }
      *why = "unknown option '" + arg + "'";
      return false;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = arg, value;
    bool hasValue = false;
    const size_t eq = arg.find('=');
    if (eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    const auto flag = [&](bool* target) {
      if (hasValue) {
        *why = "option " + name + " takes no value";
        return false;
      }
      *target = true;
      return true;
    };
    const auto takeValue = [&]() {
      if (hasValue) return true;
      if (i + 1 >= argc) {
        *why = "option " + name + " needs a value";
        return false;
      }
      value = argv[++i];
      return true;
    };
    const auto bad = [&](const std::string& expected) {
      *why = "option " + name + ": '" + value + "' is not " + expected;
      return false;
    };
    int number = 0;
    if (name == "--help") {
      if (!flag(&line->help)) return false;
    } else if (name == "--info") {
      if (!flag(&line->info)) return false;
    } else if (name == "--quiet") {
      if (!flag(&line->quiet)) return false;
    } else if (name == "--progress") {
      if (!flag(&line->progress)) return false;
    } else if (name == "--no-advance-state") {
      if (!flag(&line->noAdvanceState)) return false;
    } else if (name == "--dialog") {
      if (!flag(&line->dialog)) return false;
    } else if (name == "--no-dialog") {
      if (!flag(&line->noDialog)) return false;
    } else if (name == "--dialog-script") {
      if (!takeValue()) return false;
      if (value.empty()) return bad("a script file");
      line->dialogScript = value;
    } else if (name == "--plugin") {
      if (!takeValue()) return false;
      line->plugin = value;
    } else if (name == "--param") {
      if (!takeValue()) return false;
      if (value.find('=') == std::string::npos) return bad("KEY=VALUE");
      line->params.push_back(value);
    } else if (name == "--play") {
      if (!takeValue()) return false;
      line->playFile = value;
    } else if (name == "--record") {
      if (!takeValue()) return false;
      line->recordFile = value;
    } else if (name == "--mask") {
      if (!takeValue()) return false;
      line->maskFile = value;
    } else if (name == "--rect") {
      if (!takeValue()) return false;
      std::vector<int> rect;
      if (!ParseRect(value, &rect)) return bad("X,Y,W,H (whole numbers, W and H at least 1)");
      line->rect = rect;
    } else if (name == "--out-dir") {
      if (!takeValue()) return false;
      if (value.empty()) return bad("a folder");
      line->outDir = value;
    } else if (name == "--format") {
      if (!takeValue()) return false;
      if (!ParseFormat(value, &line->format)) return bad("png, tiff or jpeg");
    } else if (name == "--threads") {
      if (!takeValue()) return false;
      if (!ParseInt(value, 0, 1024, &number)) return bad("a number of threads from 0 (all cores) to 1024");
      line->threads = number;
    } else if (name == "--compression") {
      if (!takeValue()) return false;
      if (!ParseInt(value, 0, 9, &number)) return bad("a compression level from 0 to 9");
      line->compression = number;
    } else if (name == "--quality") {
      if (!takeValue()) return false;
      if (!ParseInt(value, 1, 100, &number)) return bad("a JPEG quality from 1 to 100");
      line->quality = number;
    } else {
      *why = "unknown option '" + name + "'";
      return false;
    }
  }
  if (line->help) return true;
  if (line->info) {
    if (!line->files.empty()) {
      *why = "--info takes no files";
      return false;
    }
    return true;
  }
  if (line->noDialog && (line->dialog || !line->dialogScript.empty())) {
    *why = "--no-dialog cannot go with --dialog or --dialog-script";
    return false;
  }
  if (!line->format.empty() && line->outDir.empty()) {
    *why = "--format goes with --out-dir; a single OUTPUT's extension names its format";
    return false;
  }
  if (line->outDir.empty() && line->files.size() != 2) {
    *why = line->files.size() < 2 ? "an INPUT and an OUTPUT file are needed" : "too many files: give INPUT OUTPUT, or --out-dir DIR INPUT...";
    return false;
  }
  if (!line->outDir.empty() && line->files.empty()) {
    *why = "--out-dir needs at least one INPUT";
    return false;
  }
  return true;
}

const char* UsageText() {
  return R"(Usage: filterhost [OPTIONS] INPUT OUTPUT
       filterhost [OPTIONS] --out-dir DIR INPUT...
       filterhost [--plugin MODULE] --info

Runs a filter plug-in module over image files (PNG, TIFF, JPEG), as an image
editor runs a filter, and writes the result. The output format follows
OUTPUT's extension (.png, .tif/.tiff, .jpg/.jpeg).

Filter:
  --plugin MODULE      the plug-in module (default: plugins/dog.so beside filterhost)
  --param KEY=VALUE    plays back one value; KEY is the four-character key or
                       the readable name (see --info). Repeatable.
  --play FILE          plays back a recorded script (JSON); --param values
                       override its values
  --record FILE        saves the values the plug-in recorded, as a JSON script
  --info               lists the module's name, modes and keys with their ranges
Without --param and --play the plug-in uses its last-used values.

Dialog:
  --dialog             shows the plug-in's dialog (needs a display), starting
                       from the given or last-used values
  --no-dialog          never shows it
  --dialog-script FILE runs the dialog under the actions of FILE, with or
                       without a display (click ITEM, type ITEM TEXT, key NAME,
                       bar ITEM PART, thumb ITEM POSITION, snapshot FILE, wait)
With neither, a single INPUT gets the dialog when a display is there and no
values were given; otherwise the given or last-used values are played back.

Selection:
  --mask FILE          8-bit grey image of the input's size: 255 filters fully,
                       0 leaves the pixel as it was, values between blend
  --rect X,Y,W,H       the filter rectangle (default: the mask's bounding box,
                       or the whole image); pixels outside stay untouched

Batches:
  --out-dir DIR        filters every INPUT into DIR under its own name
  --format FMT         output format of a batch: png, tiff or jpeg (default: kept)

Output and run:
  --compression N      zlib level 0..9 for PNG and deflate TIFF
  --quality N          JPEG quality 1..100
  --threads N          worker threads of the filter (0: every core)
  --quiet              no progress bar
  --progress           progress lines even when stderr is not a terminal
  --no-advance-state   drive the run with continue calls (a host without advanceState)
  --help               this text

Ctrl-C cancels the run: no output is written. A second Ctrl-C ends at once.

Exit status: 0 success; 1 the plug-in failed; 2 bad usage, an unreadable or
unsupported input or an output that cannot be written; 3 cancelled; 4 some
files of a batch failed.
)";
}

}  // namespace filterhost
