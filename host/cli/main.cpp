// filterhost: runs a filter plug-in module over image files from the shell.
#include "host/cli/batch.h"
#include "host/cli/command_line.h"
#include "host/cli/filter_file.h"
#include "host/cli/forget_values.h"
#include "host/cli/interrupt.h"
#include "host/cli/option_notices.h"
#include "host/cli/options.h"
#include "host/cli/person_at_terminal.h"
#include "host/cli/record_file.h"
#include "host/cli/script_values.h"
#include "host/cli/shown_names.h"
#include "host/cli/standard_streams.h"
#include "host/cli/user_files.h"
#include "host/core/module_description.h"
#include "host/core/module_version.h"
#include "host/imageio/atomic_file.h"
#include "host/imageio/library_versions.h"
#include "platform/control.h"
#include "platform/display_events.h"

#include <cstdio>
#include <cstdlib>

using namespace filterhost;

namespace {

int PrintInfo(const std::string& modulePath, const hostcore::ModuleDescription& d) {
  std::printf("%s\n", modulePath.c_str());
  std::printf("name: %s\n", d.name.c_str());
  std::printf("category: %s\n", d.category.c_str());
  std::string modes;
  for (SInt16 mode : d.modes) modes += (modes.empty() ? "" : ", ") + hostcore::ModeText(mode);
  std::printf("modes: %s\n", modes.c_str());
  // The bash completion reads this text back: its awk script starts at the line beginning with
  // `keys` and takes each later line indented by two spaces as one key, the first word being the
  // code and the text after it, up to a colon, the readable name. Changing the heading or the
  // indent breaks the completion of --param.
  std::printf("keys (--param KEY=VALUE, KEY the code or the name):\n");
  for (const hostcore::ParameterInfo& p : d.parameters)
    std::printf("  %s\n", hostcore::DescribeParameter(p).c_str());
  return kExitSuccess;
}

// The program's, the module's and the image libraries' versions. A module
// that cannot be read is said so; the rest is still printed.
int PrintVersion(const std::string& modulePath) {
  std::printf("filterhost %s\n", FILTERHOST_VERSION);
  hostcore::ModuleDescription d;
  std::string why;
  if (hostcore::LoadModuleDescription(modulePath, &d, &why)) {
    const std::string version = hostcore::ModuleVersionText(modulePath);
    std::printf("module: %s %s (%s)\n", d.name.c_str(), version.empty() ? "(no version)" : version.c_str(),
                modulePath.c_str());
  } else {
    std::printf("module: %s: %s\n", modulePath.c_str(), why.c_str());
  }
  std::printf("%s\n%s\n%s\n", imageio::PngLibraryVersion().c_str(), imageio::TiffLibraryVersion().c_str(),
              imageio::JpegLibraryVersion().c_str());
  return kExitSuccess;
}

// The module to load: --plugin's file (a bare name is one in the current
// folder, not a library for the system to search for), else the default.
std::string ModulePath(const CommandLine& line) {
  if (line.plugin.empty()) return hostcore::DefaultModulePath();
  if (line.plugin.find('/') == std::string::npos) return "./" + line.plugin;
  return line.plugin;
}

int Forget(const std::string& modulePath) {
  hostcore::ModuleDescription description;
  std::string why, said;
  if (!hostcore::LoadModuleDescription(modulePath, &description, &why)) {
    Report(modulePath + ": " + why);
    return kExitBadInput;
  }
  if (!ForgetLastUsedValues(description, &said, &why)) {
    Report(why);
    return kExitBadInput;
  }
  Report(said);
  return kExitSuccess;
}

// Whether the plug-in shows its dialog: --dialog-script always (scripted,
// display or not), --dialog only on a display, and with neither option a
// single file without given values when a display is there and a person at
// the terminal (a script or a background job would wait on the dialog).
bool ChooseDialog(const CommandLine& line, bool* showDialog, std::string* why) {
  *showDialog = false;
  if (line.noDialog) return true;
  if (!line.dialogScript.empty()) {
    PlatformSetDialogBackend(kPlatformDialogScripted);
    if (PlatformSetDialogScriptFile(line.dialogScript.c_str()) != noErr) {
      *why = line.dialogScript + ": the dialog script cannot be read";
      return false;
    }
    *showDialog = true;
    return true;
  }
  const bool valuesGiven = !line.playFile.empty() || !line.params.empty();
  if (!line.dialog && (valuesGiven || !line.outDir.empty() || !PersonAtTerminal())) return true;
  const bool display = PlatformDialogBackendInUse() == kPlatformDialogWindow;
  if (line.dialog && !display) {
    *why = "--dialog needs a display, and none opens (is DISPLAY set?); give the values with --param KEY=VALUE "
           "(see --info) or --play FILE, or drive the dialog with --dialog-script FILE";
    return false;
  }
  *showDialog = display;
  return true;
}

// The image files of this run: the inputs, the outputs and the mask.
std::vector<std::string> ImageFilesOfRun(const CommandLine& line) {
  // In a batch line.files holds inputs alone, so an output path is derived from each of them and
  // added. Otherwise the list already holds the input and the output.
  std::vector<std::string> files = line.files;
  if (!line.outDir.empty())
    for (const std::string& input : line.files) files.push_back(BatchOutputPath(line.outDir, input, line.format));
  if (!line.maskFile.empty()) files.push_back(line.maskFile);
  return files;
}

// The files the run writes as images (standard output left out).
std::vector<std::string> OutputsOfRun(const CommandLine& line) {
  if (!line.outDir.empty()) {
    std::vector<std::string> outputs;
    for (const std::string& input : line.files) outputs.push_back(BatchOutputPath(line.outDir, input, line.format));
    return outputs;
  }
  if (line.files[1] == kStandardStream) return {};
  return {line.files[1]};
}

// The files the run reads: the inputs (standard input left out) and the mask.
std::vector<std::string> InputsOfRun(const CommandLine& line) {
  std::vector<std::string> inputs;
  const size_t count = line.outDir.empty() ? 1 : line.files.size();
  for (size_t i = 0; i < count; ++i)
    if (line.files[i] != kStandardStream) inputs.push_back(line.files[i]);
  if (!line.maskFile.empty()) inputs.push_back(line.maskFile);
  return inputs;
}

// Every name of the command line that a message may show.
std::vector<std::string> NamesOfRun(const CommandLine& line) {
  std::vector<std::string> names = ImageFilesOfRun(line);
  for (const std::string* name : {&line.plugin, &line.playFile, &line.recordFile, &line.dialogScript, &line.outDir})
    if (!name->empty()) names.push_back(*name);
  return names;
}

// The run's memory limit: --max-memory, else FILTERHOST_MAX_MEMORY, else
// (0) the memory available now, which is fixed here, at the start.
bool ChooseMemoryLimit(const CommandLine& line, uint64_t* bytes, std::string* why) {
  *bytes = line.maxMemory.value_or(0);
  const char* variable = std::getenv("FILTERHOST_MAX_MEMORY");
  if (!line.maxMemory && variable && *variable && !ParseSize(variable, bytes)) {
    *why = std::string("FILTERHOST_MAX_MEMORY: '") + variable +
           "' is not a size (a whole number of bytes, or with K, M or G)";
    return false;
  }
  (void)imageio::MemoryAvailable();
  return true;
}

// Standard input and output, where INPUT or OUTPUT - names them.
bool StandardStreamsOfRunUsable(const CommandLine& line, std::string* why) {
  if (!line.outDir.empty()) return true;
  if (line.files[0] == kStandardStream && !StandardInputReadable(why)) {
    *why += ", so INPUT - cannot be read";
    return false;
  }
  if (line.files[1] == kStandardStream && !StandardOutputWritable(why)) {
    *why += ", so OUTPUT - cannot be written; no output written";
    return false;
  }
  return true;
}

// A display that is slow to answer is said so while the run waits for it.
void OnDisplaySlow() {
  const char* display = std::getenv("DISPLAY");
  Report(std::string("the display ") + (display ? display : "") +
         " has not answered for a second; waiting a little longer before going on without it");
}

// A display lost while a window is up: one line, nothing written, status 2
// (Xlib's own words and status 1 otherwise). Nothing of the window system
// may run after this.
[[noreturn]] void OnDisplayLost() {
  Report("the display closed while the dialog was open; no output written");
  imageio::RemovePendingTemporaryFile();
  PlatformRemovePrivateFolder();
  std::_Exit(kExitBadInput);
}

// A dialog script that stopped at an error says so after the run.
void ReportDialogScriptError(const CommandLine& line) {
  // Only adds a message: main still returns the status of the run.
  if (line.dialogScript.empty()) return;
  char error[512];
  PlatformGetDialogScriptError(error, sizeof error);
  if (error[0]) Report(line.dialogScript + ": " + error);
}

}  // namespace

int main(int argc, char** argv) {
  SecureStandardStreams();
  InstallInterruptHandler();
  PlatformSetDisplayEvents(OnDisplaySlow, OnDisplayLost);
  CommandLine line;
  std::string why;
  if (!ParseCommandLine(argc, argv, &line, &why)) {
    Report(why + " (see filterhost --help)");
    return kExitBadInput;
  }
  NoteShownNames(NamesOfRun(line));
  if (line.help) {
    std::fputs(UsageText(), stdout);
    return kExitSuccess;
  }
  if (!line.recordFile.empty() && (!RecordPathIsFree(line.recordFile, ImageFilesOfRun(line), &why) ||
                                   !RecordPathIsWritable(line.recordFile, &why))) {
    Report(why);
    return kExitBadInput;
  }
  const bool takesFiles = !line.info && !line.version && !line.forget;
  if (takesFiles && !StandardStreamsOfRunUsable(line, &why)) {
    Report(why);
    return kExitBadInput;
  }
  if (takesFiles && !line.inPlace &&
      !OutputsLeaveInputsAlone(OutputsOfRun(line), InputsOfRun(line), &why)) {
    Report(why);
    return kExitBadInput;
  }

  const std::string modulePath = ModulePath(line);
  if (line.version) return PrintVersion(modulePath);
  if (line.forget) return Forget(modulePath);
  hostcore::Module module;
  if (!module.Load(modulePath, &why)) {
    Report(modulePath + ": the plug-in module cannot be loaded: " + why);
    return kExitBadInput;
  }
  hostcore::ModuleDescription description;
  std::string noDescription;
  const bool described = hostcore::LoadModuleDescription(modulePath, &description, &noDescription);
  if (line.info) {
    if (!described) {
      Report(modulePath + ": " + noDescription);
      return kExitBadInput;
    }
    return PrintInfo(modulePath, description);
  }

  ReportIneffectiveOptions(line);
  FilterSettings settings;
  if (!ChooseMemoryLimit(line, &settings.maxBytes, &why)) {
    Report(why);
    return kExitBadInput;
  }
  settings.module = &module;
  // Internal: the page-at-once path, for comparing it with the streamed one.
  const char* whole = std::getenv("FILTERHOST_WHOLE_PAGES");
  settings.wholePages = whole && std::string(whole) == "1";
  if (described) settings.description = &description;
  settings.allowUnchanged = line.allowUnchanged;
  if (!described && (!line.playFile.empty() || !line.params.empty())) {
    Report(modulePath + ": " + noDescription + ", so no value of --param or --play can be checked against it; " +
           "the plug-in would drop a key it does not take unseen");
    return kExitBadInput;
  }
  settings.strict = line.strict;
  hostcore::Descriptor playback;
  std::vector<std::string> notices;
  if (!BuildPlayback(line.playFile, line.params, described ? &description : nullptr, &playback, &why, &notices)) {
    Report(why);
    return kExitBadInput;
  }
  for (const std::string& notice : notices) Report(notice);
  if (!line.playFile.empty() || !line.params.empty()) settings.playback = playback;
  if (!line.maskFile.empty() && !LoadMask(line.maskFile, &settings, &why)) {
    Report(why);
    return kExitBadInput;
  }
  settings.rect = line.rect;
  if (line.compression) settings.writeOptions.compressionLevel = *line.compression;
  if (line.quality) settings.writeOptions.jpegQuality = *line.quality;
  settings.offerAdvanceState = !line.noAdvanceState;
  settings.progress = ChooseProgressStyle(line.quiet, line.progress);
  settings.recordFile = line.recordFile;
  if (!line.format.empty()) settings.streamFormat = imageio::FormatFromPath("." + line.format);
  if (line.threads) {
    PlatformSetMaxWorkerThreads(*line.threads);
    settings.writeOptions.threads = *line.threads;
  }
  bool showDialog = false;
  if (!ChooseDialog(line, &showDialog, &why)) {
    Report(why);
    return kExitBadInput;
  }
  settings.playInfo = showDialog ? plugInDialogDisplay : plugInDialogDontDisplay;

  const int status = !line.outDir.empty() ? FilterBatch(settings, line.outDir, line.format, line.files)
                                          : FilterFile(settings, line.files[0], line.files[1]);
  ReportDialogScriptError(line);
  return status;
}
