// Parsing filterhost's command line against the table of options.
#include "host/cli/command_line.h"

#include "host/cli/options.h"

namespace filterhost {

namespace {

// Checks that concern several options together, after every one was read.
bool CheckCombination(const CommandLine& line, std::string* why) {
  // Help and version win over every conflict below, so these options work together with any others
  // that parsed.
  if (line.help || line.version) return true;
  // These two need no files and end the checks here, so the rules below do not apply to them.
  if (line.info || line.forget) {
    if (!line.files.empty()) {
      *why = std::string(line.info ? "--info" : "--forget") + " takes no files";
      return false;
    }
    return true;
  }
  if (line.noDialog && (line.dialog || !line.dialogScript.empty())) {
    *why = "--no-dialog cannot go with --dialog or --dialog-script";
    return false;
  }
  // Only the second of exactly two files can mean standard output. The format check comes before
  // the count, so --format with a lone file reports the format.
  const bool toStdout = line.outDir.empty() && line.files.size() == 2 && line.files[1] == "-";
  if (!line.format.empty() && line.outDir.empty() && !toStdout) {
    *why = "--format goes with --out-dir or OUTPUT -; a single OUTPUT's extension names its format";
    return false;
  }
  // Batch outputs are named after their inputs, and standard input has no name. A "-" given after
  // "--" counts as standard input too, since files keeps only the text.
  if (!line.outDir.empty())
    for (const std::string& file : line.files)
      if (file == "-") {
        *why = "standard input (-) cannot be part of a batch; give INPUT OUTPUT";
        return false;
      }
  // Past this check, a run without --out-dir has exactly two files.
  if (line.outDir.empty() && line.files.size() != 2) {
    *why = line.files.size() < 2 ? "an INPUT and an OUTPUT file are needed"
                                 : "too many files: give INPUT OUTPUT, or --out-dir DIR INPUT...";
    return false;
  }
  if (!line.outDir.empty() && line.files.empty()) {
    *why = "--out-dir needs at least one INPUT";
    return false;
  }
  return true;
}

// Appends text to *out, which stands at column `column`, wrapped at 80
// columns; the lines after the first are indented by indent blanks.
void AppendWrapped(const std::string& text, size_t column, size_t indent, std::string* out) {
  // True until a word stands on the line: the first word gets no blank before it, as the caller
  // has already padded up to column.
  bool lineEmpty = true;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    // The 1 is the blank before the word. At column 74 a word of 5 still fits, ending at 80, and
    // one of 6 moves down. A word too long for any line is put on its own line uncut.
    if (!lineEmpty && column + 1 + word.size() > 80) {
      *out += "\n" + std::string(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      *out += ' ';
      ++column;
    }
    *out += word;
    column += word.size();
    lineEmpty = false;
    // Steps over the blank; after the last word start lies past the end and the loop stops.
    start = end + 1;
  }
  *out += '\n';
}

// What follows a group's options in --help.
const char* GroupNote(const std::string& group) {
  if (group == "Filter") return "Without --param and --play the plug-in uses its last-used values.\n";
  if (group == "Dialog")
    return "With neither, a single INPUT gets the dialog when no values were given, a\n"
           "display is there, standard input and standard error are terminals and the\n"
           "process is in the terminal's foreground (not a script, a pipe or a job run\n"
           "with &); otherwise the given or last-used values are played back.\n";
  return "";
}

std::string BuildUsage() {
  std::string text = R"(Usage: filterhost [OPTIONS] INPUT OUTPUT
       filterhost [OPTIONS] --out-dir DIR INPUT...
       filterhost [--plugin MODULE] --info | --forget
       filterhost --version | -V | --help | -h

Runs a filter plug-in module over image files (PNG, TIFF, JPEG), as an image
editor runs a filter, and writes the result. The output format follows
OUTPUT's extension (.png, .tif/.tiff, .jpg/.jpeg). INPUT - reads standard
input, OUTPUT - writes standard output (in the format of --format, else the
input's).
)";
  constexpr size_t kSummaryColumn = 23;
  // Empty at first, so the first option prints its heading and no note. Options of one group must
  // be adjacent in the table, or the heading would appear again.
  std::string group;
  for (const OptionInfo& o : Options()) {
    if (o.group != group) {
      text += GroupNote(group);
      group = o.group;
      text += "\n" + group + ":\n";
    }
    std::string head = std::string("  ") + o.name + (o.argument ? std::string(" ") + o.argument : "");
    // Pads to the summary column: "  --out-dir DIR" has 15 characters and gets 8 blanks. A head of
    // 23 or more gets one blank, and its summary starts further right.
    head += std::string(head.size() < kSummaryColumn ? kSummaryColumn - head.size() : 1, ' ');
    text += head;
    AppendWrapped(o.summary, head.size(), kSummaryColumn, &text);
  }
  // The loop writes a note only when the next group starts, so the last one is still due.
  text += GroupNote(group);
  text += "\nCtrl-C cancels the run: no output is written. A second Ctrl-C ends at once.\n\n";
  std::string exits = "Exit status:";
  for (const ExitMeaning& e : ExitMeanings()) exits += " " + std::to_string(e.status) + " " + e.summary + ";";
  // Turns the semicolon after the last meaning into the full stop.
  exits.back() = '.';
  AppendWrapped(exits, 0, 0, &text);
  return text;
}

// The one-letter forms that every program's users try first.
std::string LongForm(const std::string& arg) {
  if (arg == "-h") return "--help";
  if (arg == "-V") return "--version";
  return arg;
}

}  // namespace

// Reads the arguments from left to right, applying each option at once, and checks combinations at
// the end. On failure why holds the message and line what was read until then.
bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* why) {
  *line = CommandLine{};
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    // After "--" nothing is an option any more, so "-h" is then a file name.
    const std::string arg = optionsEnded ? std::string(argv[i]) : LongForm(argv[i]);
    if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      // A lone "-" and an empty argument count as files; anything else with a single dash is
      // unknown.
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
    // Only the first "=" splits: "--out-dir=a=b" gives the value "a=b". Without one, substr takes
    // the whole argument as the name.
    const size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const OptionInfo* option = FindOption(name);
    if (!option) {
      *why = "unknown option '" + name + "'";
      return false;
    }
    std::string value;
    if (eq != std::string::npos) {
      if (!option->argument) {
        *why = "option " + name + " takes no value";
        return false;
      }
      value = arg.substr(eq + 1);
    } else if (option->argument) {
      if (i + 1 >= argc) {
        *why = "option " + name + " needs a value";
        return false;
      }
      // The next argument is the value whatever it looks like, even with leading dashes, and ++i
      // keeps the loop from reading it again.
      value = argv[++i];
    }
    std::string expected;
    if (!option->apply(value, line, &expected)) {
      *why = "option " + name + ": '" + value + "' is not " + expected;
      return false;
    }
  }
  return CheckCombination(*line, why);
}

const char* UsageText() {
  // Built on the first call and kept, so the returned pointer stays valid between calls.
  static const std::string text = BuildUsage();
  return text.c_str();
}

}  // namespace filterhost
