/*
 * Hands out indices from one shared counter, so a thread that finishes early takes the next and
 * uneven work evens out.
 */
#include "host/imageio/parallel_rows.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace imageio {

int ThreadsFor(int threads) {
  if (threads > 0) return threads;
  unsigned cores = std::thread::hardware_concurrency();
  return cores ? int(cores) : 1;
}

void ForEachIndex(int count, int threads, const std::function<void(int, int)>& work) {
  std::atomic<int> next{0};
  auto loop = [&](int slot) {
    for (int i; (i = next.fetch_add(1)) < count;) work(i, slot);
  };
  std::vector<std::thread> helpers;
  for (int t = 1; t < threads && t < count; ++t) {
    try {
      helpers.emplace_back(loop, t);
    } catch (const std::system_error&) {
      break;
    }
  }
  // The caller works as slot 0, so a count or thread limit of 1 starts no helper.
  loop(0);
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace imageio
