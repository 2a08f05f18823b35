// Any bytes as a resource file: the table (or an ELF module carrying it) is
// read, every dialog template in it is made into a dialog through the
// scripted window system, drawn and disposed of, and every module
// description is parsed.
#include "platform/control.h"
#include "platform/dialogs.h"
#include "platform/module_description.h"
#include "platform/resources.h"
#include "src/resources/resource_file_reader.h"
#include "tests/temp_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string gFolder, gPath;

void RemoveFolder() { dogtest::RemoveTempFolder(gFolder); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PlatformSetDialogBackend(kPlatformDialogScripted);
  gFolder = dogtest::MakeTempFolder("dog-fuzz-resources");
  if (gFolder.empty()) return 0;
  gPath = gFolder + "/input.rsrc";
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(gPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  std::vector<resources::ResourceEntry> entries;
  const OSErr read = resources::ReadResourceFile(gPath, entries);
  const SInt16 file = PlatformOpenResFile(gPath.c_str());
  if ((read == noErr) != (file != kResFileNotOpened)) __builtin_trap();  // one reader, one answer
  if (file == kResFileNotOpened) return 0;
  for (const resources::ResourceEntry& e : entries) {
    if (e.type == FOUR_CHAR_CODE("DLOG")) {
      if (DialogRef dialog = GetNewDialog(e.id, nullptr, reinterpret_cast<WindowRef>(-1))) {
        DrawDialog(dialog);
        DisposeDialog(dialog);
      }
    } else if (e.type == kModuleDescriptionType) {
      static PlatformModuleDescription description;
      PlatformParseModuleDescription(e.data.data(), Size(e.data.size()), &description);
    }
  }
  CloseResFile(file);
  return 0;
}
