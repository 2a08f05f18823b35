// The interrupt handler. It only touches lock-free atomics and, to end the
// process, removes what a run may leave (the output's named temporary file,
// the empty private folder), restores the default action and re-raises, which
// ends the process as killed by that signal.
#include "host/cli/interrupt.h"

#include "host/imageio/atomic_file.h"
#include "platform/control.h"
#include "platform/dialog_control.h"

#include <atomic>
#include <csignal>

namespace filterhost {

namespace {

std::atomic<int> gInterrupts{0};
std::atomic<bool> gCancellable{false};
std::atomic<bool> gDelivered{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void EndNow(int signal) {
  imageio::RemovePendingTemporaryFile();
  PlatformRemoveEmptyPrivateFolderFromSignal();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// A dialog that is up ends as its Cancel would (the request is one store to
// a lock-free flag, which the modal loop reads).
extern "C" void OnInterrupt(int signal) {
  if (gDelivered.load() && !gCancellable.load()) {
    gInterrupts.fetch_add(1);
    return;
  }
  if (signal == SIGTERM && !gCancellable.load()) EndNow(signal);
  if (gInterrupts.fetch_add(1) == 0) {
    PlatformRequestDialogCancel();
    return;
  }
  EndNow(signal);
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

void NoteOutputDelivered() { gDelivered = true; }

CancellableWork::CancellableWork() { gCancellable = true; }
CancellableWork::~CancellableWork() { gCancellable = false; }

}  // namespace filterhost
