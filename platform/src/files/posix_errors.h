// Inside the platform layer: POSIX errno values as File Manager errors.
#pragma once
#include "platform/types.h"

#include <string>

namespace platform {

// The File Manager error for an errno value; ioErr for anything unexpected.
OSErr ErrorOfErrno(int error);

// For an item that does not exist: fnfErr when its folder exists, else dirNFErr.
OSErr MissingItemError(const std::string& path);

}  // namespace platform
