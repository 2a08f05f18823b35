// The pages of a block's rows that a writer is done with, taken again for
// the rows about to be filled instead of freed: moved, not cleared. A fresh
// page costs the kernel its clearing, the greater part of a streamed
// export's time on a big image; a moved one costs the change of its
// mapping. Pages go in whole huge pages (page_faulter.h), 2 MB at a time;
// where the system cannot move them, or no room is left ahead, they are
// freed as ReleaseBytes frees them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace imageio {

// A block of more than 32 MiB has a mapping of its own (the C library maps
// every block that large apart): the smallest whose pages are recycled.
constexpr size_t kRecyclableBytes = size_t{33} << 20;

class PageRecycler {
 public:
  // The block [base, base + bytes), its rows filled from the start on.
  PageRecycler(uint8_t* base, size_t bytes);
  PageRecycler(const PageRecycler&) = delete;
  PageRecycler& operator=(const PageRecycler&) = delete;
  // Frees the pages still waiting.
  ~PageRecycler();

  // Any thread: bytes [from, to) are read no more, and the bytes before
  // `from` were handed back already. Their whole huge pages wait to be
  // taken again; the rest is freed (or stays, after the last huge page
  // boundary before `to`, until a later call).
  void HandBack(size_t from, size_t to);
  // The filling thread alone, between its writes: bytes from `offset` on are
  // not filled yet. The waiting pages move there, past what earlier calls
  // moved; true when some did.
  bool TakeAhead(size_t offset);

 private:
  const uintptr_t base_;
  const uintptr_t start_;  // the block's first whole page
  const uintptr_t end_;    // the end of its last whole huge page
  std::mutex mutex_;
  std::vector<uintptr_t> waiting_;  // huge pages handed back, not yet moved
  uintptr_t ahead_ = 0;             // where the next page moved goes (the filling thread's)
  bool moves_ = true;               // the system moves pages (the filling thread's)
};

}  // namespace imageio
