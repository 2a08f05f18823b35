// A block of temporary memory faulted in ahead of its request. A host knows
// the size of the plug-in's working copy from the document's header, long
// before the plug-in asks for it; fresh pages cost far more here than the
// copying of the rows into them (a virtual machine backs them on first
// touch), so a few helper threads fault the block in while the host reads
// the document, from its start on, and the request takes it as it stands.
#include "platform/control.h"
#include "src/prepared_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Pages faulted in by one call of a helper: small enough that a stop is
// seen soon. Fresh pages come faster from two threads; more contend with
// the reader's own faulting of the document.
constexpr size_t kStep = size_t(4) << 20;
constexpr int kHelpers = 2;

struct Prepared {
  std::mutex lock;
  void* block = nullptr;  // the block, until a request takes it or it is dropped
  size_t bytes = 0;
  void* faulting = nullptr;  // what the helpers work on, taken or not
  std::thread helpers[kHelpers];
  std::atomic<size_t> nextStep{0};
  std::atomic<int> running{0};
  std::atomic<bool> stop{false};

  ~Prepared() {
    StopHelper();
    std::free(block);
  }

  // With the lock held.
  void StopHelper() {
    stop = true;
    for (std::thread& helper : helpers)
      if (helper.joinable()) helper.join();
    faulting = nullptr;
    stop = false;
  }
};

Prepared gPrepared;

// Claims steps of the block in order and faults their whole pages in; a
// refusal (an older system) leaves the rest to the writer.
void FaultIn(uint8_t* start, size_t bytes) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
  const uintptr_t first = (uintptr_t(start) + page - 1) & ~(page - 1);
  const uintptr_t end = (uintptr_t(start) + bytes) & ~(page - 1);
  while (!gPrepared.stop) {
    const uintptr_t at = first + gPrepared.nextStep.fetch_add(kStep);
    if (at >= end) break;
    const uintptr_t to = end - at < kStep ? end : at + kStep;
    if (::madvise(reinterpret_cast<void*>(at), to - at, MADV_POPULATE_WRITE) != 0) {
      gPrepared.stop = true;
      break;
    }
  }
  --gPrepared.running;
}

}  // namespace

void PlatformPrepareTempMemory(Size bytes) {
  std::lock_guard<std::mutex> hold(gPrepared.lock);
  gPrepared.StopHelper();
  std::free(gPrepared.block);
  gPrepared.block = nullptr;
  gPrepared.bytes = 0;
  if (bytes <= 0) return;
  void* block = std::malloc(size_t(bytes));
  if (!block) return;
  AdviseHugePages(block, size_t(bytes));
  gPrepared.nextStep = 0;
  for (std::thread& helper : gPrepared.helpers) {
    ++gPrepared.running;
    try {
      helper = std::thread(FaultIn, static_cast<uint8_t*>(block), size_t(bytes));
    } catch (...) {
      --gPrepared.running;  // fewer helpers; with none the request faults its own pages in
    }
  }
  gPrepared.block = block;
  gPrepared.bytes = size_t(bytes);
  gPrepared.faulting = block;
}

Boolean PlatformTempMemoryPrepared(void) { return gPrepared.running == 0 ? 1 : 0; }

Size PlatformPreparedTempMemoryBytes(void) {
  std::lock_guard<std::mutex> hold(gPrepared.lock);
  return Size(gPrepared.bytes);
}

void* TakePreparedBlock(size_t n) {
  std::lock_guard<std::mutex> hold(gPrepared.lock);
  void* block = gPrepared.block;
  if (!block || n > gPrepared.bytes || n < gPrepared.bytes / 2) return nullptr;
  gPrepared.block = nullptr;
  gPrepared.bytes = 0;
  return block;
}

void ReleasingBlock(void* block) {
  std::lock_guard<std::mutex> hold(gPrepared.lock);
  if (block && block == gPrepared.faulting) gPrepared.StopHelper();
}
