// Inside the platform layer: asks the fault switch whether this operation fails.
#pragma once
#include "platform/control.h"

// Counts one operation of the kind; true when it is to fail.
bool PlatformFaultShouldFail(enum PlatformFaultKind kind);
