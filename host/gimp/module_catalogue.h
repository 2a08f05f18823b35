// The modules that the GIMP bridge hosts: every module file in the bridge's
// own folder that carries a description, with the procedure, menu entry and
// image types that GIMP knows it by. Nothing here calls GIMP.
#pragma once
#include "host/core/module_description.h"

#include <string>
#include <vector>

namespace gimpbridge {

struct CatalogueEntry {
  std::string path;                      // the module file
  hostcore::ModuleDescription description;
  std::string procedure;                 // e.g. "plug-in-difference-of-gaussians"
  std::string menuPath;                  // e.g. "<Image>/Filters/Band Pass"
  std::string menuLabel;                 // e.g. "Difference of Gaussians..."
  std::string imageTypes;                // e.g. "RGB*, GRAY*"
};

// The folder of the running executable, ending in '/'.
std::string ExecutableFolder();

// A readable name the way GIMP spells its names: lower case, every run of
// other characters than ASCII letters and digits turned into one '-' between
// words (none at either end). Empty when the name has no letter or digit.
std::string HyphenatedWords(const std::string& readable);

// The procedure name for a module's readable name: "plug-in-" and its
// hyphenated words; empty when there are none.
std::string ProcedureNameFor(const std::string& moduleName);

// GIMP's image types for the interface modes a module filters: "RGB*" when it
// takes 8- or 16-bit RGB, "GRAY*" for grey; empty when it takes neither.
std::string ImageTypesFor(const std::vector<SInt16>& modes);

// The entries of the module files (names ending in ".so") in folder, in name
// order. Files without a description, modules that GIMP cannot hand an image
// and a second module of a procedure name already taken are left out, each
// with a line in *skipped.
std::vector<CatalogueEntry> ReadCatalogue(const std::string& folder, std::vector<std::string>* skipped);

// The catalogue of the running bridge's own folder; each file left out is
// reported on stderr.
std::vector<CatalogueEntry> ReadBridgeCatalogue();

// The entry of a procedure name, or null.
const CatalogueEntry* FindEntry(const std::vector<CatalogueEntry>& catalogue, const std::string& procedure);

}  // namespace gimpbridge
