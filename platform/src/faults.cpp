// The fault switch: makes a chosen allocation or file write fail on purpose.
#include "platform/control.h"
#include "src/faults_internal.h"

#include <atomic>

namespace {
struct FaultState {
  std::atomic<long> count{0};
  std::atomic<long> armedAt{0};  // absolute count at which the failure fires; 0 = none
  std::atomic<bool> persistent{false};
  std::atomic<long> fired{0};
};
FaultState gFaults[kPlatformFaultKindCount];
}  // namespace

void PlatformFaultReset(void) {
  for (FaultState& f : gFaults) {
    f.armedAt = 0;
    f.persistent = false;
    f.count = 0;
    f.fired = 0;
  }
}

void PlatformFaultArm(enum PlatformFaultKind kind, long nth, Boolean persistent) {
  FaultState& f = gFaults[kind];
  f.persistent = persistent != 0;
  f.armedAt = nth > 0 ? f.count.load() + nth : 0;
}

long PlatformFaultCount(enum PlatformFaultKind kind) { return gFaults[kind].count; }
long PlatformFaultFiredCount(enum PlatformFaultKind kind) { return gFaults[kind].fired; }

bool PlatformFaultShouldFail(enum PlatformFaultKind kind) {
  FaultState& f = gFaults[kind];
  long n = ++f.count;
  long at = f.armedAt;
  if (at == 0) return false;
  if (n == at || (f.persistent && n > at)) {
    ++f.fired;
    return true;
  }
  return false;
}
