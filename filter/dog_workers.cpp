// Every worker sleeps on one counter, the generation, which the calling
// thread raises to hand out a call (or to end the workers); all of them pass
// through each generation, the call's workers running its loop on the way,
// and the last one out wakes the calling thread.
#include "filter/dog_workers.h"

#include <new>
#include <system_error>
#include <thread>

#include "platform/memory.h"

struct DOGWorkerPool {
  std::thread* threads;
  SInt32 capacity;
  SInt32 count;
  SInt32 holds;
  std::atomic<SInt32> generation;
  std::atomic<SInt32> active;  // workers still inside the current generation
  std::atomic<SInt32> quit;
  // The call handed out: workers 0 ... running - 1 run loop on pl.
  std::atomic<DOGPipeline*> pl;
  void (*loop)(DOGPipeline*, DOGWorkspace*);
  SInt32 running;
};

static DOGWorkerPool gWorkers;

static void WorkerThread(SInt32 index, SInt32 seen) {
  for (;;) {
    gWorkers.generation.wait(seen);
    seen = gWorkers.generation.load();
    if (gWorkers.quit.load()) return;
    DOGPipeline* pl = gWorkers.pl.load();
    if (pl && index < gWorkers.running) gWorkers.loop(pl, &pl->workspaces[index + 1]);
    if (gWorkers.active.fetch_sub(1) == 1) gWorkers.active.notify_all();
  }
}

// Room for `wanted` threads; false when there is no memory for it.
static bool ReserveThreads(SInt32 wanted) {
  if (wanted <= gWorkers.capacity) return true;
  std::thread* grown = (std::thread*)NewPtrClear((Size)wanted * (Size)sizeof(std::thread));
  if (!grown) return false;
  for (SInt32 i = 0; i < wanted; i++) new (&grown[i]) std::thread();
  for (SInt32 i = 0; i < gWorkers.count; i++) grown[i] = std::move(gWorkers.threads[i]);
  for (SInt32 i = 0; i < gWorkers.capacity; i++) gWorkers.threads[i].~thread();
  if (gWorkers.threads) DisposePtr((Ptr)gWorkers.threads);
  gWorkers.threads = grown;
  gWorkers.capacity = wanted;
  return true;
}

// Starts threads until `wanted` exist; one the system refuses ends the
// growth. memFullErr when there is no room to keep them.
static OSErr GrowTo(SInt32 wanted) {
  if (wanted <= gWorkers.count) return noErr;
  if (!ReserveThreads(wanted)) return memFullErr;
  const SInt32 seen = gWorkers.generation.load();
  while (gWorkers.count < wanted) {
    const SInt32 i = gWorkers.count;
    try {
      if (i >= wanted - gDOGEngine.refusedWorkerStarts)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      gWorkers.threads[i] = std::thread(WorkerThread, i, seen);
    } catch (...) {
      return noErr;
    }
    gWorkers.count++;
  }
  return noErr;
}

// Raises the generation and waits until every worker has passed through it.
static void NextGeneration(void) {
  gWorkers.active.store(gWorkers.count);
  gWorkers.generation.fetch_add(1);
  gWorkers.generation.notify_all();
}

static void AwaitWorkers(void) {
  for (SInt32 left; (left = gWorkers.active.load()) != 0;) gWorkers.active.wait(left);
}

void DOGHoldWorkers(void) { gWorkers.holds++; }

void DOGReleaseWorkers(void) {
  if (--gWorkers.holds > 0) return;
  if (gWorkers.count > 0) {
    gWorkers.quit.store(1);
    NextGeneration();
    for (SInt32 i = 0; i < gWorkers.count; i++) gWorkers.threads[i].join();
    gWorkers.count = 0;
    gWorkers.quit.store(0);
  }
  for (SInt32 i = 0; i < gWorkers.capacity; i++) gWorkers.threads[i].~thread();
  if (gWorkers.threads) DisposePtr((Ptr)gWorkers.threads);
  gWorkers.threads = nullptr;
  gWorkers.capacity = 0;
}

OSErr DOGStartWorkers(DOGPipeline* pl, SInt32 wanted, void (*loop)(DOGPipeline*, DOGWorkspace*), SInt32* started) {
  *started = 0;
  if (GrowTo(wanted) != noErr) return memFullErr;
  const SInt32 running = wanted < gWorkers.count ? wanted : gWorkers.count;
  if (running == 0) return noErr;
  gWorkers.pl.store(pl);
  gWorkers.loop = loop;
  gWorkers.running = running;
  NextGeneration();
  *started = running;
  return noErr;
}

void DOGStopWorkers(DOGPipeline* pl, SInt32 started) {
  if (started == 0) return;
  pl->quit.value.store(1);
  pl->wake.value.fetch_add(1);
  pl->wake.value.notify_all();
  AwaitWorkers();
  gWorkers.pl.store(nullptr);
}
