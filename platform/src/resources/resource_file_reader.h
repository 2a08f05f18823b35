// Reads a resource table from a file: a table file of its own, or the
// ".dog_resources" section of an ELF module.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace resources {

struct ResourceEntry {
  uint32_t type;
  int16_t id;
  std::vector<char> data;
};

// noErr with the entries; fnfErr when the file cannot be opened, mapReadErr
// when it is neither a table nor a module carrying one, or is damaged.
OSErr ReadResourceFile(const std::string& path, std::vector<ResourceEntry>& entries);

}  // namespace resources
