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

}  // namespace imageio
