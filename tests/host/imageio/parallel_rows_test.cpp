// The ordered pipeline the writers compress with: every item readied and
// finished in order, never more than the window under way, the work spread
// over the threads, and a step that answers false (or runs out of memory)
// stopping the rest without losing the items under way.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "host/imageio/parallel_rows.h"

namespace {

struct Trace {
  std::mutex mutex;
  std::vector<int> readied, done;
  std::set<std::thread::id> workers;
  std::atomic<int> underWay{0}, mostUnderWay{0};
};

imageio::PipelineSteps Traced(Trace& t, int failAt = -1, char failing = 0) {
  imageio::PipelineSteps steps;
  steps.ready = [&t, failAt, failing](int i) {
    t.readied.push_back(i);
    const int now = ++t.underWay;
    for (int most = t.mostUnderWay; now > most && !t.mostUnderWay.compare_exchange_weak(most, now);) {
    }
    return !(failing == 'r' && i == failAt);
  };
  steps.work = [&t, failAt, failing](int i, int) {
    {
      std::lock_guard<std::mutex> lock(t.mutex);
      t.workers.insert(std::this_thread::get_id());
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (failing == 'm' && i == failAt) throw std::bad_alloc();
    return !(failing == 'w' && i == failAt);
  };
  steps.done = [&t, failAt, failing](int i) {
    --t.underWay;
    t.done.push_back(i);
    return !(failing == 'd' && i == failAt);
  };
  return steps;
}

struct Shape {
  int count, threads, window;
};

TEST(Pipeline, TakesEveryItemInOrderWithinTheWindow) {
  for (const Shape& s : {Shape{40, 4, 6}, Shape{40, 1, 3}, Shape{5, 8, 16}, Shape{1, 4, 4}, Shape{30, 3, 1}}) {
    Trace t;
    ASSERT_TRUE(imageio::RunPipeline(s.count, s.threads, s.window, Traced(t)));
    std::vector<int> all;
    for (int i = 0; i < s.count; ++i) all.push_back(i);
    EXPECT_EQ(t.readied, all) << s.count << " " << s.threads << " " << s.window;
    EXPECT_EQ(t.done, all);
    EXPECT_LE(t.mostUnderWay.load(), s.window);
    if (s.threads > 1 && s.window > 1 && s.count > 8) {
      EXPECT_GT(t.workers.size(), 1u);
    }
  }
}

TEST(Pipeline, AFailingStepStopsTheRest) {
  for (char failing : {'r', 'w', 'd', 'm'}) {
    Trace t;
    EXPECT_FALSE(imageio::RunPipeline(40, 4, 6, Traced(t, 10, failing))) << failing;
    // Nothing after the failing item is finished, and nothing is readied
    // past the window beyond it.
    ASSERT_FALSE(t.done.empty());
    EXPECT_LE(t.done.back(), 10) << failing;
    if (failing == 'r') {
      EXPECT_EQ(t.readied.back(), 10);
    }
    EXPECT_LE(t.readied.back(), 10 + 6) << failing;
  }
}

}  // namespace
