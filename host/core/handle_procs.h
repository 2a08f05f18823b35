// The host's handle procedures (version 1, four procedures), served by the
// platform layer's Memory Manager that host and plug-in share.
#pragma once
#include "interface/host_interface.h"

namespace hostcore {

// A table that lives as long as the process.
HandleProcs* HostHandleProcs();

}  // namespace hostcore
