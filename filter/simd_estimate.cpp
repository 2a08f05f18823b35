// The measuring pass's single-precision estimate of the responses
// (dog_estimate.h), compiled once per instruction set and chosen at run
// time. Its order of operations is free: only its error bound matters, so
// taps at the same distance are added first and weighted once, and fused
// multiply-adds are used where the machine has them.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each instruction set it targets, so the
// path must stay this file's own.
#define HWY_TARGET_INCLUDE "filter/simd_estimate.cpp"
#include "filter/simd.h"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

// The functions from here to HWY_AFTER_NAMESPACE are compiled with the current target's
// instructions switched on. A vector helper placed outside the pair would be built for the
// baseline only.
HWY_BEFORE_NAMESPACE();
namespace simd_estimate {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// A row of brightness as vectors of the estimate's precision.
HWY_INLINE hn::Vec<hn::ScalableTag<float>> LoadRow(hn::ScalableTag<float> d, const float* p) { return hn::LoadU(d, p); }
HWY_INLINE hn::Vec<hn::ScalableTag<double>> LoadRow(hn::ScalableTag<double> d, const float* p) {
  // The rebound tag has as many lanes as d, so a vector of four doubles reads just four floats.
  // Widening a float to double is exact and adds no error to the estimate.
  return hn::PromoteTo(d, hn::LoadU(hn::Rebind<float, decltype(d)>(), p));
}

// The estimate's column sums of four consecutive output rows: the window of
// row q is rows[q ... q + 14], its centre rows[q + 7]. Rows at the same
// distance from the centre are added first, then weighted once, the
// farthest first: the heaviest taps then pass the fewest roundings, which
// the writing pass's bound counts (dog_estimate.cpp).
template <typename F>
HWY_INLINE void Sums4(const float* const* rows, SInt32 count, const F* e1, const F* e2, F* const* v1, F* const* v2) {
  // N counts lanes of F, not of the float input, so the double form takes twice as many steps over
  // the same columns. A count that is a multiple of 16 ends on a whole vector in both; otherwise
  // the last step would read and write past it.
  const hn::ScalableTag<F> d;
  const size_t N = hn::Lanes(d);
  constexpr int R = kDOGRadius;
  for (size_t c = 0; c < (size_t)count; c += N) {
    // p0 ... p3 belong to the four output rows, whose windows start one row apart: with a radius
    // of 7 the sweep touches rows[0 ... 17]. Each pair is formed once and weighted twice, by e1
    // into a and by e2 into b.
    auto p0 = hn::Add(LoadRow(d, rows[7 - R] + c), LoadRow(d, rows[7 + R] + c));
    auto p1 = hn::Add(LoadRow(d, rows[8 - R] + c), LoadRow(d, rows[8 + R] + c));
    auto p2 = hn::Add(LoadRow(d, rows[9 - R] + c), LoadRow(d, rows[9 + R] + c));
    auto p3 = hn::Add(LoadRow(d, rows[10 - R] + c), LoadRow(d, rows[10 + R] + c));
    // The farthest pair starts the sums by a plain product, which saves an addition to zero and
    // its rounding.
    auto k = hn::Set(d, e1[R]);
    auto a0 = hn::Mul(k, p0), a1 = hn::Mul(k, p1), a2 = hn::Mul(k, p2), a3 = hn::Mul(k, p3);
    k = hn::Set(d, e2[R]);
    auto b0 = hn::Mul(k, p0), b1 = hn::Mul(k, p1), b2 = hn::Mul(k, p2), b3 = hn::Mul(k, p3);
#pragma GCC unroll 8
    // The index runs down to the centre. Turning the loop round would give the heavy centre taps
    // more roundings than the bound allows for.
    for (int t = R - 1; t >= 0; t--) {
      const auto ka = hn::Set(d, e1[t]), kb = hn::Set(d, e2[t]);
      if (t > 0) {
        p0 = hn::Add(LoadRow(d, rows[7 - t] + c), LoadRow(d, rows[7 + t] + c));
        p1 = hn::Add(LoadRow(d, rows[8 - t] + c), LoadRow(d, rows[8 + t] + c));
        p2 = hn::Add(LoadRow(d, rows[9 - t] + c), LoadRow(d, rows[9 + t] + c));
        p3 = hn::Add(LoadRow(d, rows[10 - t] + c), LoadRow(d, rows[10 + t] + c));
      } else {
        // The centre row has no partner: the pair formula at t = 0 would add rows[7] to itself and
        // count the centre tap twice.
        p0 = LoadRow(d, rows[7] + c);
        p1 = LoadRow(d, rows[8] + c);
        p2 = LoadRow(d, rows[9] + c);
        p3 = LoadRow(d, rows[10] + c);
      }
      a0 = hn::MulAdd(ka, p0, a0);
      b0 = hn::MulAdd(kb, p0, b0);
      a1 = hn::MulAdd(ka, p1, a1);
      b1 = hn::MulAdd(kb, p1, b1);
      a2 = hn::MulAdd(ka, p2, a2);
      b2 = hn::MulAdd(kb, p2, b2);
      a3 = hn::MulAdd(ka, p3, a3);
      b3 = hn::MulAdd(kb, p3, b3);
    }
    // Nothing is stored until all taps of these columns are in, so the running sums stay in
    // registers. v1[q] and v2[q] take the sums of output row q.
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

// One output row by the same sequence of operations as Sums4: farthest pair multiplied, nearer
// pairs fused in, centre last. Keep the two in step, since the same error bound has to cover a row
// whichever of them computed it.
template <typename F>
HWY_INLINE void Sums1(const float* const* rows, SInt32 count, const F* e1, const F* e2, F* v1, F* v2) {
  const hn::ScalableTag<F> d;
  const size_t N = hn::Lanes(d);
  constexpr int R = kDOGRadius;
  for (size_t c = 0; c < (size_t)count; c += N) {
    const auto far = hn::Add(LoadRow(d, rows[7 - R] + c), LoadRow(d, rows[7 + R] + c));
    auto a = hn::Mul(hn::Set(d, e1[R]), far), b = hn::Mul(hn::Set(d, e2[R]), far);
    for (int t = R - 1; t > 0; t--) {
      const auto p = hn::Add(LoadRow(d, rows[7 - t] + c), LoadRow(d, rows[7 + t] + c));
      a = hn::MulAdd(hn::Set(d, e1[t]), p, a);
      b = hn::MulAdd(hn::Set(d, e2[t]), p, b);
    }
    const auto centre = LoadRow(d, rows[7] + c);
    hn::StoreU(hn::MulAdd(hn::Set(d, e1[0]), centre, a), d, v1 + c);
    hn::StoreU(hn::MulAdd(hn::Set(d, e2[0]), centre, b), d, v2 + c);
  }
}

template <typename F>
HWY_INLINE void Sums(const float* const* rows, SInt32 outputRows, SInt32 count, const F* e1, const F* e2,
                     F* const* v1, F* const* v2) {
  // Sums4 handles exactly four rows. Any other number goes row by row, the window moving down by
  // one each time: for three output rows, Sums1 sees rows, rows + 1 and rows + 2. Zero rows do
  // nothing.
  if (outputRows == 4)
    Sums4(rows, count, e1, e2, v1, v2);
  else
    for (SInt32 q = 0; q < outputRows; q++) Sums1(rows + q, count, e1, e2, v1[q], v2[q]);
}

void EstimateSums(const float* const* rows, SInt32 outputRows, SInt32 count, const float* e1, const float* e2,
                  float* const* v1, float* const* v2) {
  Sums(rows, outputRows, count, e1, e2, v1, v2);
}

void EstimateSumsDouble(const float* const* rows, SInt32 outputRows, SInt32 count, const double* e1,
                        const double* e2, double* const* v1, double* const* v2) {
  Sums(rows, outputRows, count, e1, e2, v1, v2);
}

// Elements t taps either side of x, added.
template <class D, typename F>
HWY_INLINE hn::Vec<D> Pair(D d, const F* p, size_t x, int t) {
  // Neighbours along the image row lie kDOGSegments elements apart, so t taps are 8t elements. The
  // whole vector shifts together, each lane staying within its own segment.
  return hn::Add(hn::LoadU(d, p + x - (size_t)t * kDOGSegments), hn::LoadU(d, p + x + (size_t)t * kDOGSegments));
}

// Sums along the row, four streams of L elements at a time, two sums each:
// eight independent chains, the farthest taps first as in the column sums.
// finish(at, a, b) takes the first blur and the weighted second of elements
// at ... at + lanes - 1.
template <typename F, class Finish>
HWY_INLINE void Streams4(const F* v1, const F* v2, size_t L, const F* e1, const F* e2g, Finish& finish) {
  const hn::ScalableTag<F> d;
  const size_t N = hn::Lanes(d);
  constexpr int R = kDOGRadius;
  // The centre tap of output 0 is element 7 x 8 = 56. Its farthest taps are then elements 0 and
  // 112, so the pointers below never reach before the start of v1 or v2, while the sums must
  // extend 112 elements past the last output.
  const size_t centre = (size_t)R * kDOGSegments;
  const F* a0p = v1 + centre;
  const F* a1p = a0p + L;
  const F* a2p = a0p + 2 * L;
  const F* a3p = a0p + 3 * L;
  const F* b0p = v2 + centre;
  const F* b1p = b0p + L;
  const F* b2p = b0p + 2 * L;
  const F* b3p = b0p + 3 * L;
  // L must be a multiple of N, or the last vector of one stream would run into the next. finish is
  // called for x in all four streams before x moves on: with L = 32 and N = 8 the order is 0, 32,
  // 64, 96, 8, 40 and so on, so it must not count on ascending positions.
  for (size_t x = 0; x < L; x += N) {
    auto k = hn::Set(d, e1[R]);
    auto a0 = hn::Mul(k, Pair(d, a0p, x, R)), a1 = hn::Mul(k, Pair(d, a1p, x, R));
    auto a2 = hn::Mul(k, Pair(d, a2p, x, R)), a3 = hn::Mul(k, Pair(d, a3p, x, R));
    k = hn::Set(d, e2g[R]);
    auto b0 = hn::Mul(k, Pair(d, b0p, x, R)), b1 = hn::Mul(k, Pair(d, b1p, x, R));
    auto b2 = hn::Mul(k, Pair(d, b2p, x, R)), b3 = hn::Mul(k, Pair(d, b3p, x, R));
#pragma GCC unroll 8
    for (int t = R - 1; t > 0; t--) {
      const auto ka = hn::Set(d, e1[t]), kb = hn::Set(d, e2g[t]);
      a0 = hn::MulAdd(ka, Pair(d, a0p, x, t), a0);
      a1 = hn::MulAdd(ka, Pair(d, a1p, x, t), a1);
      a2 = hn::MulAdd(ka, Pair(d, a2p, x, t), a2);
      a3 = hn::MulAdd(ka, Pair(d, a3p, x, t), a3);
      b0 = hn::MulAdd(kb, Pair(d, b0p, x, t), b0);
      b1 = hn::MulAdd(kb, Pair(d, b1p, x, t), b1);
      b2 = hn::MulAdd(kb, Pair(d, b2p, x, t), b2);
      b3 = hn::MulAdd(kb, Pair(d, b3p, x, t), b3);
    }
    // The centre tap is loaded alone and goes in last, completing both sums just before they are
    // handed over.
    const auto ka = hn::Set(d, e1[0]), kb = hn::Set(d, e2g[0]);
    finish(x, hn::MulAdd(ka, hn::LoadU(d, a0p + x), a0), hn::MulAdd(kb, hn::LoadU(d, b0p + x), b0));
    finish(x + L, hn::MulAdd(ka, hn::LoadU(d, a1p + x), a1), hn::MulAdd(kb, hn::LoadU(d, b1p + x), b1));
    finish(x + 2 * L, hn::MulAdd(ka, hn::LoadU(d, a2p + x), a2), hn::MulAdd(kb, hn::LoadU(d, b2p + x), b2));
    finish(x + 3 * L, hn::MulAdd(ka, hn::LoadU(d, a3p + x), a3), hn::MulAdd(kb, hn::LoadU(d, b3p + x), b3));
  }
}

// The eight streams of a row of outputs.
template <typename F, class Finish>
HWY_INLINE void Streams(const F* v1, const F* v2, SInt32 streamLength, const F* e1, const F* e2g, Finish& finish) {
  // A row of n segmented indices holds 8n elements, so each of the eight streams is n elements
  // long. With 32 indices the first Streams4 covers elements 0 ... 127 and the second 128 ... 255.
  const size_t L = (size_t)streamLength;
  Streams4(v1, v2, L, e1, e2g, finish);
  // The second half counts its positions from 0 again, so base carries the offset. finish is
  // passed by reference to keep this and any state it gathers across both halves.
  finish.base += 4 * L;
  Streams4(v1 + 4 * L, v2 + 4 * L, L, e1, e2g, finish);
}

// The estimated responses themselves.
struct StoreResponses {
  float* out;
  size_t base;
  template <class V>
  HWY_INLINE void operator()(size_t at, V a, V b) {
    const hn::ScalableTag<float> d;
    // The gain is already in b through e2g, so a plain difference is the response.
    hn::StoreU(hn::Sub(a, b), d, out + base + at);
  }
};

void EstimateStrided(const float* v1, const float* v2, SInt32 streamLength, const float* e1, const float* e2g,
                     float* out) {
  StoreResponses store{out, 0};
  Streams(v1, v2, streamLength, e1, e2g, store);
}

// Truncation toward zero of values in 0 ... 2^24 and back, in each precision.
HWY_INLINE hn::Vec<hn::RebindToSigned<hn::ScalableTag<float>>> Truncate(hn::ScalableTag<float> d,
                                                                        hn::Vec<decltype(d)> v) {
  // ConvertTo from float to integer drops the fraction, whatever the rounding mode. The overloads
  // for float and double share their names so that StretchEstimate can be written once for both.
  return hn::ConvertTo(hn::RebindToSigned<decltype(d)>(), v);
}
HWY_INLINE hn::Vec<hn::ScalableTag<float>> Widen(hn::ScalableTag<float> d,
                                                 hn::Vec<hn::RebindToSigned<decltype(d)>> v) {
  // Whole numbers up to 2^24 are exact in a float, so the fraction taken from the result is not
  // spoiled by the conversion back.
  return hn::ConvertTo(d, v);
}
HWY_INLINE hn::Vec<hn::Rebind<int32_t, hn::ScalableTag<double>>> Truncate(hn::ScalableTag<double> d,
                                                                          hn::Vec<decltype(d)> v) {
  // Doubles narrow to 32-bit integers in a vector of half the size, again truncating; Widen below
  // takes that same half-size vector.
  return hn::DemoteTo(hn::Rebind<int32_t, decltype(d)>(), v);
}
HWY_INLINE hn::Vec<hn::ScalableTag<double>> Widen(hn::ScalableTag<double> d,
                                                  hn::Vec<hn::Rebind<int32_t, decltype(d)>> v) {
  return hn::PromoteTo(d, v);
}

// The stretched samples of estimated responses, and the elements whose
// bound reaches past their sample's step (dog_estimate.h).
template <typename F, typename T>
struct StretchEstimate {
  const DOGStretchParams<F>* p;
  T* out;
  SInt32* found;
  SInt32 limit;
  // Elements listed so far, or -1 for good once there were more than limit. It lives through both
  // halves of the row.
  SInt32 n;
  size_t base;
  template <class V>
  HWY_INLINE void operator()(size_t at, V a, V b) {
    const hn::ScalableTag<F> d;
    // As many lanes as d but of the sample's type, so a store writes just one sample per lane.
    const hn::Rebind<T, decltype(d)> dt;
    // y is finite and far inside the 32-bit range. A negative y has a
    // fraction below the bound, which is positive, and a settled one lies
    // below T + 1 as the exact value does.
    const auto y = hn::Mul(hn::Sub(hn::Sub(a, b), hn::Set(d, p->m)), hn::Set(d, p->s));
    // Take a bound of 0.01: y = 41.7 gives sample 41 and fraction 0.7, which is settled. 41.004
    // might really be below 41 and 41.995 might reach 42, so both are listed. For y = -0.3 the
    // sample is 0 and the fraction -0.3, which fails the first test.
    const auto sample = Truncate(d, y);
    const auto fraction = hn::Sub(y, Widen(d, sample));
    // b has the sign of the gain, so multiplying by that sign yields its size without an absolute
    // value: a = 50 and b = -30 under a negative gain give 80.
    const auto terms = hn::MulAdd(hn::Set(d, p->signOfGain), b, a);  // a + |b|
    auto bound = hn::MulAdd(hn::Set(d, p->scale), terms, hn::Set(d, p->floor));
    // The capped term is for single precision alone; in double precision spread and spreadCap are
    // not read.
    if constexpr (sizeof(F) == sizeof(float))
      bound = hn::Add(bound, hn::Min(hn::Mul(hn::Set(d, p->spread), terms), hn::Set(d, p->spreadCap)));
    // Both ends of y's possible range must stay within the step. The upper test compares with
    // belowOne because the sum of fraction and bound is itself rounded.
    const auto settled = hn::And(hn::Ge(fraction, bound), hn::Lt(hn::Add(fraction, bound), hn::Set(d, p->belowOne)));
    // Every sample is stored, settled or not, and also after n has become -1. Only elements
    // missing from a complete found[] can be relied on.
    hn::StoreU(hn::DemoteTo(dt, sample), dt, out + base + at);
    if (hn::AllTrue(d, settled) || n < 0) return;
    uint8_t bits[(hn::MaxLanes(d) + 7) / 8] = {0};
    hn::StoreMaskBits(d, hn::Not(settled), bits);
    for (size_t i = 0; i < hn::Lanes(d); i++) {
      // Lane i is bit i mod 8 of byte i / 8: lane 10 is bit 2 of byte 1.
      if (!(bits[i / 8] >> (i % 8) & 1)) continue;
      // Tested before the write, so found[] needs room for limit entries and no more. With a limit
      // of 0 the first unsettled element gives -1 and found[] is left untouched.
      if (n == limit) {
        n = -1;
        return;
      }
      // The index is the segmented element within the whole row. The list follows the order of the
      // streams and is not sorted.
      found[n++] = (SInt32)(base + at + i);
    }
  }
};

template <typename F>
HWY_INLINE SInt32 StretchRow(const F* v1, const F* v2, SInt32 streamLength, const F* e1, const F* e2g,
                             const DOGStretchParams<F>* p, SInt32 bytesPerSample, void* out, SInt32 limit,
                             SInt32* found) {
  // One byte selects 8-bit samples; any other value is taken as 16-bit. The count and base start
  // at 0 for each row, so nothing carries over between calls.
  if (bytesPerSample == 1) {
    StretchEstimate<F, uint8_t> stretch{p, (uint8_t*)out, found, limit, 0, 0};
    Streams(v1, v2, streamLength, e1, e2g, stretch);
    return stretch.n;
  }
  StretchEstimate<F, uint16_t> stretch{p, (uint16_t*)out, found, limit, 0, 0};
  Streams(v1, v2, streamLength, e1, e2g, stretch);
  return stretch.n;
}

SInt32 EstimateStretch(const float* v1, const float* v2, SInt32 streamLength, const float* e1, const float* e2g,
                       const DOGStretchParams<float>* p, SInt32 bytesPerSample, void* out, SInt32 limit,
                       SInt32* found) {
  return StretchRow(v1, v2, streamLength, e1, e2g, p, bytesPerSample, out, limit, found);
}

SInt32 EstimateStretchDouble(const double* v1, const double* v2, SInt32 streamLength, const double* e1,
                             const double* e2g, const DOGStretchParams<double>* p, SInt32 bytesPerSample, void* out,
                             SInt32 limit, SInt32* found) {
  return StretchRow(v1, v2, streamLength, e1, e2g, p, bytesPerSample, out, limit, found);
}

void FloatRange(const float* values, SInt32 count, float* smallest, float* largest) {
  const hn::ScalableTag<float> d;
  const SInt32 N = (SInt32)hn::Lanes(d);
  // Seeding with the first value keeps 0 out of the range of an all-positive row, but requires
  // count to be at least 1.
  auto lo = hn::Set(d, values[0]), hi = lo;
  SInt32 x = 0;
  for (; x + N <= count; x += N) {
    const auto v = hn::LoadU(d, values + x);
    lo = hn::Min(lo, v);
    hi = hn::Max(hi, v);
  }
  float mn = hn::GetLane(hn::MinOfLanes(d, lo)), mx = hn::GetLane(hn::MaxOfLanes(d, hi));
  // The rest is taken singly so that the padding after the row cannot enter the range: with count
  // 19 and 8 lanes, elements 16 ... 18 end up here.
  for (; x < count; x++) {
    if (values[x] < mn) mn = values[x];
    if (values[x] > mx) mx = values[x];
  }
  *smallest = mn;
  *largest = mx;
}

SInt32 FloatOutside(const float* values, SInt32 count, float lo, float hi, SInt32 limit, SInt32* found) {
  const hn::ScalableTag<float> d;
  const SInt32 N = (SInt32)hn::Lanes(d);
  const auto vlo = hn::Set(d, lo), vhi = hn::Set(d, hi);
  SInt32 n = 0, x = 0;
  for (; x + N <= count; x += N) {
    const auto v = hn::LoadU(d, values + x);
    // A vector lying strictly between lo and hi is passed over with one test; otherwise its
    // elements are tested again one by one. Values equal to lo or hi count as outside in both
    // tests.
    if (hn::AllFalse(d, hn::Or(hn::Le(v, vlo), hn::Ge(v, vhi)))) continue;
    for (SInt32 i = x; i < x + N; i++) {
      if (values[i] > lo && values[i] < hi) continue;
      // The search stops at the first element too many, and found[] then holds the first limit of
      // them. Unlike the stretch's list, this one is in ascending order.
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
// Ends the target's instruction settings; what follows is ordinary code, compiled once under
// HWY_ONCE.
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace simd_estimate {
// Each HWY_EXPORT makes a table of one function's versions, one per instruction set. It has to
// stand in the namespace that encloses the per-target ones, and a function dispatched below needs
// its line here.
HWY_EXPORT(EstimateSums);
HWY_EXPORT(EstimateSumsDouble);
HWY_EXPORT(EstimateStrided);
HWY_EXPORT(EstimateStretch);
HWY_EXPORT(EstimateStretchDouble);
HWY_EXPORT(FloatRange);
HWY_EXPORT(FloatOutside);
}  // namespace simd_estimate

// The plain functions declared in simd.h start here. Each looks up the version for the processor
// it runs on and passes its arguments through, so callers need no vector types or target flags.
void DOGEstimateSums(const float* const* rows, SInt32 outputRows, SInt32 count, const float* e1, const float* e2,
                     float* const* v1, float* const* v2) {
  HWY_DYNAMIC_DISPATCH(simd_estimate::EstimateSums)(rows, outputRows, count, e1, e2, v1, v2);
}

void DOGEstimateSumsDouble(const float* const* rows, SInt32 outputRows, SInt32 count, const double* e1,
                           const double* e2, double* const* v1, double* const* v2) {
  HWY_DYNAMIC_DISPATCH(simd_estimate::EstimateSumsDouble)(rows, outputRows, count, e1, e2, v1, v2);
}

SInt32 DOGEstimateStretch(const float* v1, const float* v2, SInt32 outputs, const float* e1, const float* e2g,
                          const DOGStretchParams<float>* p, SInt32 bytesPerSample, void* out, SInt32 limit,
                          SInt32* found) {
  return HWY_DYNAMIC_DISPATCH(simd_estimate::EstimateStretch)(v1, v2, outputs, e1, e2g, p, bytesPerSample, out, limit,
                                                              found);
}

SInt32 DOGEstimateStretchDouble(const double* v1, const double* v2, SInt32 outputs, const double* e1,
                                const double* e2g, const DOGStretchParams<double>* p, SInt32 bytesPerSample,
                                void* out, SInt32 limit, SInt32* found) {
  return HWY_DYNAMIC_DISPATCH(simd_estimate::EstimateStretchDouble)(v1, v2, outputs, e1, e2g, p, bytesPerSample, out,
                                                                    limit, found);
}

void DOGEstimateStrided(const float* v1, const float* v2, SInt32 outputs, const float* e1, const float* e2g,
                        float* out) {
  HWY_DYNAMIC_DISPATCH(simd_estimate::EstimateStrided)(v1, v2, outputs, e1, e2g, out);
}

void DOGFloatRange(const float* values, SInt32 count, float* smallest, float* largest) {
  HWY_DYNAMIC_DISPATCH(simd_estimate::FloatRange)(values, count, smallest, largest);
}

SInt32 DOGFloatOutside(const float* values, SInt32 count, float lo, float hi, SInt32 limit, SInt32* found) {
  return HWY_DYNAMIC_DISPATCH(simd_estimate::FloatOutside)(values, count, lo, hi, limit, found);
}
#endif
