// The measuring pass needs nothing but the smallest and the largest response.
// A single-precision estimate of every response, within a proven bound B of
// the exact one, tells where they are: the pixel whose exact response is the
// largest has an estimate of at least (largest estimate) - 2B, and likewise
// for the smallest. Only the pixels that close to an extreme get their exact
// response, formed as the plain passes form it, so m and M come out bit for
// bit; a row with too many such pixels is measured exactly whole.
//
// The writing pass needs each response only as far as its sample: trunc of
// the stretched exact value. The stretched estimate y, with a bound D of its
// distance from that value, settles the sample wherever y's step holds the
// whole interval y - D ... y + D; only the pixels where the interval
// straddles a step get their exact response. Single precision serves where
// D stays small against a step (8-bit samples); where it cannot (16-bit
// samples, narrow ranges) the same estimate runs in double precision.
#pragma once
#include "filter/dog_segments.h"

struct DOGEstimate {
  UInt8 usable;           // 0: the settings leave the bound unproven; measure exactly
  float e1[kDOGRadius + 1];   // tap 7 + d of k1 (the kernels are symmetric)
  float e2[kDOGRadius + 1];   // of k2
  float e2g[kDOGRadius + 1];  // of g x k2
  double d1[kDOGRadius + 1];  // the same in double precision
  double d2[kDOGRadius + 1];
  double d2g[kDOGRadius + 1];
  double largestSum;      // the largest sum of |terms| of a response
  double largestSpread;   // the largest sum of |terms| x their taps' distances from the centre
  double margin;          // 2B
};

void DOGPrepareEstimate(const DOGJob* job, DOGEstimate* est);

// Exact responses of the candidates: the output elements of one segmented
// row whose window is rows[0 ... 14], in the plain passes' order.
void DOGExactResponses(const DOGJob* job, const float* const* rows, const SInt32* elements, SInt32 count,
                       double* responses);

// Thresholds for a row: estimates at most *lo or at least *hi may be exact
// extremes, given the smallest and largest estimate seen so far.
void DOGEstimateThresholds(const DOGEstimate* est, float smallest, float largest, float* lo, float* hi);

enum { kDOGStretchExact = 0, kDOGStretchSingle = 1, kDOGStretchDouble = 2 };

// How the writing pass forms its samples, settled once m and s are known:
// the precision chosen, and the bound in both wherever an estimate is usable.
struct DOGStretchEstimate {
  SInt32 precision;  // kDOGStretch...
  DOGStretchParams<float> inSingle;
  DOGStretchParams<double> inDouble;
};

void DOGPrepareStretch(const DOGJob* job, const DOGEstimate* est, double m, double s, DOGStretchEstimate* st);
