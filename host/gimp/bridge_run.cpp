// A hosted module's procedure, run over the drawable a front end reaches.
#include "host/gimp/bridge_run.h"

#include "interface/host_interface.h"
#include "host/core/filter_run.h"
#include "host/core/image_mode.h"
#include "host/core/module.h"
#include "host/core/status_text.h"
#include "host/gimp/dialog_setup.h"

#include "platform/control.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace gimpbridge {

namespace {

// Puts the module's readable name in front of the reason and records nothing.
RunOutcome Failure(RunStatus status, const CatalogueEntry& entry, const std::string& why) {
  return {status, entry.description.name + ": " + why, std::nullopt};
}

bool ModeSupported(const CatalogueEntry& entry, SInt16 mode) {
  const std::vector<SInt16>& modes = entry.description.modes;
  return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

// Turns a failed allocation into an error text, so that a very large layer ends the run with a
// message and not with an exception.
bool MakeBuffer(uint64_t bytes, std::vector<uint8_t>* buffer, std::string* why) {
  try {
    buffer->assign(static_cast<size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    *why = "not enough memory for the layer's pixels";
    return false;
  }
  return true;
}

bool ReadDocument(const RegionShape& shape, DrawableAccess* access, imageio::Document* document, std::string* why) {
  const uint64_t bytes = RegionBytes(shape);
  // RegionBytes giving 0 is treated as a size that cannot be handled.
  if (bytes == 0) {
    *why = "the layer's region is too large";
    return false;
  }
  std::vector<uint8_t> samples;
  // The order matters: the buffer must have its full size before ReadRegion fills it, and the
  // samples must be there before they become a document. The first step that fails stops the
  // chain, and its reason stays in *why.
  return MakeBuffer(bytes, &samples, why) && access->ReadRegion(samples.data(), why) &&
         DocumentFromRegion(shape, samples.data(), document, why);
}

// The buffer is sized from shape but filled from document, so the document must still have the
// shape it was read with.
bool WriteDocument(const RegionShape& shape, const imageio::Document& document, DrawableAccess* access,
                   std::string* why) {
  std::vector<uint8_t> samples;
  if (!MakeBuffer(RegionBytes(shape), &samples, why)) return false;
  RegionFromDocument(document, samples.data());
  return access->WriteRegion(samples.data(), why);
}

// GIMP's progress bar follows the module's; updates finer than a step of the
// bar are left out, each one being a message to GIMP.
struct ProgressBar {
  DrawableAccess* access;
  // A negative value means that nothing has been shown yet, which lets the first update through
  // however small it is.
  double shown = -1.0;
  void Update(SInt32 done, SInt32 total) {
    if (total <= 0) return;
    const double fraction = std::clamp(static_cast<double>(done) / total, 0.0, 1.0);
    // With a total of 1000 and 0 shown, updates 1 to 4 are dropped and 5 passes. A fraction below
    // the one shown is dropped too, so the bar does not move back when a module restarts its
    // count. A full bar passes at any distance.
    if (shown >= 0 && fraction - shown < 0.005 && fraction < 1.0) return;
    shown = fraction;
    access->UpdateProgress(fraction);
  }
};

}  // namespace

// Three colour planes mean RGB and any other count grey; any depth but 16 is taken as 8.
SInt16 RegionMode(const RegionShape& s) {
  if (s.colourPlanes == 3) return s.depth == 16 ? plugInModeRGB48 : plugInModeRGBColor;
  return s.depth == 16 ? plugInModeGray16 : plugInModeGrayScale;
}

std::string RegionTypeText(const RegionShape& s) {
  return std::string(s.depth == 16 ? "16-bit " : "8-bit ") + (s.colourPlanes == 3 ? "RGB" : "grey");
}

// The drawable changes only in WriteDocument near the end, so every earlier return leaves it as it
// was.
RunOutcome RunModule(const CatalogueEntry& entry, const RunRequest& request, DrawableAccess* access) {
  std::string why;
  RegionShape shape;
  switch (access->FindRegion(&shape, &why)) {
    case RegionFound::Refused: return Failure(RunStatus::ExecutionError, entry, why);
    // The default outcome is a success with no message and nothing recorded.
    case RegionFound::NothingSelected: return {};
    case RegionFound::Region: break;
  }
  // The catalogue's modes answer this before any pixels are read or the module is loaded.
  if (!ModeSupported(entry, RegionMode(shape)))
    return Failure(RunStatus::ExecutionError, entry, "does not work on " + RegionTypeText(shape) + " images");

  hostcore::RunOptions options;
  options.playback = request.playback;
  options.playInfo = request.dialog ? plugInDialogDisplay : plugInDialogDontDisplay;
  imageio::Document document;
  std::vector<uint8_t> mask;
  if (!ReadDocument(shape, access, &document, &why) || !access->ReadSelection(&mask, &why))
    return Failure(RunStatus::ExecutionError, entry, why);
  if (!hostcore::DocumentFitsInterface(document, &why)) return Failure(RunStatus::ExecutionError, entry, why);
  // options keeps only a pointer, so mask must outlive RunFilter. With no selection the pointer
  // stays unset.
  if (!mask.empty()) options.mask = &mask;

  // Being local, the module is unloaded on every way out, and its storage word and parameters
  // handle go with it.
  hostcore::Module module;
  if (!module.Load(entry.path, &why)) return Failure(RunStatus::ExecutionError, entry, entry.path + " " + why);

  access->StartProgress(entry.description.name + "...");
  if (!SetUpDialogs(request.dialog, access->ParentWindow(), &why))
    return Failure(RunStatus::ExecutionError, entry, why);
  PlatformSetDialogDocumentName(access->ImageName().c_str());
  // The filter's worker threads follow GIMP's own preference (Edit >
  // Preferences > System Resources); the results do not depend on it.
  const int threads = access->ThreadCount();
  // Outside 1 to 1024, which includes the 0 of an unknown preference, the platform's own setting
  // stays.
  if (threads > 0 && threads <= 1024) PlatformSetMaxWorkerThreads(threads);
  // The callback holds bar by reference, so bar must live until RunFilter returns.
  ProgressBar bar{access};
  options.progress = [&bar](SInt32 done, SInt32 total) { bar.Update(done, total); };

  hostcore::RunReport report;
  const SInt16 result = hostcore::RunFilter(&module, &document, options, &report);
  // Asked before the result is judged, so a script error is printed for cancelled and failed runs
  // too. It does not change the outcome.
  const std::string scriptError = DialogScriptError();
  if (!scriptError.empty()) std::fprintf(stderr, "%s: dialog script: %s\n", entry.procedure.c_str(), scriptError.c_str());

  // Cancelling is told apart from failure first, so it carries no error message.
  if (result == userCanceledErr) return {RunStatus::Cancel, "", std::nullopt};
  if (result != noErr)
    return Failure(RunStatus::ExecutionError, entry, "the filter failed with " + hostcore::DescribeStatus(result));
  if (!WriteDocument(shape, document, access, &why)) return Failure(RunStatus::ExecutionError, entry, why);
  // Goes past ProgressBar, so the bar ends full even when the module's last update stopped short.
  access->UpdateProgress(1.0);
  return {RunStatus::Success, "", report.recorded};
}

}  // namespace gimpbridge
