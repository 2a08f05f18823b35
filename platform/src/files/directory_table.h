// Inside the platform layer: the table from directory IDs to directory paths.
// The root is ID 2 with parent ID 1; every other directory gets an ID the first
// time it is registered, stable for the life of the process.
#pragma once
#include "platform/types.h"

#include <string>

namespace platform {

// The ID of the directory at a normalized absolute path ("/" or "/a/b"),
// registering it and the directories above it when new. Does not look at disk.
SInt32 DirectoryIdOf(const std::string& path);

// The path and parent ID of a registered directory; false for an unknown ID.
bool LookUpDirectory(SInt32 id, std::string* path, SInt32* parentId);

}  // namespace platform
