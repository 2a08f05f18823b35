// Where module descriptions come from. A module carries its description as
// its resource 'mdsc' 1 (resources/description.rtext for the filter). Until the
// platform's Resource Manager reads module files, the filter's description is
// held here, for the module file the build makes (plugins/dog.so); this file
// is the one place to change when descriptions are read from the resource.
#include "host/core/module_description.h"

#include "entry/host_interface.h"

namespace hostcore {

namespace {

ModuleDescription FilterDescription() {
  ModuleDescription d;
  d.name = "Difference of Gaussians";
  d.category = "Band Pass";
  d.modes = {plugInModeGrayScale, plugInModeRGBColor, plugInModeCMYKColor, plugInModeLabColor,
             plugInModeGray16,    plugInModeRGB48,    plugInModeLab48,     plugInModeCMYK64};
  d.parameters = {
      {FOUR_CHAR_CODE("DOGa"), "First width", "variance of the first Gaussian", ValueKind::Float, 0, 4, 1, "px^2"},
      {FOUR_CHAR_CODE("DOGb"), "Second width", "variance of the second Gaussian", ValueKind::Float, 0, 10, 4, "px^2"},
      {FOUR_CHAR_CODE("DOGc"), "Gain", "weight of the second Gaussian", ValueKind::Float, 0, 200, 100, "%"},
  };
  return d;
}

std::string FileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool LoadModuleDescription(const std::string& modulePath, ModuleDescription* description, std::string* why) {
  if (FileName(modulePath) == "dog.so") {
    *description = FilterDescription();
    return true;
  }
  *why = "the module carries no description";
  return false;
}

}  // namespace hostcore
