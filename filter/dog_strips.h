// The strip engine's records, shared by its pipeline (dog_strips.cpp) and the
// arithmetic of one strip (dog_strip_compute.cpp).
#pragma once
#include <atomic>

#include "filter/dog_estimate.h"
#include "filter/simd.h"
#include "imagestore/named_image.h"

enum {
  kDefaultStripRows = 16,
  kEstimateRows = 4,                           // output rows per sweep of the estimate
  kBrightRows = kDOGTaps + kEstimateRows - 1,  // the windows of four consecutive output rows
  // Strips in flight: two per worker and a few more, so that the others keep
  // computing ahead while one worker is held up (rows go out in order).
  kStripsPerWorker = 2,
  kExtraStripsInFlight = 4,
  kCacheLine = 64,
  kStripFree = 0,
  kStripQueued = 1,
  kStripRunning = 2,
  kStripDone = 3,
};

// One strip of output rows in flight; a cache line of its own, since its
// state changes hands between threads.
struct alignas(kCacheLine) DOGStrip {
  std::atomic<SInt32> state;
  Ptr outRows;     // finished rows, ringStride bytes apart
  double smallest; // pass 0: fold of m over the strip, seeded with NaN
  double largest;
  UInt8 sawNaN;
};

// A counter that threads share, alone on its cache line.
struct alignas(kCacheLine) DOGCounter {
  std::atomic<SInt32> value;
};

// Scratch rows of one computing thread; every row is segmented but `padded`
// and `yRow`.
struct alignas(kCacheLine) DOGWorkspace {
  Ptr block;
  Size blockBytes;
  UInt8 cleared;               // the block is cleared by its own thread, at its first strip
  float* padded;               // brightness of one raw row, clamped columns around it
  float* bright[kBrightRows];  // brightness of the windows' rows, by read index mod kBrightRows
  double* v1[2];               // column sums of two rows
  double* gv2[2];
  double* responses;
  float* ev1[kEstimateRows];   // the estimate's column sums of four rows
  float* ev2[kEstimateRows];
  double* dv1[kEstimateRows];  // the same rows, when the estimate is in double precision
  double* dv2[kEstimateRows];
  float* estimate;
  SInt32* candidates;
  SInt32 candidateLimit;
  Ptr samples;              // stretched brightness as samples, segmented
  Ptr yRow;                 // the same in column order
  Ptr outRow;               // with workers: a finished row before it is streamed out
  SInt32 brightPass;        // bright holds reads up to brightNext - 1 of this pass
  SInt32 brightNext;
};

// Strips are numbered through both passes: strip g is strip g mod
// stripCount of pass g / stripCount, and sits in slot g mod stripSlots.
struct DOGPipeline {
  const DOGJob* job;
  DOGSegments seg;
  DOGEstimate estimate;
  double m;         // the stretch, settled before any strip of pass 1 is queued
  double s;
  DOGStretchEstimate stretch;
  SInt32 stripRows;
  SInt32 stripCount;  // per pass
  SInt32 stripSlots;
  // A memory image is read and written by the computing threads themselves;
  // a file image's rows go through the ring and the calling thread.
  UInt8 direct;
  SInt32 reach;       // strips on either side whose windows read a strip's rows
  Ptr ringBlock;
  Ptr outBlock;       // every strip's finished rows
  Ptr ring;           // raw rows by read index mod ringRows, ringStride bytes apart
  SInt32 ringRows;
  Size ringStride;    // rowBytes rounded up to whole cache lines
  Ptr staging;        // with workers: the row as read, before it is streamed into the ring
  DOGStrip* strips;
  DOGWorkspace* workspaces;  // [0] is the calling thread's
  SInt32 workerCount;        // threads besides the caller; 0: the caller computes alone
  // Written by the calling thread: strips below queuedEnd have all their rows.
  DOGCounter queuedEnd;
  DOGCounter nextToClaim;  // the lowest strip nobody has taken
  // Direct pass 1: strips below writeQueuedEnd may write their rows back.
  DOGCounter writeQueuedEnd;
  DOGCounter nextWriteToClaim;
  DOGCounter spinners;     // idle workers looking for work before they sleep
  DOGCounter sleepers;
  DOGCounter wake;         // sleepers wait for this to change
  DOGCounter quit;
};

// Row i of a strip's finished rows.
static inline Ptr DOGStripOutRow(const DOGPipeline* pl, const DOGStrip* strip, SInt32 i) {
  return strip->outRows + (Size)i * pl->ringStride;
}

// Raw row of read k (image row k - 7, clamped): in the image itself, or by
// read index mod ringRows in the ring.
static inline Ptr DOGStripRawRow(const DOGPipeline* pl, SInt32 read) {
  if (pl->direct) {
    const SInt32 row = read - kDOGRadius, h = pl->job->height;
    return ImageRowAddress(pl->job->image, row < 0 ? 0 : (row >= h ? h - 1 : row));
  }
  return pl->ring + (Size)(read % pl->ringRows) * pl->ringStride;
}

// Scratch rows of one computing thread in one block; memFullErr without it.
OSErr DOGMakeWorkspace(const DOGJob* job, const DOGSegments* seg, DOGWorkspace* ws);
// Computes strip g into its strip record.
void DOGComputeStrip(DOGPipeline* pl, SInt32 g, DOGWorkspace* ws);
