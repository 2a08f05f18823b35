// Column segments: the row layout of the vectorised engine. A row of `width`
// columns is cut into kDOGSegments segments of Q columns each; element
// i x kDOGSegments + l of a segmented row holds column l x Q + i - 7 of the
// row, clamped to it. The 15 columns around pixel l x Q + i then sit at
// indices i ... i + 14 of lane l, so a sum along the row is a sum of whole
// aligned vectors taken kDOGSegments elements apart, with no loads that
// straddle cache lines. Lane and vector widths do not enter the layout.
#pragma once
#include "filter/simd.h"

struct DOGSegments {
  SInt32 width;
  SInt32 length;   // Q: columns per segment
  SInt32 outputs;  // output indices: Q rounded up to kDOGSegmentGroup
  SInt32 indices;  // indices of a segmented row: outputs + 14
};

void DOGMakeSegments(SInt32 width, DOGSegments* seg);

// Elements of a segmented row, and of a row of outputs.
static inline Size DOGSegmentedElements(const DOGSegments* seg) { return (Size)seg->indices * kDOGSegments; }
static inline Size DOGOutputElements(const DOGSegments* seg) { return (Size)seg->outputs * kDOGSegments; }
// Columns of the padded row that DOGSegmentRow reads: the row with 7
// columns before it and enough after it, all clamped copies.
static inline Size DOGPaddedColumns(const DOGSegments* seg) {
  return (Size)(kDOGSegments - 1) * seg->length + seg->indices;
}
// Pixels of lane l that lie in the row (the last lanes may hold fewer).
static inline SInt32 DOGLanePixels(const DOGSegments* seg, SInt32 lane) {
  SInt32 n = seg->width - lane * seg->length;
  return n < 0 ? 0 : (n > seg->length ? seg->length : n);
}
// Where column c (inside the row) sits in a segmented row.
static inline Size DOGSegmentElement(const DOGSegments* seg, SInt32 c) {
  SInt32 lane = c / seg->length;
  if (lane >= kDOGSegments) lane = kDOGSegments - 1;
  return (Size)(c - lane * seg->length + kDOGRadius) * kDOGSegments + lane;
}

// Segments a padded brightness row (padded[k] = column k - 7, clamped).
void DOGSegmentRow(const float* padded, const DOGSegments* seg, float* out);
// A segmented row of samples (outputs x kDOGSegments) in column order.
void DOGUnsegment8(const UInt8* segmented, const DOGSegments* seg, UInt8* out);
void DOGUnsegment16(const UInt16* segmented, const DOGSegments* seg, UInt16* out);

// Double-precision responses of a row of outputs from its segmented column
// sums: out[p] = sum over j of (k1[j] x v1[p + 8j]) then minus
// (gv2[p + 8j] x k2[j]), j = 0 ... 14, the plain passes' order.
void DOGSegmentResponses(const double* v1, const double* gv2, const DOGSegments* seg, const double* k1,
                         const double* k2, double* out);

// The range of a row of outputs, pixels of the row only; false (nothing
// stored) when one of them is NaN.
Boolean DOGSegmentRange(const double* responses, const DOGSegments* seg, double* smallest, double* largest);
// Folds every response of the row into (m, M) in column order, NaN included.
void DOGSegmentFoldInOrder(const double* responses, const DOGSegments* seg, double* m, double* M);

// Rows of the single-precision estimate (dog_estimate.h), pixels of the row
// only.
// Smallest and largest estimate over the pixels of the row.
void DOGEstimateRange(const float* estimate, const DOGSegments* seg, float* smallest, float* largest);
// Output elements of the row's pixels whose estimate is at most lo or at
// least hi, in no particular order, into elements[]; the count, or -1 once
// there are more than limit.
SInt32 DOGEstimateCandidates(const float* estimate, const DOGSegments* seg, float lo, float hi, SInt32 limit,
                             SInt32* elements);
