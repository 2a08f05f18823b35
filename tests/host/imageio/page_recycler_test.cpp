// Pages handed back behind the rows in use are taken again ahead of the
// rows being filled: the bytes in use never change, the pages handed back
// arrive ahead with their old bytes (moved, not cleared), later pages go
// past earlier ones, and none goes past the block.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>

#include "host/imageio/page_faulter.h"
#include "host/imageio/page_recycler.h"

namespace {

constexpr size_t kHuge = imageio::kHugePageBytes;

uint8_t Pattern(size_t i) { return uint8_t((i * 2654435761u) >> 13); }

// A block starting 3 pages past a huge page boundary, `pages` huge pages
// long and a bit, every byte set from its offset, inside a mapping with
// room after it.
struct Block {
  explicit Block(size_t pages) : bytes(pages * kHuge + 12345) {
    void* at = mmap(nullptr, bytes + 4 * kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(at, MAP_FAILED);
    mapped = static_cast<uint8_t*>(at);
    base = reinterpret_cast<uint8_t*>((uintptr_t(mapped) + kHuge - 1) / kHuge * kHuge) + 3 * 4096;
    for (size_t i = 0; i < bytes + kHuge; ++i) base[i] = Pattern(i);
  }
  ~Block() { munmap(mapped, bytes + 4 * kHuge); }
  // The offset of the block's n-th huge page boundary (0: its first).
  size_t Huge(size_t n) const { return (kHuge - 3 * 4096) + n * kHuge; }
  // Whether bytes [from, to) hold the pattern of offset `source` on.
  bool Holds(size_t from, size_t to, size_t source) const {
    for (size_t i = from; i < to; i += 511)
      if (base[i] != Pattern(source + (i - from))) return false;
    return base[to - 1] == Pattern(source + (to - 1 - from));
  }
  bool Zeros(size_t from, size_t to) const {
    for (size_t i = from; i < to; i += 509)
      if (base[i] != 0) return false;
    return true;
  }
  size_t bytes;
  uint8_t* mapped;
  uint8_t* base;
};

TEST(PageRecycler, MovesHandedBackPagesAheadWithoutTouchingRowsInUse) {
  Block b(14);
  imageio::PageRecycler recycler(b.base, b.bytes);
  // Round one: the writer is done with 3.5 huge pages; rows are filled up
  // to a third into the sixth.
  const size_t handed = b.Huge(3) + kHuge / 2, filled = b.Huge(5) + kHuge / 3;
  recycler.HandBack(0, handed);
  ASSERT_TRUE(recycler.TakeAhead(filled));
  EXPECT_TRUE(b.Zeros(0, b.Huge(3)));                 // gone: the pages and the bytes before the first
  EXPECT_TRUE(b.Holds(b.Huge(3), filled, b.Huge(3)));  // in use, or waiting for a later call
  EXPECT_TRUE(b.Holds(filled, b.Huge(6), filled));     // not filled yet, not moved over
  for (size_t k = 0; k < 3; ++k)                        // moved, bytes and all
    EXPECT_TRUE(b.Holds(b.Huge(6 + k), b.Huge(7 + k), b.Huge(k))) << k;
  EXPECT_TRUE(b.Holds(b.Huge(9), b.bytes, b.Huge(9)));

  // Round two: two more pages, taken with filling at the seventh: they go
  // past the pages moved before, not over them.
  recycler.HandBack(handed, b.Huge(5) + 100);
  ASSERT_TRUE(recycler.TakeAhead(b.Huge(7) + 1));
  EXPECT_TRUE(b.Zeros(b.Huge(3), b.Huge(5)));
  EXPECT_TRUE(b.Holds(b.Huge(8), b.Huge(9), b.Huge(2)));
  EXPECT_TRUE(b.Holds(b.Huge(9), b.Huge(10), b.Huge(3)));
  EXPECT_TRUE(b.Holds(b.Huge(10), b.Huge(11), b.Huge(4)));

  // Round three, near the end: no room ahead, so the pages are freed, and
  // nothing lands past the block.
  recycler.HandBack(b.Huge(5) + 100, b.Huge(7));
  EXPECT_FALSE(recycler.TakeAhead(b.Huge(13) + 1));
  EXPECT_TRUE(b.Zeros(b.Huge(5), b.Huge(7)));
  EXPECT_TRUE(b.Holds(b.Huge(13), b.bytes + kHuge, b.Huge(13)));
}

}  // namespace
