// The cap on worker threads that the filter may use, set by the host.
#include "platform/control.h"

#include <atomic>
#include <thread>

namespace {
std::atomic<SInt32> gThreadCap{0};
}

void PlatformSetMaxWorkerThreads(SInt32 count) { gThreadCap = count < 0 ? 0 : count; }

SInt32 PlatformMaxWorkerThreads(void) {
  SInt32 cap = gThreadCap;
  if (cap > 0) return cap;
  unsigned cores = std::thread::hardware_concurrency();
  return cores ? SInt32(cores) : 1;
}
