// The GIMP 2.10 front end of the bridge: a plug-in that hosts the filter
// modules in its own folder, one procedure and menu entry per module.
#include "host/gimp/bridge_run.h"
#include "host/gimp/gimp2_drawable.h"
#include "host/gimp/gimp2_last_values.h"
#include "host/gimp/libgimp_shared.h"
#include "host/gimp/module_catalogue.h"
#include "host/gimp/procedure_arguments.h"

#include <gegl.h>
#include <libgimp/gimp.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using gimpbridge::ArgumentType;
using gimpbridge::CatalogueEntry;

GimpPDBArgType PdbType(ArgumentType type) {
  switch (type) {
    case ArgumentType::Int32: return GIMP_PDB_INT32;
    case ArgumentType::Float: return GIMP_PDB_FLOAT;
    case ArgumentType::String: return GIMP_PDB_STRING;
  }
  return GIMP_PDB_INT32;
}

void InstallProcedure(const CatalogueEntry& entry) {
  // GimpParamDef holds plain pointers; the strings live until the call returns.
  std::vector<gimpbridge::ArgumentInfo> infos;
  for (const hostcore::ParameterInfo& p : entry.description.parameters) infos.push_back(gimpbridge::ArgumentInfoFor(p));
  std::vector<GimpParamDef> params = {
      {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
       const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1), RUN-WITH-LAST-VALS (2) }")},
      {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image")},
      {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"), const_cast<gchar*>("Input drawable")},
  };
  for (const gimpbridge::ArgumentInfo& info : infos)
    params.push_back({PdbType(info.type), const_cast<gchar*>(info.name.c_str()),
                      const_cast<gchar*>(info.description.c_str())});
  const std::string help = gimpbridge::ProcedureHelp(entry);
  gimp_install_procedure(entry.procedure.c_str(), entry.description.name.c_str(), help.c_str(), "filterhost",
                         "filterhost", "2025", entry.menuLabel.c_str(), entry.imageTypes.c_str(), GIMP_PLUGIN,
                         static_cast<gint>(params.size()), 0, params.data(), nullptr);
  gimp_plugin_menu_register(entry.procedure.c_str(), entry.menuPath.c_str());
}

void Query() {
  try {
    for (const CatalogueEntry& entry : gimpbridge::ReadBridgeCatalogue()) InstallProcedure(entry);
  } catch (...) {
    std::fprintf(stderr, "filterhost-gimp: out of memory while registering the modules\n");
  }
}

struct Outcome {
  GimpPDBStatusType status = GIMP_PDB_SUCCESS;
  std::string message;
};

// What the run mode asks of the module: interactive, the dialog starting from
// the last values; with last values, the last run's descriptor played back
// (the module's defaults before any run, as GIMP's own filters); non-
// interactive, the arguments.
bool RequestFor(const CatalogueEntry& entry, GimpRunMode mode, gint nparams, const GimpParam* param,
                gimpbridge::RunRequest* request, std::string* why) {
  switch (mode) {
    case GIMP_RUN_INTERACTIVE:
      request->playback = gimpbridge::LoadLastValues(entry.procedure);
      request->dialog = true;
      return true;
    case GIMP_RUN_WITH_LAST_VALS:
      request->playback = gimpbridge::LoadLastValues(entry.procedure);
      if (!request->playback) request->playback = gimpbridge::DefaultDescriptor(entry.description);
      return true;
    case GIMP_RUN_NONINTERACTIVE: {
      std::vector<gimpbridge::ArgumentValue> arguments;
      for (gint i = gimpbridge::kLeadingArguments; i < nparams; ++i) {
        gimpbridge::ArgumentValue value;
        switch (param[i].type) {
          case GIMP_PDB_INT32: value.number = param[i].data.d_int32; break;
          case GIMP_PDB_FLOAT: value.number = param[i].data.d_float; break;
          case GIMP_PDB_STRING: value.text = param[i].data.d_string ? param[i].data.d_string : ""; break;
          default: break;
        }
        arguments.push_back(value);
      }
      hostcore::Descriptor descriptor;
      if (!gimpbridge::DescriptorFromArguments(entry.description, arguments, &descriptor, why)) return false;
      request->playback = std::move(descriptor);
      return true;
    }
  }
  *why = "unknown run mode";
  return false;
}

Outcome Run(const gchar* name, gint nparams, const GimpParam* param) {
  const std::vector<CatalogueEntry> catalogue = gimpbridge::ReadBridgeCatalogue();
  const CatalogueEntry* entry = gimpbridge::FindEntry(catalogue, name);
  if (!entry) return {GIMP_PDB_CALLING_ERROR, std::string(name) + ": its module is no longer installed"};
  if (nparams < gimpbridge::kLeadingArguments)
    return {GIMP_PDB_CALLING_ERROR, std::string(name) + ": run mode, image and drawable are required"};

  const GimpRunMode mode = static_cast<GimpRunMode>(param[0].data.d_int32);
  gimpbridge::RunRequest request;
  std::string why;
  if (!RequestFor(*entry, mode, nparams, param, &request, &why))
    return {GIMP_PDB_CALLING_ERROR, entry->description.name + ": " + why};
  gimpbridge::Gimp2Drawable drawable(param[1].data.d_image, param[2].data.d_drawable);
  const gimpbridge::RunOutcome outcome = gimpbridge::RunModule(*entry, request, &drawable);
  if (outcome.recorded) gimpbridge::StoreLastValues(entry->procedure, *outcome.recorded);
  if (outcome.status == gimpbridge::RunStatus::Success && mode != GIMP_RUN_NONINTERACTIVE) gimp_displays_flush();
  return {gimpbridge::PdbStatus(outcome.status), outcome.message};
}

void RunEntry(const gchar* name, gint nparams, const GimpParam* param, gint* nreturn_vals, GimpParam** return_vals) {
  static GimpParam values[2];
  static std::string message;
  // The bridge moves pixels through GEGL buffers and never runs a GEGL
  // operation: pointing GEGL at a folder without operations saves loading
  // them all, which costs most of a run's start-up (a tenth of a second and
  // more). Only this process is affected.
  g_setenv("GEGL_PATH", (gimpbridge::ExecutableFolder() + "no-gegl-operations").c_str(), TRUE);
  gegl_init(nullptr, nullptr);
  gimp_plugin_enable_precision();
  Outcome outcome;
  try {
    outcome = Run(name, nparams, param);
  } catch (...) {
    // Nothing may unwind into libgimp.
    outcome = {GIMP_PDB_EXECUTION_ERROR, std::string(name) + ": the bridge ran out of memory"};
  }
  message = outcome.message;
  values[0].type = GIMP_PDB_STATUS;
  values[0].data.d_status = outcome.status;
  *nreturn_vals = 1;
  if (outcome.status != GIMP_PDB_SUCCESS && outcome.status != GIMP_PDB_CANCEL && !message.empty()) {
    // GIMP shows a string after a failed status as the call's error message.
    values[1].type = GIMP_PDB_STRING;
    values[1].data.d_string = const_cast<gchar*>(message.c_str());
    *nreturn_vals = 2;
  }
  *return_vals = values;
}

const GimpPlugInInfo kPlugInInfo = {nullptr, nullptr, Query, RunEntry};

}  // namespace

int main(int argc, char* argv[]) { return gimp_main(&kPlugInInfo, argc, argv); }
