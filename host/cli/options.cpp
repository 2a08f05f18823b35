// The table of filterhost's options and what each one stores.
#include "host/cli/options.h"

#include "host/cli/command_line.h"
#include "host/cli/exit_status.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace filterhost {

namespace {

// Reads a whole decimal number within low..high and writes *value only on success. The bounds must
// fit an int, since the result is narrowed to one after the range check.
bool ParseInt(const std::string& text, long low, long high, int* value) {
  // For an empty text strtol stops at once on the terminating zero, which the test below would
  // take for a clean end, and the result would be 0.
  if (text.empty()) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old error would
  // otherwise refuse a good number.
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  // *end is the first character not used: "12x" stops at x and "abc" at a, and both are refused.
  if (errno || *end || v < low || v > high) return false;
  *value = int(v);
  return true;
}

// Splits at commas and checks each piece as it goes: "10,20,300,200" gives x 10, y 20, width 300
// and height 200. *rect is written only when the whole text is good.
bool ParseRect(const std::string& text, std::vector<int>* rect) {
  std::vector<int> values;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    int v = 0;
    // An empty piece fails in ParseInt(), so "1,,3,4" and a trailing comma are refused. Zero
    // passes here for every piece, because X and Y may be 0; the width and height are held to at
    // least 1 after the loop.
    if (!ParseInt(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), 0, 32767, &v))
      return false;
    values.push_back(v);
    // The piece without a comma behind it is the last one, and it has been stored by now.
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // The count is tested first, so that values[2] and values[3] are read only when they exist.
  if (values.size() != 4 || values[2] < 1 || values[3] < 1) return false;
  *rect = values;
  return true;
}

// Reduces the accepted spellings to png, tiff or jpeg: ".TIF" becomes ".tif", then "tif", then
// "tiff". Later code relies on this form, putting a dot before it to ask FormatFromPath() for the
// format.
bool ParseFormat(const std::string& text, std::string* format) {
  std::string f;
  // The cast matters for bytes above 127: tolower on a negative char is undefined.
  for (char c : text) f.push_back(char(std::tolower(static_cast<unsigned char>(c))));
  // Takes off one dot only, so "..png" is refused.
  if (!f.empty() && f[0] == '.') f.erase(0, 1);
  if (f == "tif") f = "tiff";
  if (f == "jpg") f = "jpeg";
  if (f != "png" && f != "tiff" && f != "jpeg") return false;
  *format = f;
  return true;
}

// A whole number from low to high into *target, or *expected names the range.
bool StoreNumber(const std::string& value, long low, long high, const char* what, std::optional<int>* target,
                 std::string* expected) {
  // The target is an optional, so a given 0 stays distinct from an option left out: main() tests
  // for presence, and --compression 0 or --threads 0 is passed on as a real setting. On failure
  // the target keeps its state.
  int number = 0;
  if (!ParseInt(value, low, high, &number)) {
    *expected = what;
    return false;
  }
  *target = number;
  return true;
}

// Takes any text, the empty one included. main.cpp tests these strings with empty(), so an empty
// value there counts as the option not being given. The result is true so that a table row can
// return the call directly.
bool Store(const std::string& value, std::string* target) {
  *target = value;
  return true;
}

// A value that must not be empty.
bool StoreText(const std::string& value, const char* what, std::string* target, std::string* expected) {
  // For the rows that use this, an empty string already has a meaning: main() takes an empty
  // outDir as a run on a single file and an empty dialogScript as no script. Storing one would
  // silently change the kind of run.
  if (value.empty()) {
    *expected = what;
    return false;
  }
  *target = value;
  return true;
}

using L = CommandLine;
using S = const std::string&;
using E = std::string*;

// One row per option: name, argument name (null for a flag), group, short text, manual text, kind
// of value, and the function that stores it. That function returns false with the expected form in
// its last parameter when the value is wrong; a flag's function returns the true it has just
// assigned. Keep the rows of a group together, since the manual page starts a heading at each
// change of group. Backquotes in the manual text must be paired, as they switch bold on and off.
// The kind decides what the bash completion offers after the option.
const std::vector<OptionInfo> kOptions = {
    // Filter values
    {"--plugin", "MODULE", "Filter",
     "the plug-in module (default: plugins/dog.so beside filterhost, or when installed ../lib/filterhost/dog.so)",
     "the plug-in module to run (a shared library whose entry point is `main`); a name without a folder is a file "
     "in the current folder. Default: `plugins/dog.so` beside the program (the build folder), or "
     "`../lib/filterhost/dog.so` from its folder in an installed tree.", ValueKind::kModule,
     [](S v, L* l, E) { return Store(v, &l->plugin); }},
    {"--param", "KEY=VALUE", "Filter",
     "plays back one value; KEY is the four-character key or the readable name (see --info). Repeatable.",
     "plays back one value to the plug-in (with the dialog left out unless `--dialog` asks for it). KEY is the "
     "four-character key (`DOGa`) or its readable name (`First width`, `first-width` and `firstwidth` are the same "
     "name); repeat for several keys. A number is written as in JSON (`1.5`, `-2`, `4e-1`; no hex, no leading "
     "`+` or `.`), and `nan`, `inf`, `-inf` are words for those values. A key the module does not describe, a value "
     "that does not parse as the key's type, one beyond a double (`1e400`, `1e-400`), `nan`, or one outside its "
     "range is refused with the list of valid keys: the plug-in would otherwise quietly keep its last-used value.",
     ValueKind::kKeyValue,
     [](S v, L* l, E e) {
       // Only the form is checked here. Whether the key exists and the value suits it needs the
       // module's description, which main() loads after the command line is parsed and hands to
       // BuildPlayback().
       if (v.find('=') == std::string::npos) {
         *e = "KEY=VALUE";
         return false;
       }
       // Appends, where the other rows overwrite, so that several --param options are all kept, in
       // the order given.
       l->params.push_back(v);
       return true;
     }},
    {"--play", "FILE", "Filter", "plays back a recorded script (JSON); --param values override its values",
     "plays back a script file (see Script files), checked like `--param` with the same grammar of numbers, "
     "except that a value outside its range is played back with a one-line notice that names the end of the range "
     "the plug-in holds it to: a recorded run may hold one that the dialog let through (a width typed as 7, say, "
     "which that run used as typed), and the plug-in clamps it to the range, so the replay filters with 4 and "
     "differs from the recorded run, as the notice says. `--param` values given as well override the file's.",
     ValueKind::kFile, [](S v, L* l, E) { return Store(v, &l->playFile); }},
    {"--record", "FILE", "Filter", "saves the values the plug-in recorded, as a JSON script",
     "after a successful run, saves the values that the plug-in recorded as a script file, written as the output "
     "is (beside it, renamed into place when whole). In a batch the last successful file's values are kept; of runs "
     "recording to one file at once, the last to finish. FILE may not be an input, an output or the mask of the "
     "run, and a FILE that cannot be written (a missing or read-only folder, a folder of that name) is found "
     "before the run: exit status 2, no output written.",
     ValueKind::kFile, [](S v, L* l, E) { return Store(v, &l->recordFile); }},
    {"--strict", nullptr, "Filter",
     "refuses an image that the output format cannot hold as it is, instead of converting it",
     "refuses an image that the output format cannot hold as it is (exit status 2), instead of converting it: "
     "without it, an image with alpha or at 16 bits is written as JPEG with the alpha composited over white and "
     "16 bits rounded to 8, with a notice.",
     ValueKind::kNone, [](S, L* l, E) { return l->strict = true; }},
    {"--allow-unchanged", nullptr, "Filter",
     "passes images in modes the module does not filter through unchanged, with a notice, instead of refusing them",
     "an image in a mode that the module does not filter (for the Difference of Gaussians: 32-bit, multichannel) "
     "is refused with exit status 2, since the output would be the input unchanged; with this option it is "
     "passed through unchanged with a notice on stderr, so that a batch can carry such files along.",
     ValueKind::kNone, [](S, L* l, E) { return l->allowUnchanged = true; }},
    {"--forget", nullptr, "Filter", "resets the last-used values to the module's defaults, and exits",
     "resets the last-used values that the plug-in keeps in its preferences file to the module's defaults (those "
     "that `--info` lists), leaving the rest of the file as it was, says so, and exits.",
     ValueKind::kNone, [](S, L* l, E) { return l->forget = true; }},
    {"--info", nullptr, "Filter", "lists the module's name, modes and keys with their ranges",
     "lists the module's name, menu category, the image modes it filters and its keys with type, range, default "
     "and unit, read from the module file's own description, and exits. A module without a readable description "
     "(no resources, or damaged ones) is said so, with what is missing (exit status 2); such a module takes no "
     "`--param` or `--play` value, since none could be checked against its keys.",
     ValueKind::kNone, [](S, L* l, E) { return l->info = true; }},

    // Dialog
    {"--dialog", nullptr, "Dialog",
     "shows the plug-in's dialog (needs a display), starting from the given or last-used values",
     "shows the plug-in's dialog (it needs a display), starting from the given (`--param`, `--play`) or last-used "
     "values. Without a display the run is refused with exit status 2.",
     ValueKind::kNone, [](S, L* l, E) { return l->dialog = true; }},
    {"--no-dialog", nullptr, "Dialog", "never shows it",
     "never shows the dialog: the given or last-used values are played back.", ValueKind::kNone,
     [](S, L* l, E) { return l->noDialog = true; }},
    {"--dialog-script", "FILE", "Dialog",
     "runs the dialog under the actions of FILE, with or without a display (click ITEM, type ITEM TEXT, key NAME, "
     "bar ITEM PART, thumb ITEM POSITION, snapshot FILE, wait)",
     "runs the dialog under the actions of FILE, with or without a display: `click ITEM`, `type ITEM TEXT`, "
     "`key NAME`, `bar ITEM PART`, `thumb ITEM POSITION`, `snapshot FILE`, `wait`.",
     ValueKind::kFile, [](S v, L* l, E e) { return StoreText(v, "a script file", &l->dialogScript, e); }},

    // Selection
    {"--mask", "FILE", "Selection",
     "grey or RGB image of the input's size (its brightness): white filters fully, black leaves the pixel as it "
     "was, greys between blend",
     "an image of the input's size, handed to the plug-in as the host's selection: 8-bit grey as it is; 16-bit "
     "grey, grey with alpha and RGB (8 or 16 bits, with or without alpha) by their brightness, as a conversion to "
     "grey gives it (Rec. 709 weights on the stored values, 0.2126 R + 0.7152 G + 0.0722 B), times the alpha, "
     "rounded to a byte. The result is put back through it, per colour sample: output = (filtered × m + original "
     "× (255 − m) + 127) / 255 (integer division), m the mask byte: 255 takes the filtered pixel, 0 keeps the "
     "original. A mask that selects nothing (all 0) is refused.",
     ValueKind::kImage, [](S v, L* l, E) { return Store(v, &l->maskFile); }},
    {"--rect", "X,Y,W,H", "Selection",
     "the filter rectangle (default: the mask's bounding box, or the whole image); pixels outside stay untouched",
     "the filter rectangle, in pixels from the top left. Default: the bounding box of the mask's nonzero pixels, "
     "or the whole image. Pixels outside it are never changed. A rectangle that reaches past the image is clipped "
     "to it with a notice; one that starts outside it is refused.",
     ValueKind::kText,
     [](S v, L* l, E e) {
       std::vector<int> rect;
       // Checks the rectangle on its own terms only: the image's size is not known while the
       // command line is being read, so "30000,0,5,5" passes here whatever the input.
       if (!ParseRect(v, &rect)) {
         *e = "X,Y,W,H (whole numbers, W and H at least 1)";
         return false;
       }
       // Reached only with four checked values, so a refused text leaves the rectangle in *l as it
       // was.
       l->rect = rect;
       return true;
     }},

    // Batches
    {"--out-dir", "DIR", "Batches", "filters every INPUT into DIR under its own name",
     "every INPUT is filtered into DIR (made when missing) under its own name. A file that fails is reported and "
     "the others go on.",
     ValueKind::kFolder, [](S v, L* l, E e) { return StoreText(v, "a folder", &l->outDir, e); }},
    {"--format", "FMT", "Batches",
     "output format of a batch or of OUTPUT -: png, tiff or jpeg (default: kept)",
     "the output format of a batch, or of OUTPUT `-` (standard output): `png`, `tiff` or `jpeg` (in a batch the "
     "extension becomes `.png`, `.tif` or `.jpg`). Default: each input's own format.",
     ValueKind::kFormat,
     [](S v, L* l, E e) {
       // ParseFormat() writes to l->format only when it succeeds, and then the reduced name:
       // --format JPG stores "jpeg".
       if (ParseFormat(v, &l->format)) return true;
       *e = "png, tiff or jpeg";
       return false;
     }},

    // Output and run
    {"--compression", "N", "Output and run", "zlib level 0..9 for PNG and deflate TIFF",
     "zlib level 0 to 9 for PNG and deflate-compressed TIFF output (default 2); with a JPEG output it has no "
     "effect, and a notice says so.", ValueKind::kText,
     [](S v, L* l, E e) { return StoreNumber(v, 0, 9, "a compression level from 0 to 9", &l->compression, e); }},
    {"--quality", "N", "Output and run", "JPEG quality 1..100",
     "JPEG quality 1 to 100 (default 92); with a PNG or TIFF output it has no effect, and a notice says so.",
     ValueKind::kText,
     [](S v, L* l, E e) { return StoreNumber(v, 1, 100, "a JPEG quality from 1 to 100", &l->quality, e); }},
    {"--in-place", nullptr, "Output and run", "lets an OUTPUT be its own INPUT, which the result then replaces",
     "lets an OUTPUT (or a batch's output) be the INPUT itself, which the result then replaces once it is whole. "
     "Without it such a run is refused with exit status 2: the original would be lost. The same file counts "
     "through links too (the same device and inode), the mask included.",
     ValueKind::kNone, [](S, L* l, E) { return l->inPlace = true; }},
    {"--threads", "N", "Output and run", "worker threads of the filter (0: every core)",
     "worker threads the filter may use (0, the default: every core). The result is the same for every N.",
     ValueKind::kText,
     [](S v, L* l, E e) {
       // 0 is a valid value and is stored as such; main() then hands it to both the platform's
       // worker limit and the image writer's thread setting.
       return StoreNumber(v, 0, 1024, "a number of threads from 0 (all cores) to 1024", &l->threads, e);
     }},
    {"--max-memory", "SIZE", "Output and run",
     "caps the memory of the run (K, M, G suffixes; default: the memory available at the start)",
     "caps the memory the run may take, in bytes or with a suffix K, M or G (1024, 1024², 1024³): the image "
     "readers' budgets, the page being filtered, the plug-in's images in memory (beyond what is left they go to "
     "image files, as the plug-in allows) and a TIFF read from standard input. A file whose header already asks "
     "for more is refused before it is decoded, with both figures (exit status 2). The variable "
     "`FILTERHOST_MAX_MEMORY` sets it when the option is not given; with neither, the limit is the memory "
     "available when the run starts.",
     ValueKind::kText,
     [](S v, L* l, E e) {
       uint64_t bytes = 0;
       // The same parser reads FILTERHOST_MAX_MEMORY in main.cpp, so both accept the same
       // spellings.
       if (!ParseSize(v, &bytes)) {
         *e = "a size (a whole number of bytes, or with K, M or G)";
         return false;
       }
       // Never 0, since ParseSize() refuses it. ChooseMemoryLimit() relies on that: it uses 0 to
       // say that no limit was given and that the memory available at the start counts.
       l->maxMemory = bytes;
       return true;
     }},
    {"--quiet", nullptr, "Output and run", "no progress bar",
     "no progress bar. Without it, a terminal on stderr shows the run's progress, reading, filtering and writing "
     "as one bar (two fifths, one fifth and two fifths of it), with percentage, phase and time left, and after a "
     "run "
     "that succeeded one line with the image's size and the time each phase took: `filterhost: photo.png -> "
     "out.png: 600 x 400 RGB 8-bit in 0.05 s (reading 0.01, filtering 0.01, writing 0.03)`.",
     ValueKind::kNone, [](S, L* l, E) { return l->quiet = true; }},
    {"--progress", nullptr, "Output and run", "progress lines even when stderr is not a terminal",
     "progress as plain lines (`filterhost: FILE: 40% filtering`) at every tenth of the whole run (reading, "
     "filtering, writing) when stderr is not a terminal, for logs.",
     ValueKind::kNone, [](S, L* l, E) { return l->progress = true; }},
    {"--no-advance-state", nullptr, "Output and run",
     "drive the run with continue calls (a host without advanceState)",
     "drives the run as a host without the advance-state procedure does: the host calls the plug-in once per step. "
     "The result is the same.",
     ValueKind::kNone, [](S, L* l, E) { return l->noAdvanceState = true; }},
    {"--version", nullptr, "Output and run", "the versions of filterhost, the module and the image libraries (-V)",
     "prints the version of `filterhost`, the module's name and version from its resources, and the versions of "
     "libpng, libtiff and libjpeg in use, and exits. `-V` is the same.",
     ValueKind::kNone, [](S, L* l, E) { return l->version = true; }},
    {"--help", nullptr, "Output and run", "this text (-h)", "prints the usage and exits. `-h` is the same.",
     ValueKind::kNone,
     [](S, L* l, E) { return l->help = true; }},
};

// Each row holds a status, a short text and the manual's text. ManualPage() prints the rows in
// this order and passes the last text through Roff(), so its backquotes must be paired too. A new
// exit status needs a row here, or the manual page will not list it.
const std::vector<ExitMeaning> kExitMeanings = {
    {kExitSuccess, "success", "success"},
    {kExitPlugInError, "the plug-in failed",
     "the plug-in ended the run with an error; the message names its code and meaning, e.g. `-108 (memory full)`"},
    {kExitBadInput,
     "bad usage, an unreadable or unsupported input, a mode the module does not filter, pages or frames the "
     "output cannot hold, or an output that cannot be written",
     "bad usage; an unreadable, truncated, corrupt, empty or unsupported input; a document over 32767 pixels a "
     "side or larger than the plug-in's working copy holds; a file beyond its reading budget; an image in a mode "
     "the module does not filter (without `--allow-unchanged`); a TIFF of several pages for a PNG or JPEG output; "
     "an animated PNG; with `--strict`, an image the output format cannot hold as it is; an output or a `--record` file that cannot be written (missing folder, no permission, full "
     "disk); a module that cannot be loaded; `--dialog` without a display"},
    {kExitCancelled, "cancelled by the user (Ctrl-C, SIGTERM, the dialog's Cancel)",
     "the user cancelled: Ctrl-C or SIGTERM (while reading, filtering or writing), or the dialog's Cancel"},
    {kExitBatchFailed, "some files of a batch failed", "some files of a batch failed"},
    {kExitDeclined, "the plug-in declined the image by itself and left it unchanged",
     "the plug-in declined the image by itself (−128 without a cancel) and left it unchanged; the message says why, "
     "for the Difference of Gaussians \"the image is narrower than 15 pixels\""},
};

}  // namespace

// Reads digits with at most one suffix letter in either case: "512M" is 512 shifted left by 20,
// which is 536870912. *bytes is written only on success. A sign, a leading space, a fraction or a
// zero is refused.
bool ParseSize(const std::string& text, uint64_t* bytes) {
  // Counts the leading digits, so that what stands behind them can be judged before any number is
  // converted.
  size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  // Eighteen digits stay below 10^18, which fits in 64 bits, so the conversion below cannot
  // overflow. At most one character may follow the digits: "4G" goes on to the suffix test, while
  // "4GB" is refused here.
  if (digits == 0 || digits > 18 || text.size() > digits + 1) return false;
  // The suffix as a power of two: 10, 20 or 30 bits, and 0 for plain bytes.
  int shift = 0;
  if (text.size() > digits) {
    switch (std::tolower(static_cast<unsigned char>(text[digits]))) {
      case 'k': shift = 10; break;
      case 'm': shift = 20; break;
      case 'g': shift = 30; break;
      // Any other single character ends here, such as the point of "4." or the T of "2T".
      default: return false;
    }
  }
  const uint64_t number = std::strtoull(text.substr(0, digits).c_str(), nullptr, 10);
  // Tested before the shift, since bits pushed out at the top would be lost without a sign. The
  // bound keeps the result below 2^63: with G the largest number accepted is 2^33 - 1, or
  // 8589934591, and one more is refused.
  if (number == 0 || number > (uint64_t(1) << (63 - shift)) - 1) return false;
  *bytes = number << shift;
  return true;
}

const std::vector<ExitMeaning>& ExitMeanings() { return kExitMeanings; }

// A reference to the one constant table, whose order decides the order of the manual page and of
// the completion's option list.
const std::vector<OptionInfo>& Options() { return kOptions; }

// Compares the whole name, dashes included and case kept, so "--form" does not find --format. The
// short forms -h and -V are not in the table and give null, as any unknown name does; the caller
// has to test for that. A pointer that is returned stays valid while the program runs, because the
// table is constant.
const OptionInfo* FindOption(const std::string& name) {
  for (const OptionInfo& o : kOptions)
    if (name == o.name) return &o;
  return nullptr;
}

}  // namespace filterhost
