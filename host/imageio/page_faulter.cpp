#include "host/imageio/page_faulter.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace imageio {
namespace {

// Pages faulted in by one call.
constexpr size_t kStep = size_t{1} << 20;

template <typename Sample>
void Describe(const std::vector<Sample>& samples, size_t samplesPerRow, uint8_t** start, size_t* bytes,
              size_t* rowBytes) {
  *start = reinterpret_cast<uint8_t*>(const_cast<Sample*>(samples.data()));
  *bytes = samples.capacity() * sizeof(Sample);
  *rowBytes = samplesPerRow * sizeof(Sample);
}

}  // namespace

void AdviseHugePages(void* block, size_t bytes) {
  if (bytes < 2 * kHugePageBytes) return;
  const uintptr_t first = (uintptr_t(block) + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  const uintptr_t end = (uintptr_t(block) + bytes) / kHugePageBytes * kHugePageBytes;
  if (end > first) (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

PageFaulter::PageFaulter(const Document& doc, size_t window) : window_(window) {
  const size_t perRow = doc.samplesPerRow();
  Range& a = ranges_[0];
  Range& b = ranges_[1];
  switch (doc.depth) {
    case 8: Describe(doc.samples8, perRow, &a.start, &a.bytes, &a.rowBytes); break;
    case 16:
      Describe(doc.samples16, perRow, &a.start, &a.bytes, &a.rowBytes);
      Describe(doc.fileValues16, perRow, &b.start, &b.bytes, &b.rowBytes);
      break;
    default:
      Describe(doc.samples32, perRow, &a.start, &a.bytes, &a.rowBytes);
      Describe(doc.fileValues32, perRow, &b.start, &b.bytes, &b.rowBytes);
      break;
  }
  Start();
}

PageFaulter::PageFaulter(uint8_t* start, size_t bytes) : window_(bytes) {
  ranges_[0].start = start;
  ranges_[0].bytes = bytes;
  Start();
}

void PageFaulter::Start() {
  try {
    helper_ = std::thread(&PageFaulter::Run, this);
  } catch (const std::system_error&) {
    // No helper: the reader's own thread faults the pages in as before.
  }
}

PageFaulter::~PageFaulter() {
  filledRows_.store(-1);  // stop: a value it does not wait on
  filledRows_.notify_all();
  if (helper_.joinable()) helper_.join();
}

void PageFaulter::Filled(int rows) {
  filledRows_.store(rows, std::memory_order_release);
  // A helper that waits is woken a step at a time, not for every row.
  const size_t bytes = size_t(rows) * ranges_[0].rowBytes;
  if (bytes >= toldBytes_ + kStep) {
    toldBytes_ = bytes;
    filledRows_.notify_one();
  }
}

// Faults the ranges in, in steps, as far as the window past the filled rows
// allows; waits for the reader when it gets there.
void PageFaulter::Run() {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
  size_t done[2] = {0, 0};
  for (;;) {
    const int rows = filledRows_.load(std::memory_order_acquire);
    if (rows < 0) return;
    bool progressed = false, finished = true;
    for (int r = 0; r < 2; ++r) {
      const Range& range = ranges_[r];
      const size_t reach = std::min(range.bytes, size_t(rows) * range.rowBytes + window_);
      if (done[r] < range.bytes) finished = false;
      if (done[r] >= reach) continue;
      const size_t end = std::min(reach, done[r] + kStep);
      // Whole pages only: the ones the block shares with others are left.
      const uintptr_t from = (uintptr_t(range.start) + done[r] + page - 1) & ~(page - 1);
      const uintptr_t to = (uintptr_t(range.start) + end) & ~(page - 1);
      if (to > from && ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0) return;
      done[r] = end;
      progressed = true;
    }
    if (finished) return;
    if (!progressed) filledRows_.wait(rows);
  }
}

}  // namespace imageio
