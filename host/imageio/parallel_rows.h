// Work spread over threads by index, for the image files' per-strip and
// per-row loops.
#pragma once
#include <functional>

namespace imageio {

// Threads to use for `threads` as options give it (0: every core).
int ThreadsFor(int threads);

// Calls work(i, slot) for every i in [0, count), spread over up to `threads`
// threads (the caller's among them), and returns when all are done; slot,
// below `threads`, is the calling thread's own (for its scratch). A thread
// the system refuses leaves its share to the others.
void ForEachIndex(int count, int threads, const std::function<void(int, int)>& work);

// The steps of one item of an ordered pipeline, each answering false to
// stop the rest.
struct PipelineSteps {
  std::function<bool(int)> ready;           // the caller's thread, in order: before the item's work
  std::function<bool(int, int)> work;       // (item, slot) on a worker, slot below the workers' count
  std::function<bool(int)> done;            // the caller's thread, in order: after the item's work
};

// Takes items [0, count) through the steps, up to `window` of them under
// way at a time on up to `threads` workers, so that the caller readies
// item i + 1 and finishes item i - 1 while item i is worked on. Returns once
// every item is done, or, after a step answered false, once the items under
// way are; false then. Without a worker thread the caller does the work.
bool RunPipeline(int count, int threads, int window, const PipelineSteps& steps);

}  // namespace imageio
