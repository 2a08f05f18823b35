// The strip engine's records, shared by its pipeline (dog_strips.cpp) and the
// arithmetic of one strip (dog_strip_compute.cpp).
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "filter/dog_estimate.h"
#include "filter/dog_rows.h"

enum {
  kDefaultStripRows = 16,
  kEstimateRows = 4,                      // output rows per sweep of the estimate
  kBrightRows = kDOGTaps + kEstimateRows - 1,  // the windows of four consecutive output rows
  // Strips in flight: two per worker and a few more, so that the others keep
  // computing ahead while one worker is held up (rows go out in order).
  kExtraStripsInFlight = 4,
  kStripFree = 0,
  kStripQueued = 1,
  kStripRunning = 2,
  kStripDone = 3,
};

// One strip of output rows in flight.
struct DOGStrip {
  std::atomic<SInt32> state;
  Ptr outRows;     // finished rows, rowBytes each
  double smallest; // pass 0: fold of m over the strip, seeded with NaN
  double largest;
  UInt8 sawNaN;
};

// Scratch rows of one computing thread; every row is segmented but `padded`
// and `yRow`.
struct DOGWorkspace {
  Ptr block;
  float* padded;               // brightness of one raw row, clamped columns around it
  float* bright[kBrightRows];  // brightness of the windows' rows, by read index mod kBrightRows
  double* v1[2];               // column sums of two rows
  double* gv2[2];
  double* responses;
  float* ev1[kEstimateRows];   // the estimate's column sums of four rows
  float* ev2[kEstimateRows];
  float* estimate;
  SInt32* candidates;
  SInt32 candidateLimit;
  Ptr samples;              // stretched brightness as samples, segmented
  Ptr yRow;                 // the same in column order
  SInt32 brightPass;        // bright holds reads up to brightNext - 1 of this pass
  SInt32 brightNext;
};

struct DOGPipeline {
  const DOGJob* job;
  DOGSegments seg;
  DOGEstimate estimate;
  SInt32 pass;
  double m;
  double s;
  SInt32 stripRows;
  SInt32 stripSlots;
  Ptr ring;         // raw rows by read index mod ringRows
  SInt32 ringRows;
  DOGStrip* strips; // strip j uses strips[j % stripSlots]
  DOGWorkspace* workspaces;
  SInt32 workerCount;  // threads besides the caller; 0: the caller computes alone
  std::mutex lock;
  std::condition_variable workReady;
  std::condition_variable workDone;
  // Changed under the lock; read without it only while spinning.
  std::atomic<SInt32> nextToClaim;  // lowest strip of this pass not yet taken
  std::atomic<SInt32> queuedEnd;    // strips below this have all their rows read
  SInt32 running;                   // strips taken and not yet done
  SInt32 sleepers;                  // workers asleep on workReady
  UInt8 callerWaiting;              // the calling thread asleep on workDone
  std::atomic<UInt8> quit;
};

// Raw row of read k (image row k - 7, clamped), by read index mod ringRows.
static inline Ptr _RingRow(const DOGPipeline* pl, SInt32 read) {
  return pl->ring + (Size)(read % pl->ringRows) * pl->job->rowBytes;
}

// Scratch rows of one computing thread in one block; memFullErr without it.
OSErr _MakeWorkspace(const DOGJob* job, const DOGSegments* seg, DOGWorkspace* ws);
// Computes strip j of the current pass into its strip record.
void _ComputeStrip(DOGPipeline* pl, SInt32 j, DOGWorkspace* ws);
