// The measuring pass needs nothing but the smallest and the largest response.
// A single-precision estimate of every response, within a proven bound B of
// the exact one, tells where they are: the pixel whose exact response is the
// largest has an estimate of at least (largest estimate) - 2B, and likewise
// for the smallest. Only the pixels that close to an extreme get their exact
// response, formed as the plain passes form it, so m and M come out bit for
// bit; a row with too many such pixels is measured exactly whole.
#pragma once
#include "filter/dog_segments.h"

struct DOGEstimate {
  UInt8 usable;           // 0: the settings leave the bound unproven; measure exactly
  float e1[kDOGRadius + 1];   // tap 7 + d of k1 (the kernels are symmetric)
  float e2[kDOGRadius + 1];   // of k2
  float e2g[kDOGRadius + 1];  // of g x k2
  double margin;          // 2B
};

void DOGPrepareEstimate(const DOGJob* job, DOGEstimate* est);

// The exact response of pixel x of the output row whose window is the
// segmented brightness rows[0 ... 14], in the plain passes' order.
double DOGExactResponse(const DOGJob* job, const DOGSegments* seg, const float* const* rows, SInt32 x);

// Thresholds for a row: estimates at most *lo or at least *hi may be exact
// extremes, given the smallest and largest estimate seen so far.
void DOGEstimateThresholds(const DOGEstimate* est, float smallest, float largest, float* lo, float* hi);
