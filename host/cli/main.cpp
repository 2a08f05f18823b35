// filterhost: runs a filter plug-in module over image files from the shell.
#include "host/cli/batch.h"
#include "host/cli/command_line.h"
#include "host/cli/filter_file.h"
#include "host/cli/interrupt.h"
#include "host/cli/script_values.h"
#include "host/core/module_description.h"
#include "platform/control.h"

#include <cstdio>

using namespace filterhost;

namespace {

int PrintInfo(const std::string& modulePath, const hostcore::ModuleDescription& d) {
  std::printf("%s\n", modulePath.c_str());
  std::printf("name: %s\n", d.name.c_str());
  std::printf("category: %s\n", d.category.c_str());
  std::string modes;
  for (SInt16 mode : d.modes) modes += (modes.empty() ? "" : ", ") + hostcore::ModeText(mode);
  std::printf("modes: %s\n", modes.c_str());
  std::printf("keys (--param KEY=VALUE, KEY the code or the name):\n");
  for (const hostcore::ParameterInfo& p : d.parameters)
    std::printf("  %s\n", hostcore::DescribeParameter(p).c_str());
  return kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  InstallInterruptHandler();
  CommandLine line;
  std::string why;
  if (!ParseCommandLine(argc, argv, &line, &why)) {
    Report(why + " (see filterhost --help)");
    return kExitBadInput;
  }
  if (line.help) {
    std::fputs(UsageText(), stdout);
    return kExitSuccess;
  }

  const std::string modulePath = line.plugin.empty() ? hostcore::DefaultModulePath() : line.plugin;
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

  FilterSettings settings;
  settings.module = &module;
  hostcore::Descriptor playback;
  if (!BuildPlayback(line.playFile, line.params, described ? &description : nullptr, &playback, &why)) {
    Report(why);
    return kExitBadInput;
  }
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
  if (line.threads) PlatformSetMaxWorkerThreads(*line.threads);

  if (!line.outDir.empty()) return FilterBatch(settings, line.outDir, line.format, line.files);
  return FilterFile(settings, line.files[0], line.files[1]);
}
