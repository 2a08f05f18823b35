// One call of a hosted module's procedure, the same for every GIMP version:
// the drawable's region handed to the module through the host core, with
// the dialog and the playback the front end asks for, and the result written
// back. What differs between GIMP versions (how pixels, the selection, the
// progress bar and the image window are reached) comes from the front end's
// DrawableAccess. Nothing here calls GIMP.
#pragma once
#include "host/core/descriptor.h"
#include "host/gimp/module_catalogue.h"
#include "host/gimp/region_document.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gimpbridge {

enum class RunStatus { Success, Cancel, CallingError, ExecutionError };

struct RunOutcome {
  RunStatus status = RunStatus::Success;
  std::string message;  // for GIMP to show when the status is an error
  std::optional<hostcore::Descriptor> recorded;  // what a successful run recorded
};

enum class RegionFound {
  Region,           // the shape says what to filter
  NothingSelected,  // the selection does not touch the drawable
  Refused,          // *why says why the drawable cannot be filtered
};

// The front end's side of a run, over the drawable GIMP named.
class DrawableAccess {
 public:
  virtual ~DrawableAccess() = default;
  // Looks at the drawable and the selection: the region to filter.
  virtual RegionFound FindRegion(RegionShape* shape, std::string* why) = 0;
  // The region's samples in the shape's layout (RegionBytes of them).
  virtual bool ReadRegion(void* samples, std::string* why) = 0;
  // The selection over the region, one byte per pixel (255 fully selected);
  // left empty when the image has no selection.
  virtual bool ReadSelection(std::vector<uint8_t>* mask, std::string* why) = 0;
  // Puts the samples back as one undo step, GIMP blending them through the
  // selection.
  virtual bool WriteRegion(const void* samples, std::string* why) = 0;
  virtual void StartProgress(const std::string& text) = 0;
  virtual void UpdateProgress(double fraction) = 0;
  // The X11 window of the image the call came from (0 when none).
  virtual uintptr_t ParentWindow() = 0;
  // The image's name as GIMP shows it, for the dialogs' titles.
  virtual std::string ImageName() = 0;
  // GIMP's own preference for worker threads (0 when unknown).
  virtual int ThreadCount() = 0;
};

struct RunRequest {
  std::optional<hostcore::Descriptor> playback;  // played back to the module
  bool dialog = false;                           // the module shows its dialog
};

// The interface mode of a region: plugInModeGrayScale, plugInModeGray16,
// plugInModeRGBColor or plugInModeRGB48.
SInt16 RegionMode(const RegionShape& shape);
// "16-bit RGB", "8-bit grey" and the like, for messages.
std::string RegionTypeText(const RegionShape& shape);

// Runs the entry's module over the region. A selection that misses the
// drawable is a success that changes nothing, as with GIMP's own filters.
RunOutcome RunModule(const CatalogueEntry& entry, const RunRequest& request, DrawableAccess* access);

}  // namespace gimpbridge
