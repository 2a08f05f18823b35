// The interrupt handler. It only touches a lock-free counter and, on the
// second signal, restores the default action and re-raises, which ends the
// process as killed by that signal.
#include "host/cli/interrupt.h"

#include <atomic>
#include <csignal>

namespace filterhost {

namespace {

std::atomic<int> gInterrupts{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnInterrupt(int signal) {
  if (gInterrupts.fetch_add(1) == 0) return;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return gInterrupts.load() > 0; }

}  // namespace filterhost
