// The GIMP 3 front end of the bridge: a plug-in that hosts the filter modules
// in its own folder, one image procedure and menu entry per module, with the
// same names, arguments and menu places as on GIMP 2.10. GIMP keeps each
// procedure's last values in its config (saved after a successful
// interactive run), which Filters > Repeat and Re-Show play back.
#include "host/gimp/bridge_run.h"
#include "host/gimp/gimp3_drawable.h"
#include "host/gimp/libgimp_shared.h"
#include "host/gimp/module_catalogue.h"
#include "host/gimp/procedure_arguments.h"

#include <libgimp/gimp.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using gimpbridge::CatalogueEntry;

struct FilterhostPlugIn {
  GimpPlugIn parent;
};
struct FilterhostPlugInClass {
  GimpPlugInClass parent_class;
};

G_DEFINE_TYPE(FilterhostPlugIn, filterhost_plug_in, GIMP_TYPE_PLUG_IN)

GimpValueArray* Return(GimpProcedure* procedure, GimpPDBStatusType status, const std::string& message) {
  GError* error = nullptr;
  if (status != GIMP_PDB_SUCCESS && status != GIMP_PDB_CANCEL && !message.empty())
    error = g_error_new_literal(g_quark_from_static_string("filterhost-gimp"), 0, message.c_str());
  return gimp_procedure_new_return_values(procedure, status, error);
}

int IntBound(double v) { return v <= INT_MIN ? INT_MIN : v >= INT_MAX ? INT_MAX : static_cast<int>(v); }

void AddArgument(GimpProcedure* procedure, const hostcore::ParameterInfo& p) {
  const gimpbridge::ArgumentInfo info = gimpbridge::ArgumentInfoFor(p);
  const char* name = info.name.c_str();
  const char* nick = p.name.empty() ? name : p.name.c_str();
  const char* blurb = info.description.c_str();
  switch (p.kind) {
    case hostcore::ValueKind::Float:
      gimp_procedure_add_double_argument(procedure, name, nick, blurb, p.minimum, p.maximum, p.defaultValue,
                                         G_PARAM_READWRITE);
      break;
    case hostcore::ValueKind::Integer:
      gimp_procedure_add_int_argument(procedure, name, nick, blurb, IntBound(p.minimum), IntBound(p.maximum),
                                      IntBound(p.defaultValue), G_PARAM_READWRITE);
      break;
    case hostcore::ValueKind::Enumerated:
      // An int argument carries the enumeration's 32 bits, as on GIMP 2.10.
      gimp_procedure_add_int_argument(procedure, name, nick, blurb, INT_MIN, INT_MAX,
                                      static_cast<int>(static_cast<unsigned>(p.defaultValue)), G_PARAM_READWRITE);
      break;
    case hostcore::ValueKind::Boolean:
      gimp_procedure_add_int_argument(procedure, name, nick, blurb, 0, 1, p.defaultValue != 0 ? 1 : 0,
                                      G_PARAM_READWRITE);
      break;
    case hostcore::ValueKind::Text:
      gimp_procedure_add_string_argument(procedure, name, nick, blurb, "", G_PARAM_READWRITE);
      break;
  }
}

// The config's value of each of the module's parameters.
std::vector<gimpbridge::ArgumentValue> ConfigArguments(const CatalogueEntry& entry, GimpProcedureConfig* config) {
  std::vector<gimpbridge::ArgumentValue> arguments;
  for (const hostcore::ParameterInfo& p : entry.description.parameters) {
    const std::string name = gimpbridge::ArgumentInfoFor(p).name;
    gimpbridge::ArgumentValue value;
    if (p.kind == hostcore::ValueKind::Float) {
      g_object_get(config, name.c_str(), &value.number, nullptr);
    } else if (p.kind == hostcore::ValueKind::Text) {
      gchar* text = nullptr;
      g_object_get(config, name.c_str(), &text, nullptr);
      value.text = text ? text : "";
      g_free(text);
    } else {
      gint number = 0;
      g_object_get(config, name.c_str(), &number, nullptr);
      value.number = number;
    }
    arguments.push_back(value);
  }
  return arguments;
}

void SetConfigArguments(const CatalogueEntry& entry, const std::vector<gimpbridge::ArgumentValue>& arguments,
                        GimpProcedureConfig* config) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const hostcore::ParameterInfo& p = entry.description.parameters[i];
    const std::string name = gimpbridge::ArgumentInfoFor(p).name;
    if (p.kind == hostcore::ValueKind::Float)
      g_object_set(config, name.c_str(), arguments[i].number, nullptr);
    else if (p.kind == hostcore::ValueKind::Text)
      g_object_set(config, name.c_str(), arguments[i].text.c_str(), nullptr);
    else if (p.kind == hostcore::ValueKind::Enumerated)
      g_object_set(config, name.c_str(), static_cast<gint>(static_cast<guint32>(arguments[i].number)), nullptr);
    else
      g_object_set(config, name.c_str(), static_cast<gint>(arguments[i].number), nullptr);
  }
}

// Every run mode plays back the config's values: the call's arguments, or
// GIMP's last values (the defaults before any interactive run). The
// interactive run shows the dialog starting from them, and what the dialog
// confirmed becomes the config's values, which GIMP keeps as the last ones.
GimpPDBStatusType RunEntry(const CatalogueEntry& entry, GimpRunMode mode, GimpImage* image, GimpDrawable** drawables,
                           GimpProcedureConfig* config, std::string* message) {
  if (!drawables || !drawables[0] || drawables[1]) {
    *message = entry.description.name + ": works on exactly one layer or channel";
    return GIMP_PDB_CALLING_ERROR;
  }
  std::vector<gimpbridge::ArgumentValue> arguments = ConfigArguments(entry, config);
  gimpbridge::RunRequest request;
  hostcore::Descriptor descriptor;
  if (!gimpbridge::DescriptorFromArguments(entry.description, arguments, &descriptor, message)) {
    *message = entry.description.name + ": " + *message;
    return GIMP_PDB_CALLING_ERROR;
  }
  request.playback = std::move(descriptor);
  request.dialog = mode == GIMP_RUN_INTERACTIVE;
  gimpbridge::Gimp3Drawable drawable(image, drawables[0]);
  const gimpbridge::RunOutcome outcome = gimpbridge::RunModule(entry, request, &drawable);
  if (outcome.recorded && mode == GIMP_RUN_INTERACTIVE)
    SetConfigArguments(entry, gimpbridge::ArgumentsFromDescriptor(entry.description, *outcome.recorded, arguments),
                       config);
  *message = outcome.message;
  return gimpbridge::PdbStatus(outcome.status);
}

GimpValueArray* Run(GimpProcedure* procedure, GimpRunMode mode, GimpImage* image, GimpDrawable** drawables,
                    GimpProcedureConfig* config, gpointer) {
  std::string message;
  GimpPDBStatusType status = GIMP_PDB_EXECUTION_ERROR;
  const std::string name = gimp_procedure_get_name(procedure);
  try {
    const std::vector<CatalogueEntry> catalogue = gimpbridge::ReadBridgeCatalogue();
    const CatalogueEntry* entry = gimpbridge::FindEntry(catalogue, name);
    if (entry) {
      status = RunEntry(*entry, mode, image, drawables, config, &message);
    } else {
      status = GIMP_PDB_CALLING_ERROR;
      message = name + ": its module is no longer installed";
    }
  } catch (...) {
    // Nothing may unwind into libgimp.
    status = GIMP_PDB_EXECUTION_ERROR;
    message = name + ": the bridge ran out of memory";
  }
  return Return(procedure, status, message);
}

GList* QueryProcedures(GimpPlugIn*) {
  GList* names = nullptr;
  try {
    for (const CatalogueEntry& entry : gimpbridge::ReadBridgeCatalogue())
      names = g_list_append(names, g_strdup(entry.procedure.c_str()));
  } catch (...) {
    std::fprintf(stderr, "filterhost-gimp: out of memory while registering the modules\n");
  }
  return names;
}

GimpProcedure* CreateProcedure(GimpPlugIn* plugIn, const gchar* name) {
  try {
    const std::vector<CatalogueEntry> catalogue = gimpbridge::ReadBridgeCatalogue();
    const CatalogueEntry* entry = gimpbridge::FindEntry(catalogue, name);
    if (!entry) return nullptr;
    GimpProcedure* procedure = gimp_image_procedure_new(plugIn, name, GIMP_PDB_PROC_TYPE_PLUGIN, Run, nullptr, nullptr);
    gimp_procedure_set_image_types(procedure, entry->imageTypes.c_str());
    gimp_procedure_set_sensitivity_mask(procedure, GIMP_PROCEDURE_SENSITIVE_DRAWABLE);
    gimp_procedure_set_menu_label(procedure, entry->menuLabel.c_str());
    gimp_procedure_add_menu_path(procedure, entry->menuPath.c_str());
    gimp_procedure_set_documentation(procedure, entry->description.name.c_str(),
                                     gimpbridge::ProcedureHelp(*entry).c_str(), name);
    gimp_procedure_set_attribution(procedure, "filterhost", "filterhost", "2025");
    for (const hostcore::ParameterInfo& p : entry->description.parameters) AddArgument(procedure, p);
    return procedure;
  } catch (...) {
    std::fprintf(stderr, "filterhost-gimp: out of memory while registering %s\n", name);
    return nullptr;
  }
}

// The modules' texts are their own: no translation catalogue.
gboolean NoTranslations(GimpPlugIn*, const gchar*, gchar**, gchar**) { return FALSE; }

static void filterhost_plug_in_class_init(FilterhostPlugInClass* klass) {
  GimpPlugInClass* plugIn = GIMP_PLUG_IN_CLASS(klass);
  plugIn->query_procedures = QueryProcedures;
  plugIn->create_procedure = CreateProcedure;
  plugIn->set_i18n = NoTranslations;
}

static void filterhost_plug_in_init(FilterhostPlugIn*) {}

}  // namespace

int main(int argc, char* argv[]) {
  // The bridge moves pixels through GEGL buffers and never runs a GEGL
  // operation: pointing GEGL at a folder without operations saves loading
  // them all at start-up. Only this process is affected.
  g_setenv("GEGL_PATH", (gimpbridge::ExecutableFolder() + "no-gegl-operations").c_str(), TRUE);
  return gimp_main(filterhost_plug_in_get_type(), argc, argv);
}
