// The measuring pass's single-precision estimate of the responses
// (dog_estimate.h), compiled once per instruction set and chosen at run
// time. Its order of operations is free: only its error bound matters, so
// taps at the same distance are added first and weighted once, and fused
// multiply-adds are used where the machine has them.
#undef HWY_TARGET_INCLUDE
// Computes quick float estimates of the responses in two steps and then searches them.
// EstimateSums blurs down the columns with two sets of weights, giving v1 and v2; EstimateStrided
// blurs those sums along the segmented layout and subtracts the second blur from the first.
// FloatRange and FloatOutside then work on plain float arrays, finding the extremes or the
// elements on or beyond two limits. The blur loops have no tails, so their counts must be whole
// vectors, while the two searches take any count from one up.
#define HWY_TARGET_INCLUDE "filter/simd_estimate.cpp"
#include "filter/simd.h"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace simd_estimate {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The estimate's column sums of four consecutive output rows: the window of
// row q is rows[q ... q + 14], its centre rows[q + 7]. Rows at the same
// distance from the centre are added first, then weighted once.
void EstimateSums4(const float* const* rows, SInt32 count, const float* e1, const float* e2, float* const* v1,
                   float* const* v2) {
  // Reads rows[0 ... 17], since the last output row's window starts at rows[3]. Eight sums run
  // side by side, a for the e1 weights and b for e2, numbered by output row.
  const hn::ScalableTag<float> d;
  const size_t N = hn::Lanes(d);
  for (size_t c = 0; c < (size_t)count; c += N) {
    const auto s0 = hn::LoadU(d, rows[7] + c), s1 = hn::LoadU(d, rows[8] + c);
    const auto s2 = hn::LoadU(d, rows[9] + c), s3 = hn::LoadU(d, rows[10] + c);
    // The centre row has no partner at the same distance, so it is weighted alone and starts each
    // sum.
    auto k = hn::Set(d, e1[0]);
    auto a0 = hn::Mul(k, s0), a1 = hn::Mul(k, s1), a2 = hn::Mul(k, s2), a3 = hn::Mul(k, s3);
    k = hn::Set(d, e2[0]);
    auto b0 = hn::Mul(k, s0), b1 = hn::Mul(k, s1), b2 = hn::Mul(k, s2), b3 = hn::Mul(k, s3);
#pragma GCC unroll 8
    // t is the distance from the centre. At t = 2 output row 0 pairs rows[5] with rows[9], and
    // output row 3 pairs rows[8] with rows[12]. One weight serves both rows of a pair, so the
    // weights must be symmetric.
    for (int t = 1; t <= kDOGRadius; t++) {
      const auto ka = hn::Set(d, e1[t]), kb = hn::Set(d, e2[t]);
      const auto p0 = hn::Add(hn::LoadU(d, rows[7 - t] + c), hn::LoadU(d, rows[7 + t] + c));
      const auto p1 = hn::Add(hn::LoadU(d, rows[8 - t] + c), hn::LoadU(d, rows[8 + t] + c));
      const auto p2 = hn::Add(hn::LoadU(d, rows[9 - t] + c), hn::LoadU(d, rows[9 + t] + c));
      const auto p3 = hn::Add(hn::LoadU(d, rows[10 - t] + c), hn::LoadU(d, rows[10 + t] + c));
      a0 = hn::MulAdd(ka, p0, a0);
      b0 = hn::MulAdd(kb, p0, b0);
      a1 = hn::MulAdd(ka, p1, a1);
      b1 = hn::MulAdd(kb, p1, b1);
      a2 = hn::MulAdd(ka, p2, a2);
      b2 = hn::MulAdd(kb, p2, b2);
      a3 = hn::MulAdd(ka, p3, a3);
      b3 = hn::MulAdd(kb, p3, b3);
    }
    hn::StoreU(a0, d, v1[0] + c);
    hn::StoreU(a1, d, v1[1] + c);
    hn::StoreU(a2, d, v1[2] + c);
    hn::StoreU(a3, d, v1[3] + c);
    hn::StoreU(b0, d, v2[0] + c);
    hn::StoreU(b1, d, v2[1] + c);
    hn::StoreU(b2, d, v2[2] + c);
    hn::StoreU(b3, d, v2[3] + c);
  }
}

// The same steps as for one row of EstimateSums4, with the window in rows[0 ... 14].
void EstimateSums1(const float* const* rows, SInt32 count, const float* e1, const float* e2, float* v1, float* v2) {
  const hn::ScalableTag<float> d;
  const size_t N = hn::Lanes(d);
  for (size_t c = 0; c < (size_t)count; c += N) {
    const auto s = hn::LoadU(d, rows[7] + c);
    auto a = hn::Mul(hn::Set(d, e1[0]), s), b = hn::Mul(hn::Set(d, e2[0]), s);
    for (int t = 1; t <= kDOGRadius; t++) {
      const auto p = hn::Add(hn::LoadU(d, rows[7 - t] + c), hn::LoadU(d, rows[7 + t] + c));
      a = hn::MulAdd(hn::Set(d, e1[t]), p, a);
      b = hn::MulAdd(hn::Set(d, e2[t]), p, b);
    }
    hn::StoreU(a, d, v1 + c);
    hn::StoreU(b, d, v2 + c);
  }
}

void EstimateSums(const float* const* rows, SInt32 outputRows, SInt32 count, const float* e1, const float* e2,
                  float* const* v1, float* const* v2) {
  // Any count other than four goes one row at a time, sliding the window by moving the rows
  // pointer; zero rows do nothing. The caller supplies outputRows + 14 row pointers.
  if (outputRows == 4)
    EstimateSums4(rows, count, e1, e2, v1, v2);
  else
    for (SInt32 q = 0; q < outputRows; q++) EstimateSums1(rows + q, count, e1, e2, v1[q], v2[q]);
}

// Four streams at a time, two sums each: eight independent chains.
HWY_INLINE void EstimateStreams4(const float* v1, const float* v2, size_t L, const float* e1, const float* e2g,
                                 float* out) {
  const hn::ScalableTag<float> d;
  const size_t N = hn::Lanes(d);
  // An output at x draws on inputs x to x + 14 x 8, so its centre tap lies 7 x 8 = 56 elements
  // further on. Output 0 thus reads from v1[0] up to v1[112], and each stream needs 112 elements
  // beyond its own L.
  const size_t centre = (size_t)kDOGRadius * kDOGSegments;
  const float* a0p = v1 + centre;
  const float* a1p = a0p + L;
  const float* a2p = a0p + 2 * L;
  const float* a3p = a0p + 3 * L;
  const float* b0p = v2 + centre;
  const float* b1p = b0p + L;
  const float* b2p = b0p + 2 * L;
  const float* b3p = b0p + 3 * L;
  // L must be a multiple of N: a last vector reaching past L would overwrite the start of the next
  // stream's results, which are already stored.
  for (size_t x = 0; x < L; x += N) {
    auto k = hn::Set(d, e1[0]);
    auto a0 = hn::Mul(k, hn::LoadU(d, a0p + x)), a1 = hn::Mul(k, hn::LoadU(d, a1p + x));
    auto a2 = hn::Mul(k, hn::LoadU(d, a2p + x)), a3 = hn::Mul(k, hn::LoadU(d, a3p + x));
    // No separate gain is applied to v2 here, so any gain must already be part of the e2g weights.
    k = hn::Set(d, e2g[0]);
    auto b0 = hn::Mul(k, hn::LoadU(d, b0p + x)), b1 = hn::Mul(k, hn::LoadU(d, b1p + x));
    auto b2 = hn::Mul(k, hn::LoadU(d, b2p + x)), b3 = hn::Mul(k, hn::LoadU(d, b3p + x));
#pragma GCC unroll 8
    for (int t = 1; t <= kDOGRadius; t++) {
      const size_t lo = x - (size_t)t * kDOGSegments, hi = x + (size_t)t * kDOGSegments;
      const auto ka = hn::Set(d, e1[t]), kb = hn::Set(d, e2g[t]);
      a0 = hn::MulAdd(ka, hn::Add(hn::LoadU(d, a0p + lo), hn::LoadU(d, a0p + hi)), a0);
      a1 = hn::MulAdd(ka, hn::Add(hn::LoadU(d, a1p + lo), hn::LoadU(d, a1p + hi)), a1);
      a2 = hn::MulAdd(ka, hn::Add(hn::LoadU(d, a2p + lo), hn::LoadU(d, a2p + hi)), a2);
      a3 = hn::MulAdd(ka, hn::Add(hn::LoadU(d, a3p + lo), hn::LoadU(d, a3p + hi)), a3);
      b0 = hn::MulAdd(kb, hn::Add(hn::LoadU(d, b0p + lo), hn::LoadU(d, b0p + hi)), b0);
      b1 = hn::MulAdd(kb, hn::Add(hn::LoadU(d, b1p + lo), hn::LoadU(d, b1p + hi)), b1);
      b2 = hn::MulAdd(kb, hn::Add(hn::LoadU(d, b2p + lo), hn::LoadU(d, b2p + hi)), b2);
      b3 = hn::MulAdd(kb, hn::Add(hn::LoadU(d, b3p + lo), hn::LoadU(d, b3p + hi)), b3);
    }
    // The two blurs are summed apart and subtracted once, whereas the double-precision responses
    // subtract at every tap; the rounding therefore differs slightly.
    hn::StoreU(hn::Sub(a0, b0), d, out + x);
    hn::StoreU(hn::Sub(a1, b1), d, out + x + L);
    hn::StoreU(hn::Sub(a2, b2), d, out + x + 2 * L);
    hn::StoreU(hn::Sub(a3, b3), d, out + x + 3 * L);
  }
}

// The eight segments times the number of output indices make 8 x L elements, handled as eight
// streams of L. With streamLength 32, the first call fills out[0 ... 127] and the second out[128
// ... 255].
void EstimateStrided(const float* v1, const float* v2, SInt32 streamLength, const float* e1, const float* e2g,
                     float* out) {
  const size_t L = (size_t)streamLength;
  EstimateStreams4(v1, v2, L, e1, e2g, out);
  EstimateStreams4(v1 + 4 * L, v2 + 4 * L, L, e1, e2g, out + 4 * L);
}

void FloatRange(const float* values, SInt32 count, float* smallest, float* largest) {
  const hn::ScalableTag<float> d;
  const SInt32 N = (SInt32)hn::Lanes(d);
  // Reads values[0] at once, so count must be at least 1. Starting from a real element also keeps
  // the result right when count is below N and the vector loop never runs.
  auto lo = hn::Set(d, values[0]), hi = lo;
  SInt32 x = 0;
  for (; x + N <= count; x += N) {
    const auto v = hn::LoadU(d, values + x);
    lo = hn::Min(lo, v);
    hi = hn::Max(hi, v);
  }
  float mn = hn::GetLane(hn::MinOfLanes(d, lo)), mx = hn::GetLane(hn::MaxOfLanes(d, hi));
  for (; x < count; x++) {
    if (values[x] < mn) mn = values[x];
    if (values[x] > mx) mx = values[x];
  }
  *smallest = mn;
  *largest = mx;
}

// Collects indices in ascending order. With lo = 0, hi = 10 and limit = 2, the values 0, 5, 10
// give found = 0, 2 and return 2; a further 12 would make it -1.
SInt32 FloatOutside(const float* values, SInt32 count, float lo, float hi, SInt32 limit, SInt32* found) {
  const hn::ScalableTag<float> d;
  const SInt32 N = (SInt32)hn::Lanes(d);
  const auto vlo = hn::Set(d, lo), vhi = hn::Set(d, hi);
  SInt32 n = 0, x = 0;
  for (; x + N <= count; x += N) {
    const auto v = hn::LoadU(d, values + x);
    // A vector with nothing at or beyond the limits is skipped by one test, so the
    // element-by-element scan runs only where there is something to record.
    if (hn::AllFalse(d, hn::Or(hn::Le(v, vlo), hn::Ge(v, vhi)))) continue;
    for (SInt32 i = x; i < x + N; i++) {
      if (values[i] > lo && values[i] < hi) continue;
      // Tested before storing, so found needs room for just limit entries. Exactly limit hits
      // still succeed; after -1, found holds the first limit indices.
      if (n == limit) return -1;
      found[n++] = i;
    }
  }
  for (; x < count; x++) {
    if (values[x] > lo && values[x] < hi) continue;
    if (n == limit) return -1;
    found[n++] = x;
  }
  return n;
}

}  // namespace HWY_NAMESPACE
}  // namespace simd_estimate
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace simd_estimate {
// The one-row and four-row forms are not exported, because EstimateSums calls them within its own
// target.
HWY_EXPORT(EstimateSums);
HWY_EXPORT(EstimateStrided);
HWY_EXPORT(FloatRange);
HWY_EXPORT(FloatOutside);
}  // namespace simd_estimate

void DOGEstimateSums(const float* const* rows, SInt32 outputRows, SInt32 count, const float* e1, const float* e2,
                     float* const* v1, float* const* v2) {
  HWY_DYNAMIC_DISPATCH(simd_estimate::EstimateSums)(rows, outputRows, count, e1, e2, v1, v2);
}

void DOGEstimateStrided(const float* v1, const float* v2, SInt32 outputs, const float* e1, const float* e2g,
                        float* out) {
  // outputs is passed on as streamLength, the distance between streams as well as their length.
  HWY_DYNAMIC_DISPATCH(simd_estimate::EstimateStrided)(v1, v2, outputs, e1, e2g, out);
}

void DOGFloatRange(const float* values, SInt32 count, float* smallest, float* largest) {
  HWY_DYNAMIC_DISPATCH(simd_estimate::FloatRange)(values, count, smallest, largest);
}

SInt32 DOGFloatOutside(const float* values, SInt32 count, float lo, float hi, SInt32 limit, SInt32* found) {
  return HWY_DYNAMIC_DISPATCH(simd_estimate::FloatOutside)(values, count, lo, hi, limit, found);
}
#endif
