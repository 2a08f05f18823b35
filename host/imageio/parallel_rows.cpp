/*
 * Runs numbered work on several threads, either in no fixed order or as a pipeline with ordered
 * ends. ForEachIndex lets the caller and its helpers draw indexes from one atomic counter.
 * RunPipeline keeps the caller out of the work: it readies and finishes items in order, while
 * workers take them from a Pipeline guarded by one mutex and one condition variable.
 */
#include "host/imageio/parallel_rows.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace imageio {

int ThreadsFor(int threads) {
  if (threads > 0) return threads;
  unsigned cores = std::thread::hardware_concurrency();
  // The library may answer 0 when it can't tell the number of cores.
  return cores ? int(cores) : 1;
}

// Starts up to `count` threads running body(slot); a thread the system
// refuses leaves the others.
static std::vector<std::thread> StartThreads(int count, int firstSlot, const std::function<void(int)>& body) {
  std::vector<std::thread> started;
  for (int t = 0; t < count; ++t) {
    try {
      started.emplace_back(body, firstSlot + t);
    } catch (const std::system_error&) {
      break;
    }
  }
  return started;
}

void ForEachIndex(int count, int threads, const std::function<void(int, int)>& work) {
  std::atomic<int> next{0};
  auto loop = [&](int slot) {
    for (int i; (i = next.fetch_add(1)) < count;) work(i, slot);
  };
  // The caller is one of the threads: 8 threads and 3 items give 2 helpers, in slots 1 and 2. A
  // count of 0 gives -1, which starts none.
  const int helpersWanted = std::min(threads, count) - 1;
  std::vector<std::thread> helpers = StartThreads(helpersWanted, 1, loop);
  loop(0);
  for (std::thread& helper : helpers) helper.join();
}

namespace {

// A step's answer; running out of memory in it is a failure like any other,
// so that it never leaves threads behind.
template <typename Step, typename... Args>
bool Guarded(const Step& step, Args... args) {
  try {
    return step(args...);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

struct Pipeline {
  std::mutex mutex;
  std::condition_variable changed;
  int readied = 0;  // items whose work may start
  int taken = 0;    // items a worker has taken
  bool stop = false;
  std::vector<char> finished, succeeded;
};

void RunWorker(Pipeline& p, const PipelineSteps& steps, int slot) {
  std::unique_lock<std::mutex> lock(p.mutex);
  for (;;) {
    p.changed.wait(lock, [&p] { return p.stop || p.taken < p.readied; });
    // Items readied but not yet taken are dropped once stop is set.
    if (p.stop) return;
    const int item = p.taken++;
    lock.unlock();
    const bool ok = Guarded(steps.work, item, slot);
    lock.lock();
    // Set for a failed item too, or the caller would wait for it for ever.
    p.finished[size_t(item)] = 1;
    p.succeeded[size_t(item)] = ok;
    p.changed.notify_all();
  }
}

bool RunSerially(int count, const PipelineSteps& steps) {
  for (int i = 0; i < count; ++i)
    if (!steps.ready(i) || !steps.work(i, 0) || !steps.done(i)) return false;
  return true;
}

}  // namespace

bool RunPipeline(int count, int threads, int window, const PipelineSteps& steps) {
  window = std::max(1, window);
  Pipeline p;
  p.finished.assign(size_t(count), 0);
  p.succeeded.assign(size_t(count), 0);
  std::vector<std::thread> workers =
      threads > 1 && count > 1 ? StartThreads(std::min(threads, count), 0, [&](int slot) { RunWorker(p, steps, slot); })
                               : std::vector<std::thread>();
  bool ok = workers.empty() ? RunSerially(count, steps) : true;
  for (int next = 0, oldest = 0; !workers.empty() && ok && oldest < count;) {
    // With a window of 2, items 0 and 1 are readied, then item 0 is awaited and finished before
    // item 2 is readied.
    if (next < count && next - oldest < window) {
      // Runs without the lock, so workers can go on while the caller waits for rows.
      ok = Guarded(steps.ready, next);
      std::lock_guard<std::mutex> lock(p.mutex);
      if (ok) p.readied = ++next;
      p.changed.notify_all();
      continue;
    }
    {
      std::unique_lock<std::mutex> lock(p.mutex);
      p.changed.wait(lock, [&p, oldest] { return p.finished[size_t(oldest)] != 0; });
      ok = p.succeeded[size_t(oldest)] != 0;
    }
    ok = ok && Guarded(steps.done, oldest++);
  }
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.stop = true;
    p.changed.notify_all();
  }
  // The workers use p and steps by reference, so they must end before this returns.
  for (std::thread& worker : workers) worker.join();
  return ok;
}

}  // namespace imageio
