/*
 * Queues whole huge pages that a caller hands back and remaps them in front of the filling
 * position. HandBack takes the lock only to add addresses; TakeAhead swaps the queue out under it
 * and makes its system calls after, so handing rows back never waits for a move. Pages still
 * queued at destruction are freed, so the block must outlive the recycler.
 */
#include "host/imageio/page_recycler.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "host/imageio/page_faulter.h"

namespace imageio {
namespace {

uintptr_t Down(uintptr_t at, uintptr_t unit) { return at / unit * unit; }
uintptr_t Up(uintptr_t at, uintptr_t unit) { return (at + unit - 1) / unit * unit; }

void Free(uintptr_t start, uintptr_t end) {
  if (end > start) (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

// Moves the huge page at `from` to `to`, leaving `from` mapped and empty.
bool Move(uintptr_t from, uintptr_t to) {
#ifdef MREMAP_DONTUNMAP
  return ::mremap(reinterpret_cast<void*>(from), kHugePageBytes, kHugePageBytes,
                  MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, reinterpret_cast<void*>(to)) != MAP_FAILED;
#else
  (void)from;
  (void)to;
  return false;
#endif
}

}  // namespace

PageRecycler::PageRecycler(uint8_t* base, size_t bytes)
    : base_(uintptr_t(base)),
      start_(Up(uintptr_t(base), uintptr_t(::sysconf(_SC_PAGESIZE)))),
      end_(Down(uintptr_t(base) + bytes, kHugePageBytes)) {}

PageRecycler::~PageRecycler() {
  for (uintptr_t page : waiting_) Free(page, page + kHugePageBytes);
}

void PageRecycler::HandBack(size_t from, size_t to) {
  // Rounding `from` down picks up what an earlier call left. With an aligned base, [0, 5 MB)
  // queues the pages at 0 and 2 MB, and [5 MB, 7 MB) then queues the one at 4 MB.
  const uintptr_t low = std::max(start_, Down(base_ + from, kHugePageBytes));
  const uintptr_t high = std::min(end_, Down(base_ + to, kHugePageBytes));
  if (high <= low) return;
  const uintptr_t whole = std::min(high, Up(low, kHugePageBytes));
  Free(low, whole);  // the block's first bytes, before its first huge page
  std::lock_guard<std::mutex> lock(mutex_);
  for (uintptr_t page = whole; page < high; page += kHugePageBytes) waiting_.push_back(page);
}

bool PageRecycler::TakeAhead(size_t offset) {
  std::vector<uintptr_t> pages;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pages.swap(waiting_);
  }
  // MREMAP_FIXED replaces whatever is mapped at the target, so it must lie past the huge page now
  // being filled and past pages moved earlier.
  uintptr_t to = std::max(ahead_, Up(base_ + offset, kHugePageBytes));
  bool moved = false;
  for (uintptr_t page : pages) {
    if (moves_ && to + kHugePageBytes <= end_) {
      if (Move(page, to)) {
        to += kHugePageBytes;
        moved = true;
        continue;
      }
      moves_ = false;  // the system cannot move pages: they are freed from now on
    }
    Free(page, page + kHugePageBytes);
  }
  ahead_ = to;
  return moved;
}

}  // namespace imageio
