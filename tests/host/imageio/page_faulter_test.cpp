// The page faulter brings in the document's pages ahead of the rows a reader
// has filled, and never more than its window past them: a file cut short
// must not make the process touch the whole image it claims.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "host/imageio/formats.h"
#include "host/imageio/page_faulter.h"

namespace {

// Bytes of the block's whole pages that are resident.
size_t ResidentBytes(const uint8_t* start, size_t bytes) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t from = (uintptr_t(start) + page - 1) & ~(page - 1);
  const uintptr_t to = (uintptr_t(start) + bytes) & ~(page - 1);
  std::vector<unsigned char> pages((to - from) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, pages.data()) != 0) return 0;
  size_t resident = 0;
  for (unsigned char p : pages) resident += (p & 1) ? page : 0;
  return resident;
}

// Waits (a while at most) until at least `bytes` are resident.
size_t ResidentOnceAtLeast(const uint8_t* start, size_t capacity, size_t bytes) {
  size_t resident = 0;
  for (int i = 0; i < 400 && (resident = ResidentBytes(start, capacity)) < bytes; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // time to overshoot, if it would
  return ResidentBytes(start, capacity);
}

TEST(PageFaulter, StaysWithinItsWindowPastTheFilledRows) {
  for (int depth : {8, 16}) {
    SCOPED_TRACE(std::to_string(depth) + "-bit");
    imageio::Document doc;
    std::string why;
    imageio::ReadOptions options;
    ASSERT_TRUE(imageio::StartDocument(doc, 4000, 3000, depth, imageio::Mode::rgb, 3, 0, options, why)) << why;
    const uint8_t* start = depth == 8 ? doc.samples8.data() : reinterpret_cast<const uint8_t*>(doc.samples16.data());
    const size_t capacity = doc.rowBytes() * 3000;
    const size_t window = size_t{4} << 20, slack = size_t{2} << 20;
    ASSERT_LT(ResidentBytes(start, capacity), slack) << "reserved memory was touched before the faulter";
    {
      imageio::PageFaulter faulter(doc, window);
      size_t resident = ResidentOnceAtLeast(start, capacity, window - slack);
      EXPECT_GE(resident, window - slack);
      EXPECT_LE(resident, window + slack);
      faulter.Filled(500);
      const size_t filled = 500 * doc.rowBytes();
      resident = ResidentOnceAtLeast(start, capacity, filled + window - slack);
      EXPECT_GE(resident, filled + window - slack);
      EXPECT_LE(resident, filled + window + slack);
    }
    EXPECT_LE(ResidentBytes(start, capacity), 500 * doc.rowBytes() + window + slack)
        << "stopping the faulter touched more";
  }
}

}  // namespace
