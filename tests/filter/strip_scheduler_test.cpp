// The strip engine's scheduler, driven through its settings: many workers on
// strips of one row, more workers than strips, workers that cannot be
// started, workers held from call to call as in a dialog session, and
// cancels at chosen rows of each pass. Whatever the threads,
// the calling thread alone asks for progress and cancel, once before each
// row and in row order, and the image comes out bit for bit as the plain
// passes leave it, a cancel's partial result included.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <string>
#include <thread>

#include "filter/dog_workers.h"
#include "tests/filter/filter_test_support.h"

namespace {

struct Schedule {
  const char* name;
  SInt32 threads;
  SInt32 stripRows;
  SInt32 refusedStarts;  // the last workers wanted that fail to start
  bool onDisk;
  bool held;  // one set of workers serves every call of the test
};

const Schedule kSchedules[] = {
    {"16_workers_strips_of_1", 16, 1, 0, false, false},
    {"16_workers_strips_of_1_file", 16, 1, 0, true, false},
    {"64_workers_for_3_strips", 64, 16, 0, false, false},
    {"64_workers_for_3_strips_file", 64, 16, 0, true, false},
    {"8_wanted_none_started", 8, 2, 7, false, false},
    {"8_wanted_none_started_file", 8, 2, 7, true, false},
    {"8_wanted_3_refused", 8, 3, 3, false, false},
    {"8_wanted_3_refused_file", 8, 3, 3, true, false},
    {"16_workers_strips_of_1_held", 16, 1, 0, false, true},
    {"16_workers_strips_of_1_file_held", 16, 1, 0, true, true},
    {"8_wanted_3_refused_held", 8, 3, 3, false, true},
};

class StripScheduler : public ::testing::TestWithParam<Schedule> {
 protected:
  void SetUp() override {
    const Schedule& s = GetParam();
    UseEngine({s.name, 0, s.threads, s.stripRows, 1, s.onDisk});
    gDOGEngine.refusedWorkerStarts = s.refusedStarts;
    if (s.held) DOGHoldWorkers();
  }
  void TearDown() override {
    if (GetParam().held) DOGReleaseWorkers();
    RestoreEngine();
  }
};

void ExpectRowsInOrder(int calls, int height) {
  ASSERT_EQ((int)gProbe.progress.size(), calls);
  for (int call = 0; call < calls; call++) ASSERT_EQ(gProbe.progress[call], std::make_pair(call, 2 * height));
  ASSERT_EQ(gProbe.periodCalls, calls);
  ASSERT_FALSE(gProbe.offThread);
}

TEST_P(StripScheduler, WholeRunsMatchThePlainPasses) {
  for (const RefImage& image : {RandomImage(37, 41, 3, 1, 301), RandomImage(29, 40, 1, 2, 302)}) {
    SCOPED_TRACE(Describe(image, 1.0f, 4.0f, 100.0f));
    RefImage expected, result;
    ReferenceDOG(image, 1.0f, 4.0f, 100.0f, -1, -1, &expected);
    ResetProbe();
    ASSERT_EQ(RunFilter(image, 1.0f, 4.0f, 100.0f, &result, 1, GetParam().onDisk), 0);
    ASSERT_EQ(FirstDifference(result, expected), -1);
    ExpectRowsInOrder(2 * image.height, image.height);
  }
}

// Pass 0's cancel leaves the image as it was; pass 1's leaves the rows before
// the cancel filtered and the rest untouched.
TEST_P(StripScheduler, CancelAtChosenRowsOfEachPass) {
  const RefImage image = RandomImage(33, 40, 3, 2, 303);
  const int H = image.height, S = GetParam().stripRows;
  for (int pass : {0, 1})
    for (int row : {0, 1, S - 1, S, S + 1, H / 2, H - S, H - 1}) {
      if (row < 0 || row >= H) continue;
      SCOPED_TRACE("cancel in pass " + std::to_string(pass) + " before row " + std::to_string(row));
      RefImage expected, result;
      ASSERT_EQ(ReferenceDOG(image, 1.0f, 4.0f, 100.0f, pass, row, &expected), -128);
      ResetProbe(pass * H + row);
      ASSERT_EQ(RunFilter(image, 1.0f, 4.0f, 100.0f, &result, 1, GetParam().onDisk), -128);
      ASSERT_EQ(FirstDifference(result, expected), -1);
      ExpectRowsInOrder(pass * H + row + 1, H);
    }
}

INSTANTIATE_TEST_SUITE_P(Schedules, StripScheduler, ::testing::ValuesIn(kSchedules),
                         [](const auto& info) { return std::string(info.param.name); });

// The process's threads, as the system lists them.
int ThreadsOfProcess() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks))
      if (entry->d_name[0] != '.') count++;
    closedir(tasks);
  }
  return count;
}

// The system may list a joined thread for a moment after the join returns:
// the count once it has held still for a few milliseconds (at most 2 s).
int SettledThreadsOfProcess() {
  int count = ThreadsOfProcess(), still = 0;
  for (int waited = 0; still < 5 && waited < 2000; waited++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int now = ThreadsOfProcess();
    still = now == count ? still + 1 : 0;
    count = now;
  }
  return count;
}

// Held workers grow to the most a call wants, serve calls that want fewer,
// and end with the hold; a call alone ends its own.
TEST(HeldWorkers, GrowServeFewerAndEndWithTheHold) {
  const RefImage image = RandomImage(41, 48, 3, 1, 304);
  RefImage expected, result;
  ReferenceDOG(image, 1.0f, 4.0f, 100.0f, -1, -1, &expected);
  {
    EngineInUse engine({"alone", 0, 8, 4, 1, false});
    // A first call, so that threads a sanitizer starts for itself exist.
    ASSERT_EQ(RunFilter(image, 1.0f, 4.0f, 100.0f, &result, 1), 0);
  }
  const int before = SettledThreadsOfProcess();
  {
    EngineInUse engine({"alone", 0, 8, 4, 1, false});
    ASSERT_EQ(RunFilter(image, 1.0f, 4.0f, 100.0f, &result, 1), 0);
    ASSERT_EQ(FirstDifference(result, expected), -1);
  }
  EXPECT_EQ(SettledThreadsOfProcess(), before);
  DOGHoldWorkers();
  for (SInt32 threads : {3, 8, 2, 8, 1, 5}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    EngineInUse engine({"held", 0, threads, 4, 1, false});
    ResetProbe();
    ASSERT_EQ(RunFilter(image, 1.0f, 4.0f, 100.0f, &result, 1), 0);
    ASSERT_EQ(FirstDifference(result, expected), -1);
    ExpectRowsInOrder(2 * image.height, image.height);
  }
  EXPECT_EQ(SettledThreadsOfProcess(), before + 7);  // the most wanted, besides the calling thread
  DOGReleaseWorkers();
  EXPECT_EQ(SettledThreadsOfProcess(), before);
}

}  // namespace
