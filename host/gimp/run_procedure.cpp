// A hosted module's procedure, run over the active drawable.
#include "host/gimp/run_procedure.h"

#include "host/core/filter_run.h"
#include "host/core/image_mode.h"
#include "host/core/module.h"
#include "host/core/status_text.h"
#include "host/gimp/dialog_setup.h"
#include "host/gimp/drawable_region.h"
#include "host/gimp/last_values.h"

#include "platform/control.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace gimpbridge {

namespace {

RunOutcome Failure(GimpPDBStatusType status, const CatalogueEntry& entry, const std::string& why) {
  return {status, entry.description.name + ": " + why};
}

bool ModeSupported(const CatalogueEntry& entry, SInt16 mode) {
  const std::vector<SInt16>& modes = entry.description.modes;
  return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

// What the run mode asks of the module: the descriptor to play back and
// whether the dialog is shown.
bool PlaybackFor(const CatalogueEntry& entry, const RunRequest& request, hostcore::RunOptions* options,
                 std::string* why) {
  switch (request.mode) {
    case GIMP_RUN_INTERACTIVE:
      options->playback = LoadLastValues(entry.procedure);
      options->playInfo = plugInDialogDisplay;
      return true;
    case GIMP_RUN_WITH_LAST_VALS:
      // Before any run recorded values, as GIMP's own filters: the defaults.
      options->playback = LoadLastValues(entry.procedure);
      if (!options->playback) options->playback = DefaultDescriptor(entry.description);
      options->playInfo = plugInDialogDontDisplay;
      return true;
    case GIMP_RUN_NONINTERACTIVE: {
      hostcore::Descriptor descriptor;
      if (!DescriptorFromArguments(entry.description, request.arguments, &descriptor, why)) return false;
      options->playback = std::move(descriptor);
      options->playInfo = plugInDialogDontDisplay;
      return true;
    }
  }
  *why = "unknown run mode";
  return false;
}

// GIMP's progress bar follows the module's; updates finer than a step of the
// bar are left out, each one being a message to GIMP.
struct ProgressBar {
  double shown = -1.0;
  void Update(SInt32 done, SInt32 total) {
    if (total <= 0) return;
    const double fraction = std::clamp(static_cast<double>(done) / total, 0.0, 1.0);
    if (shown >= 0 && fraction - shown < 0.005 && fraction < 1.0) return;
    shown = fraction;
    gimp_progress_update(fraction);
  }
};

// The filter's worker threads follow GIMP's own preference (Edit >
// Preferences > System Resources); the results do not depend on it.
void UseGimpsThreadCount() {
  gchar* text = gimp_gimprc_query("num-processors");
  if (!text) return;
  const long count = std::strtol(text, nullptr, 10);
  g_free(text);
  if (count > 0 && count <= 1024) PlatformSetMaxWorkerThreads(static_cast<SInt32>(count));
}

}  // namespace

RunOutcome RunProcedure(const CatalogueEntry& entry, const RunRequest& request) {
  std::string why;
  DrawableRegion region;
  switch (FindRegion(request.image, request.drawable, &region, &why)) {
    case RegionFound::Refused: return Failure(GIMP_PDB_EXECUTION_ERROR, entry, why);
    case RegionFound::NothingSelected: return {};  // as GIMP's own filters: nothing to do
    case RegionFound::Region: break;
  }
  if (!ModeSupported(entry, RegionMode(region.shape)))
    return Failure(GIMP_PDB_EXECUTION_ERROR, entry, "does not work on " + RegionTypeText(region.shape) + " images");

  hostcore::RunOptions options;
  if (!PlaybackFor(entry, request, &options, &why)) return Failure(GIMP_PDB_CALLING_ERROR, entry, why);

  imageio::Document document;
  std::vector<uint8_t> mask;
  if (!ReadRegion(region, &document, &why) || !ReadSelection(region, &mask, &why))
    return Failure(GIMP_PDB_EXECUTION_ERROR, entry, why);
  if (!hostcore::DocumentFitsInterface(document, &why)) return Failure(GIMP_PDB_EXECUTION_ERROR, entry, why);
  if (!mask.empty()) options.mask = &mask;

  hostcore::Module module;
  if (!module.Load(entry.path, &why)) return Failure(GIMP_PDB_EXECUTION_ERROR, entry, entry.path + " " + why);

  gimp_progress_init((entry.description.name + "...").c_str());
  if (!SetUpDialogs(request.mode == GIMP_RUN_INTERACTIVE, &why)) return Failure(GIMP_PDB_EXECUTION_ERROR, entry, why);
  NameDialogsAfterImage(request.image);
  UseGimpsThreadCount();
  ProgressBar bar;
  options.progress = [&bar](SInt32 done, SInt32 total) { bar.Update(done, total); };

  hostcore::RunReport report;
  const SInt16 result = hostcore::RunFilter(&module, &document, options, &report);
  const std::string scriptError = DialogScriptError();
  if (!scriptError.empty()) std::fprintf(stderr, "%s: dialog script: %s\n", entry.procedure.c_str(), scriptError.c_str());

  if (result == userCanceledErr) return {GIMP_PDB_CANCEL, ""};
  if (result != noErr)
    return Failure(GIMP_PDB_EXECUTION_ERROR, entry, "the filter failed with " + hostcore::DescribeStatus(result));
  if (!WriteRegion(region, document, &why)) return Failure(GIMP_PDB_EXECUTION_ERROR, entry, why);
  gimp_progress_update(1.0);
  if (report.recorded) StoreLastValues(entry.procedure, *report.recorded);
  if (request.mode != GIMP_RUN_NONINTERACTIVE) gimp_displays_flush();
  return {};
}

}  // namespace gimpbridge
