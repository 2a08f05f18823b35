// The segmented row layout: its sizes, the stretch back into column order,
// and the ranges over a row's own pixels. The arithmetic on segmented rows
// is in simd_rows.cpp, the moves in simd_segment_transpose.cpp.
#include "filter/dog_segments.h"

#include "filter/simd.h"

// With 8 segments, width 100 gives length 13: seven lanes hold 13 pixels and the last holds 9. The
// extra 14 indices let the window of the last output index stay inside the row.
void DOGMakeSegments(SInt32 width, DOGSegments* seg) {
  seg->width = width;
  seg->length = (width + kDOGSegments - 1) / kDOGSegments;
  seg->outputs = (seg->length + kDOGSegmentGroup - 1) / kDOGSegmentGroup * kDOGSegmentGroup;
  seg->indices = seg->outputs + kDOGTaps - 1;
}

void DOGSegmentResponses(const double* v1, const double* gv2, const DOGSegments* seg, const double* k1,
                         const double* k2, double* out) {
  // Runs over the padded outputs too, so readers of out must skip elements past a lane's pixels.
  DOGStridedResponses(v1, gv2, seg->outputs, k1, k2, out);
}

// Every lane holds whole pixels below index `full`; above it, lanes end one
// after another.
static SInt32 FullIndices(const DOGSegments* seg) { return DOGLanePixels(seg, kDOGSegments - 1); }

Boolean DOGSegmentRange(const double* responses, const DOGSegments* seg, double* smallest, double* largest) {
  const SInt32 full = FullIndices(seg);
  // Element 0 is pixel 0, so the row needs at least one column.
  double lo = responses[0], hi = responses[0];
  if (full > 0 && !DOGRowRange(responses, full * kDOGSegments, &lo, &hi)) return 0;
  // The tails the block scan left out: for width 100 in 8 lanes, full is 9 and lanes 0 ... 6 still
  // have indices 9 ... 12. Padding beyond n is not looked at.
  for (SInt32 lane = 0; lane < kDOGSegments; lane++) {
    const SInt32 n = DOGLanePixels(seg, lane);
    for (SInt32 i = full; i < n; i++) {
      double v = responses[(Size)i * kDOGSegments + lane];
      if (v != v) return 0;
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
  }
  *smallest = lo;
  *largest = hi;
  return 1;
}

void DOGSegmentFoldInOrder(const double* responses, const DOGSegments* seg, double* m, double* M) {
  for (SInt32 x = 0; x < seg->width; x++) {
    // Column 30 with length 13 and 8 lanes is lane 2, index 4, so element 34.
    SInt32 lane = x / seg->length, i = x - lane * seg->length;
    DOGFoldResponse(responses[(Size)i * kDOGSegments + lane], m, M);
  }
}

void DOGEstimateRange(const float* estimate, const DOGSegments* seg, float* smallest, float* largest) {
  const SInt32 full = FullIndices(seg);
  float lo = estimate[0], hi = estimate[0];
  // The leading indices hold only real pixels and are scanned as one block, whatever the lane; the
  // loop below adds the uneven ends.
  if (full > 0) DOGFloatRange(estimate, full * kDOGSegments, &lo, &hi);
  for (SInt32 lane = 0; lane < kDOGSegments; lane++) {
    const SInt32 n = DOGLanePixels(seg, lane);
    for (SInt32 i = full; i < n; i++) {
      float v = estimate[(Size)i * kDOGSegments + lane];
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
  }
  *smallest = lo;
  *largest = hi;
}

SInt32 DOGEstimateCandidates(const float* estimate, const DOGSegments* seg, float lo, float hi, SInt32 limit,
                             SInt32* elements) {
  const SInt32 full = FullIndices(seg);
  SInt32 n = 0;
  if (full > 0) {
    // Fills the front of elements[]; the tails are appended after these n.
    n = DOGFloatOutside(estimate, full * kDOGSegments, lo, hi, limit, elements);
    if (n < 0) return -1;
  }
  for (SInt32 lane = 0; lane < kDOGSegments; lane++) {
    const SInt32 count = DOGLanePixels(seg, lane);
    for (SInt32 i = full; i < count; i++) {
      const SInt32 e = i * kDOGSegments + lane;
      // Phrased as a test for staying strictly inside, so a NaN estimate fails it and is kept as a
      // candidate.
      if (estimate[e] > lo && estimate[e] < hi) continue;
      // Tested before storing, so exactly limit candidates still succeed and elements[] needs no
      // more room than that.
      if (n == limit) return -1;
      elements[n++] = e;
    }
  }
  return n;
}
