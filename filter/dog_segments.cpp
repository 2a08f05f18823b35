// The segmented row layout: its sizes, the stretch back into column order,
// and the ranges over a row's own pixels. The arithmetic on segmented rows
// is in dog_rows_simd.cpp, the moves in segment_transpose_simd.cpp.
#include "filter/dog_segments.h"

#include "filter/dog_rows.h"

void _DOGMakeSegments(SInt32 width, DOGSegments* seg) {
  seg->width = width;
  seg->length = (width + kDOGSegments - 1) / kDOGSegments;
  seg->outputs = (seg->length + kDOGSegmentGroup - 1) / kDOGSegmentGroup * kDOGSegmentGroup;
  seg->indices = seg->outputs + kDOGTaps - 1;
}

void _DOGSegmentResponses(const double* v1, const double* gv2, const DOGSegments* seg, const double* k1,
                          const double* k2, double* out) {
  _DOGStridedResponses(v1, gv2, seg->outputs, k1, k2, out);
}

void _DOGSegmentStretch8(const double* responses, const DOGSegments* seg, double m, double s, UInt8* scratch,
                         UInt8* out) {
  _DOGStretchRow8(responses, (SInt32)_DOGOutputElements(seg), m, s, scratch);
  _DOGUnsegment8(scratch, seg, out);
}

void _DOGSegmentStretch16(const double* responses, const DOGSegments* seg, double m, double s, UInt16* scratch,
                          UInt16* out) {
  _DOGStretchRow16(responses, (SInt32)_DOGOutputElements(seg), m, s, scratch);
  _DOGUnsegment16(scratch, seg, out);
}

// Every lane holds whole pixels below index `full`; above it, lanes end one
// after another.
static SInt32 _FullIndices(const DOGSegments* seg) { return _DOGLanePixels(seg, kDOGSegments - 1); }

Boolean _DOGSegmentRange(const double* responses, const DOGSegments* seg, double* smallest, double* largest) {
  const SInt32 full = _FullIndices(seg);
  double lo = responses[0], hi = responses[0];
  if (full > 0 && !_DOGRowRange(responses, full * kDOGSegments, &lo, &hi)) return 0;
  for (SInt32 lane = 0; lane < kDOGSegments; lane++) {
    const SInt32 n = _DOGLanePixels(seg, lane);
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

void _DOGSegmentFoldInOrder(const double* responses, const DOGSegments* seg, double* m, double* M) {
  for (SInt32 x = 0; x < seg->width; x++) {
    SInt32 lane = x / seg->length, i = x - lane * seg->length;
    _FoldResponse(responses[(Size)i * kDOGSegments + lane], m, M);
  }
}

void _DOGEstimateRange(const float* estimate, const DOGSegments* seg, float* smallest, float* largest) {
  const SInt32 full = _FullIndices(seg);
  float lo = estimate[0], hi = estimate[0];
  if (full > 0) _DOGFloatRange(estimate, full * kDOGSegments, &lo, &hi);
  for (SInt32 lane = 0; lane < kDOGSegments; lane++) {
    const SInt32 n = _DOGLanePixels(seg, lane);
    for (SInt32 i = full; i < n; i++) {
      float v = estimate[(Size)i * kDOGSegments + lane];
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
  }
  *smallest = lo;
  *largest = hi;
}

SInt32 _DOGEstimateCandidates(const float* estimate, const DOGSegments* seg, float lo, float hi, SInt32 limit,
                              SInt32* pixels) {
  const SInt32 full = _FullIndices(seg);
  SInt32 n = 0;
  if (full > 0) {
    n = _DOGFloatOutside(estimate, full * kDOGSegments, lo, hi, limit, pixels);
    if (n < 0) return -1;
    for (SInt32 k = 0; k < n; k++) {
      SInt32 i = pixels[k] / kDOGSegments, lane = pixels[k] - i * kDOGSegments;
      pixels[k] = lane * seg->length + i;
    }
  }
  for (SInt32 lane = 0; lane < kDOGSegments; lane++) {
    const SInt32 count = _DOGLanePixels(seg, lane);
    for (SInt32 i = full; i < count; i++) {
      float v = estimate[(Size)i * kDOGSegments + lane];
      if (v > lo && v < hi) continue;
      if (n == limit) return -1;
      pixels[n++] = lane * seg->length + i;
    }
  }
  return n;
}
