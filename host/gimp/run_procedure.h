// One call of a hosted module's procedure: the drawable's region handed to
// the module through the host core, with the dialog, the playback and the
// recording that the run mode asks for, and the result merged into the layer.
#pragma once
#include "host/gimp/module_catalogue.h"
#include "host/gimp/procedure_arguments.h"

#include <libgimp/gimp.h>

#include <string>
#include <vector>

namespace gimpbridge {

struct RunRequest {
  GimpRunMode mode = GIMP_RUN_NONINTERACTIVE;
  gint32 image = -1;
  gint32 drawable = -1;
  std::vector<ArgumentValue> arguments;  // the module's parameters (non-interactive)
};

struct RunOutcome {
  GimpPDBStatusType status = GIMP_PDB_SUCCESS;
  std::string message;  // for GIMP to show when the status is an error
};

// Interactive: the module's dialog, starting from the last values; with last
// values: the last run's descriptor played back without the dialog (the
// module's defaults before any run);
// non-interactive: the arguments played back without the dialog. A run that
// succeeds keeps its recorded descriptor as the last values.
RunOutcome RunProcedure(const CatalogueEntry& entry, const RunRequest& request);

}  // namespace gimpbridge
