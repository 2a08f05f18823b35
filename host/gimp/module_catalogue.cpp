// The bridge's module catalogue.
#include "host/gimp/module_catalogue.h"

#include "interface/host_interface.h"
#include "platform/mac_roman.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace gimpbridge {

namespace {

// Finds the module files in a folder and works out how GIMP will list each one: its procedure
// name, menu place and image types. ReadBridgeCatalogue passes the executable's folder to
// ReadCatalogue, which sorts the paths, loads each description, turns its texts into UTF-8 and
// derives the rest from them. A module that fails a step adds a line to the skipped list and the
// scan goes on. FindEntry serves the check for duplicate names during the scan as well as lookups
// in a finished catalogue.
bool EndsWith(const std::string& text, const std::string& tail) {
  // The size test must come first: with a shorter text the unsigned subtraction would wrap.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether text is well-formed UTF-8 (shortest forms, no surrogates).
bool IsUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    UInt32 code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, code = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused here, before the loop reads past it.
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      code = (code << 6) | (d & 0x3F);
    }
    static const UInt32 kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // The bytes C0 AF decode to 0x2F, which is below the 0x80 that two bytes must reach, so that
    // longer spelling is refused.
    if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// GIMP takes UTF-8; a description text that is not UTF-8 is the module's
// own Mac OS Roman.
std::string GimpText(const std::string& text) { return IsUtf8(text) ? text : platform_text::MacRomanToUtf8(text); }

void AddSkipped(std::vector<std::string>* skipped, const std::string& line) {
  if (skipped) skipped->push_back(line);
}

}  // namespace

std::string ExecutableFolder() {
  char self[PATH_MAX];
  // readlink writes no terminator, so one byte is held back for it.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "./";
  self[n] = '\0';
  std::string path(self);
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string HyphenatedWords(const std::string& readable) {
  std::string name;
  bool gap = false;
  for (char ch : readable) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80 && std::isalnum(c)) {
      // The hyphen waits for the next word, so a gap at either end leaves none: " Band  Pass (2)"
      // gives "band-pass-2".
      if (gap && !name.empty()) name.push_back('-');
      name.push_back(static_cast<char>(std::tolower(c)));
      gap = false;
    } else {
      gap = true;
    }
  }
  return name;
}

std::string ProcedureNameFor(const std::string& moduleName) {
  const std::string words = HyphenatedWords(moduleName);
  // An empty result stays empty instead of becoming a bare prefix, because ReadCatalogue tests for
  // it.
  return words.empty() ? words : "plug-in-" + words;
}

std::string ImageTypesFor(const std::vector<SInt16>& modes) {
  auto has = [&](SInt16 mode) { return std::find(modes.begin(), modes.end(), mode) != modes.end(); };
  std::string types;
  if (has(plugInModeRGBColor) || has(plugInModeRGB48)) types = "RGB*";
  if (has(plugInModeGrayScale) || has(plugInModeGray16)) types += types.empty() ? "GRAY*" : ", GRAY*";
  return types;
}

std::vector<CatalogueEntry> ReadCatalogue(const std::string& folder, std::vector<std::string>* skipped) {
  std::vector<std::string> files;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = item.path().filename().string();
    if (EndsWith(name, ".so") && item.is_regular_file(error)) files.push_back(item.path().string());
  }
  // Directory order is unspecified; sorting fixes which of two modules with the same procedure
  // name is kept.
  std::sort(files.begin(), files.end());

  std::vector<CatalogueEntry> catalogue;
  for (const std::string& path : files) {
    CatalogueEntry entry;
    entry.path = path;
    std::string why;
    if (!hostcore::LoadModuleDescription(path, &entry.description, &why)) {
      AddSkipped(skipped, path + ": " + why);
      continue;
    }
    hostcore::ModuleDescription& d = entry.description;
    // The texts are converted in place before the procedure name, menu path and label are built
    // from them.
    d.name = GimpText(d.name);
    d.category = GimpText(d.category);
    for (hostcore::ParameterInfo& p : d.parameters) {
      p.name = GimpText(p.name);
      p.label = GimpText(p.label);
      p.unit = GimpText(p.unit);
    }
    entry.procedure = ProcedureNameFor(d.name);
    entry.imageTypes = ImageTypesFor(d.modes);
    if (entry.procedure.empty()) {
      AddSkipped(skipped, path + ": the module's name gives no procedure name");
      continue;
    }
    if (entry.imageTypes.empty()) {
      AddSkipped(skipped, path + ": the module filters no grey or RGB image");
      continue;
    }
    // Only entries already accepted are searched, so a module skipped earlier does not reserve its
    // name.
    if (FindEntry(catalogue, entry.procedure)) {
      AddSkipped(skipped, path + ": " + entry.procedure + " is already taken by another module");
      continue;
    }
    entry.menuPath = "<Image>/Filters";
    if (!d.category.empty()) entry.menuPath += "/" + d.category;
    // The ellipsis says that the entry opens a dialog, as GIMP's own do.
    entry.menuLabel = d.name + "...";
    catalogue.push_back(std::move(entry));
  }
  return catalogue;
}

std::vector<CatalogueEntry> ReadBridgeCatalogue() {
  std::vector<std::string> skipped;
  std::vector<CatalogueEntry> catalogue = ReadCatalogue(ExecutableFolder(), &skipped);
  for (const std::string& line : skipped) std::fprintf(stderr, "filterhost-gimp: skipped %s\n", line.c_str());
  return catalogue;
}

// The pointer refers into the caller's vector and is valid only while that vector lives and is not
// changed.
const CatalogueEntry* FindEntry(const std::vector<CatalogueEntry>& catalogue, const std::string& procedure) {
  for (const CatalogueEntry& entry : catalogue)
    if (entry.procedure == procedure) return &entry;
  return nullptr;
}

}  // namespace gimpbridge
