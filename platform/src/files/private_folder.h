// Inside the platform layer: the private folder of this process for image
// files, and the removal of folder trees.
#pragma once
#include "platform/types.h"

#include <string>

namespace platform {

// The private folder's path. Made on first need when create is set (fnfErr
// otherwise): mkdtemp under $TMPDIR, mode 0700, named
// "dogimages-<pid>-XXXXXX"; folders of that pattern whose process no longer
// runs are removed at that moment. Removed with its contents at exit.
OSErr PrivateFolderPath(bool create, std::string* path);

// Removes a folder and everything in it without following symbolic links.
void RemoveTree(const std::string& path);

}  // namespace platform
