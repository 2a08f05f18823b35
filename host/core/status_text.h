// The text of each status code that a plug-in or the host can end a run with.
#pragma once
#include "platform/types.h"

#include <string>

namespace hostcore {

// A short meaning, e.g. "memory full"; "unknown error" for a code not in the
// table.
const char* StatusMeaning(SInt32 code);
// "-108 (memory full)".
std::string DescribeStatus(SInt32 code);

}  // namespace hostcore
