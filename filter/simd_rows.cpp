// Row arithmetic of the vectorised engine, compiled once per instruction set
// and chosen at run time. Lanes are separate columns; every sample keeps the
// scalar passes' order of operations (multiply, then add or subtract, never
// fused), so the bits are those of the plain passes on any target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/simd_rows.cpp"
#include "filter/simd.h"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace simd_rows {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// V1[c] = sum k1[i] x row i [c] and gV2[c] = g x (sum k2[i] x row i [c]),
// taps in order i = 0 ... 14, for c = 0 ... columns - 1 rounded up to whole
// groups of vectors (the caller pads every row).
void ColumnSums(const float* const* rows, SInt32 columns, const double* k1, const double* k2, double g,
                double* v1, double* gv2) {
  const hn::ScalableTag<double> d;
  const hn::Rebind<float, decltype(d)> df;
  const size_t N = hn::Lanes(d);
  const auto gain = hn::Set(d, g);
  for (size_t c = 0; c < (size_t)columns; c += 4 * N) {
    auto a0 = hn::Zero(d), a1 = hn::Zero(d), a2 = hn::Zero(d), a3 = hn::Zero(d);
    auto b0 = hn::Zero(d), b1 = hn::Zero(d), b2 = hn::Zero(d), b3 = hn::Zero(d);
    for (int i = 0; i < kDOGTaps; i++) {
      const float* row = rows[i] + c;
      const auto ka = hn::Set(d, k1[i]);
      const auto kb = hn::Set(d, k2[i]);
      const auto s0 = hn::PromoteTo(d, hn::LoadU(df, row));
      const auto s1 = hn::PromoteTo(d, hn::LoadU(df, row + N));
      const auto s2 = hn::PromoteTo(d, hn::LoadU(df, row + 2 * N));
      const auto s3 = hn::PromoteTo(d, hn::LoadU(df, row + 3 * N));
      a0 = hn::Add(a0, hn::Mul(ka, s0));
      b0 = hn::Add(b0, hn::Mul(kb, s0));
      a1 = hn::Add(a1, hn::Mul(ka, s1));
      b1 = hn::Add(b1, hn::Mul(kb, s1));
      a2 = hn::Add(a2, hn::Mul(ka, s2));
      b2 = hn::Add(b2, hn::Mul(kb, s2));
      a3 = hn::Add(a3, hn::Mul(ka, s3));
      b3 = hn::Add(b3, hn::Mul(kb, s3));
    }
    hn::StoreU(a0, d, v1 + c);
    hn::StoreU(a1, d, v1 + c + N);
    hn::StoreU(a2, d, v1 + c + 2 * N);
    hn::StoreU(a3, d, v1 + c + 3 * N);
    hn::StoreU(hn::Mul(gain, b0), d, gv2 + c);
    hn::StoreU(hn::Mul(gain, b1), d, gv2 + c + N);
    hn::StoreU(hn::Mul(gain, b2), d, gv2 + c + 2 * N);
    hn::StoreU(hn::Mul(gain, b3), d, gv2 + c + 3 * N);
  }
}

// The column sums of two consecutive output rows at once: row r's window is
// rows 0 ... 14 and row r + 1's is rows 1 ... 15, so each row is loaded once
// for both. Each sum still takes its taps in order i = 0 ... 14.
void ColumnSumsPair(const float* const* rows, SInt32 columns, const double* k1, const double* k2, double g,
                    double* v1a, double* gv2a, double* v1b, double* gv2b) {
  const hn::ScalableTag<double> d;
  const hn::Rebind<float, decltype(d)> df;
  const size_t N = hn::Lanes(d);
  const auto gain = hn::Set(d, g);
  for (size_t c = 0; c < (size_t)columns; c += 2 * N) {
    // first row: a (V1), b (V2); second row: p (V1), q (V2); two vectors each
    auto a0 = hn::Zero(d), a1 = a0, b0 = a0, b1 = a0, p0 = a0, p1 = a0, q0 = a0, q1 = a0;
    {
      const auto s0 = hn::PromoteTo(d, hn::LoadU(df, rows[0] + c));
      const auto s1 = hn::PromoteTo(d, hn::LoadU(df, rows[0] + c + N));
      const auto ka = hn::Set(d, k1[0]), kb = hn::Set(d, k2[0]);
      a0 = hn::Add(a0, hn::Mul(ka, s0));
      b0 = hn::Add(b0, hn::Mul(kb, s0));
      a1 = hn::Add(a1, hn::Mul(ka, s1));
      b1 = hn::Add(b1, hn::Mul(kb, s1));
    }
    auto kp = hn::Set(d, k1[0]), kq = hn::Set(d, k2[0]);  // the second row's taps trail by one
    for (int i = 1; i < kDOGTaps; i++) {
      const auto s0 = hn::PromoteTo(d, hn::LoadU(df, rows[i] + c));
      const auto s1 = hn::PromoteTo(d, hn::LoadU(df, rows[i] + c + N));
      const auto ka = hn::Set(d, k1[i]), kb = hn::Set(d, k2[i]);
      a0 = hn::Add(a0, hn::Mul(ka, s0));
      b0 = hn::Add(b0, hn::Mul(kb, s0));
      a1 = hn::Add(a1, hn::Mul(ka, s1));
      b1 = hn::Add(b1, hn::Mul(kb, s1));
      p0 = hn::Add(p0, hn::Mul(kp, s0));
      q0 = hn::Add(q0, hn::Mul(kq, s0));
      p1 = hn::Add(p1, hn::Mul(kp, s1));
      q1 = hn::Add(q1, hn::Mul(kq, s1));
      kp = ka;
      kq = kb;
    }
    {
      const auto s0 = hn::PromoteTo(d, hn::LoadU(df, rows[kDOGTaps] + c));
      const auto s1 = hn::PromoteTo(d, hn::LoadU(df, rows[kDOGTaps] + c + N));
      const auto kp = hn::Set(d, k1[kDOGTaps - 1]), kq = hn::Set(d, k2[kDOGTaps - 1]);
      p0 = hn::Add(p0, hn::Mul(kp, s0));
      q0 = hn::Add(q0, hn::Mul(kq, s0));
      p1 = hn::Add(p1, hn::Mul(kp, s1));
      q1 = hn::Add(q1, hn::Mul(kq, s1));
    }
    hn::StoreU(a0, d, v1a + c);
    hn::StoreU(a1, d, v1a + c + N);
    hn::StoreU(hn::Mul(gain, b0), d, gv2a + c);
    hn::StoreU(hn::Mul(gain, b1), d, gv2a + c + N);
    hn::StoreU(p0, d, v1b + c);
    hn::StoreU(p1, d, v1b + c + N);
    hn::StoreU(hn::Mul(gain, q0), d, gv2b + c);
    hn::StoreU(hn::Mul(gain, q1), d, gv2b + c + N);
  }
}

// Responses over eight streams of L elements each (the segmented layout:
// taps are kDOGSegments elements apart, L is the count of output indices).
// The streams lie far apart, so each of the eight sums loads its own whole
// vectors and none waits on another.
void EightStreamResponses(const double* v1, const double* gv2, SInt32 streamLength, const double* k1, const double* k2,
                          double* out) {
  const hn::ScalableTag<double> d;
  const size_t N = hn::Lanes(d);
  const size_t L = (size_t)streamLength;
  for (size_t x = 0; x < L; x += N) {
    auto r0 = hn::Zero(d), r1 = r0, r2 = r0, r3 = r0, r4 = r0, r5 = r0, r6 = r0, r7 = r0;
    const double* a = v1 + x;
    const double* b = gv2 + x;
    for (int j = 0; j < kDOGTaps; j++, a += kDOGSegments, b += kDOGSegments) {
      const auto ka = hn::Set(d, k1[j]);
      const auto kb = hn::Set(d, k2[j]);
      r0 = hn::Add(r0, hn::Mul(ka, hn::LoadU(d, a)));
      r1 = hn::Add(r1, hn::Mul(ka, hn::LoadU(d, a + L)));
      r2 = hn::Add(r2, hn::Mul(ka, hn::LoadU(d, a + 2 * L)));
      r3 = hn::Add(r3, hn::Mul(ka, hn::LoadU(d, a + 3 * L)));
      r4 = hn::Add(r4, hn::Mul(ka, hn::LoadU(d, a + 4 * L)));
      r5 = hn::Add(r5, hn::Mul(ka, hn::LoadU(d, a + 5 * L)));
      r6 = hn::Add(r6, hn::Mul(ka, hn::LoadU(d, a + 6 * L)));
      r7 = hn::Add(r7, hn::Mul(ka, hn::LoadU(d, a + 7 * L)));
      r0 = hn::Sub(r0, hn::Mul(hn::LoadU(d, b), kb));
      r1 = hn::Sub(r1, hn::Mul(hn::LoadU(d, b + L), kb));
      r2 = hn::Sub(r2, hn::Mul(hn::LoadU(d, b + 2 * L), kb));
      r3 = hn::Sub(r3, hn::Mul(hn::LoadU(d, b + 3 * L), kb));
      r4 = hn::Sub(r4, hn::Mul(hn::LoadU(d, b + 4 * L), kb));
      r5 = hn::Sub(r5, hn::Mul(hn::LoadU(d, b + 5 * L), kb));
      r6 = hn::Sub(r6, hn::Mul(hn::LoadU(d, b + 6 * L), kb));
      r7 = hn::Sub(r7, hn::Mul(hn::LoadU(d, b + 7 * L), kb));
    }
    hn::StoreU(r0, d, out + x);
    hn::StoreU(r1, d, out + x + L);
    hn::StoreU(r2, d, out + x + 2 * L);
    hn::StoreU(r3, d, out + x + 3 * L);
    hn::StoreU(r4, d, out + x + 4 * L);
    hn::StoreU(r5, d, out + x + 5 * L);
    hn::StoreU(r6, d, out + x + 6 * L);
    hn::StoreU(r7, d, out + x + 7 * L);
  }
}

// Where a segmented index is two vectors (four doubles each), two
// neighbouring output indices share their loads: the vector at index i + j
// is tap j of output i and tap j - 1 of output i + 1, so each is loaded once
// for both. Two streams of L elements (outputs x 4 each), eight sums; every
// sum still takes its taps in order.
HWY_INLINE void PairedResponses(const double* v1, const double* gv2, size_t L, const double* k1, const double* k2,
                                double* out) {
  const hn::CappedTag<double, 4> d;
  const size_t S = kDOGSegments;
  for (size_t x = 0; x < L; x += 2 * S) {
    // output index i: p (stream 0), q (stream 1); index i + 1: t, u; halves 0 and 1
    auto p0 = hn::Zero(d), p1 = p0, q0 = p0, q1 = p0, t0 = p0, t1 = p0, u0 = p0, u1 = p0;
    const double* a = v1 + x;
    const double* b = gv2 + x;
    {
      const auto ka = hn::Set(d, k1[0]), kb = hn::Set(d, k2[0]);
      p0 = hn::Sub(hn::Add(p0, hn::Mul(ka, hn::LoadU(d, a))), hn::Mul(hn::LoadU(d, b), kb));
      p1 = hn::Sub(hn::Add(p1, hn::Mul(ka, hn::LoadU(d, a + 4))), hn::Mul(hn::LoadU(d, b + 4), kb));
      q0 = hn::Sub(hn::Add(q0, hn::Mul(ka, hn::LoadU(d, a + L))), hn::Mul(hn::LoadU(d, b + L), kb));
      q1 = hn::Sub(hn::Add(q1, hn::Mul(ka, hn::LoadU(d, a + L + 4))), hn::Mul(hn::LoadU(d, b + L + 4), kb));
    }
    auto kc = hn::Set(d, k1[0]), kd = hn::Set(d, k2[0]);  // taps of output i + 1, one behind
    for (int j = 1; j < kDOGTaps; j++) {
      a += S;
      b += S;
      const auto ka = hn::Set(d, k1[j]), kb = hn::Set(d, k2[j]);
      auto va = hn::LoadU(d, a), vb = hn::LoadU(d, b);
      p0 = hn::Sub(hn::Add(p0, hn::Mul(ka, va)), hn::Mul(vb, kb));
      t0 = hn::Sub(hn::Add(t0, hn::Mul(kc, va)), hn::Mul(vb, kd));
      va = hn::LoadU(d, a + 4);
      vb = hn::LoadU(d, b + 4);
      p1 = hn::Sub(hn::Add(p1, hn::Mul(ka, va)), hn::Mul(vb, kb));
      t1 = hn::Sub(hn::Add(t1, hn::Mul(kc, va)), hn::Mul(vb, kd));
      va = hn::LoadU(d, a + L);
      vb = hn::LoadU(d, b + L);
      q0 = hn::Sub(hn::Add(q0, hn::Mul(ka, va)), hn::Mul(vb, kb));
      u0 = hn::Sub(hn::Add(u0, hn::Mul(kc, va)), hn::Mul(vb, kd));
      va = hn::LoadU(d, a + L + 4);
      vb = hn::LoadU(d, b + L + 4);
      q1 = hn::Sub(hn::Add(q1, hn::Mul(ka, va)), hn::Mul(vb, kb));
      u1 = hn::Sub(hn::Add(u1, hn::Mul(kc, va)), hn::Mul(vb, kd));
      kc = ka;
      kd = kb;
    }
    a += S;
    b += S;
    t0 = hn::Sub(hn::Add(t0, hn::Mul(kc, hn::LoadU(d, a))), hn::Mul(hn::LoadU(d, b), kd));
    t1 = hn::Sub(hn::Add(t1, hn::Mul(kc, hn::LoadU(d, a + 4))), hn::Mul(hn::LoadU(d, b + 4), kd));
    u0 = hn::Sub(hn::Add(u0, hn::Mul(kc, hn::LoadU(d, a + L))), hn::Mul(hn::LoadU(d, b + L), kd));
    u1 = hn::Sub(hn::Add(u1, hn::Mul(kc, hn::LoadU(d, a + L + 4))), hn::Mul(hn::LoadU(d, b + L + 4), kd));
    double* o = out + x;
    hn::StoreU(p0, d, o);
    hn::StoreU(p1, d, o + 4);
    hn::StoreU(t0, d, o + S);
    hn::StoreU(t1, d, o + S + 4);
    hn::StoreU(q0, d, o + L);
    hn::StoreU(q1, d, o + L + 4);
    hn::StoreU(u0, d, o + L + S);
    hn::StoreU(u1, d, o + L + S + 4);
  }
}

void StridedResponses(const double* v1, const double* gv2, SInt32 outputs, const double* k1, const double* k2,
                      double* out) {
  const hn::CappedTag<double, 4> d;
  if (hn::Lanes(d) == 4)
    PairedResponses(v1, gv2, (size_t)outputs * (kDOGSegments / 2), k1, k2, out);
  else
    EightStreamResponses(v1, gv2, outputs, k1, k2, out);
}

// Exact responses of single output elements: the window's 15 column sums
// (16, for whole vectors; rows carry slack) gathered across, each still
// taking its taps in order, then the sum along the row in order.
void ElementResponses(const float* const* rows, const SInt32* elements, SInt32 count, const double* k1,
                      const double* k2, double g, double* out) {
  const hn::ScalableTag<double> d;
  const hn::Rebind<float, decltype(d)> df;
  const hn::Rebind<int32_t, decltype(d)> di;
  const size_t N = hn::Lanes(d);
  constexpr size_t kColumns = 16;
  HWY_ALIGN double v1[kColumns], gv2[kColumns];
  const auto gain = hn::Set(d, g);
  const auto apart = hn::Mul(hn::Iota(di, 0), hn::Set(di, kDOGSegments));
  for (SInt32 k = 0; k < count; k++) {
    for (size_t c = 0; c < kColumns; c += N) {
      const auto index = hn::Add(apart, hn::Set(di, (int32_t)(elements[k] + c * kDOGSegments)));
      auto a = hn::Zero(d), b = hn::Zero(d);
      for (int i = 0; i < kDOGTaps; i++) {
        const auto y = hn::PromoteTo(d, hn::GatherIndex(df, rows[i], index));
        a = hn::Add(a, hn::Mul(hn::Set(d, k1[i]), y));
        b = hn::Add(b, hn::Mul(hn::Set(d, k2[i]), y));
      }
      hn::Store(a, d, v1 + c);
      hn::Store(hn::Mul(gain, b), d, gv2 + c);
    }
    double r = 0.0;
    for (int j = 0; j < kDOGTaps; j++) {
      r += k1[j] * v1[j];
      r -= gv2[j] * k2[j];
    }
    out[k] = r;
  }
}

// out[x] = trunc((R[x] - m) x s), stored as a sample (its low bits). Vectors
// whose values all lie in 0 ... limit convert directly; any other lane (NaN,
// out of range) takes the scalar rule.
template <typename T>
HWY_INLINE void Stretch(const double* responses, SInt32 count, double m, double s, double limit, T* out) {
  const hn::ScalableTag<double> d;
  const hn::Rebind<int32_t, decltype(d)> di;
  const hn::Rebind<T, decltype(d)> dt;
  const SInt32 N = (SInt32)hn::Lanes(d);
  const auto vm = hn::Set(d, m), vs = hn::Set(d, s);
  const auto lo = hn::Zero(d), hi = hn::Set(d, limit);
  HWY_ALIGN double lanes[hn::MaxLanes(d)];
  SInt32 x = 0;
  for (; x + N <= count; x += N) {
    const auto v = hn::Mul(hn::Sub(hn::LoadU(d, responses + x), vm), vs);
    if (hn::AllTrue(d, hn::And(hn::Ge(v, lo), hn::Lt(v, hi)))) {
      hn::StoreU(hn::DemoteTo(dt, hn::DemoteTo(di, v)), dt, out + x);
    } else {
      hn::Store(v, d, lanes);
      for (SInt32 i = 0; i < N; i++) out[x + i] = (T)DOGTruncToSInt32(lanes[i]);
    }
  }
  for (; x < count; x++) out[x] = (T)DOGTruncToSInt32((responses[x] - m) * s);
}

void StretchRow8(const double* responses, SInt32 count, double m, double s, UInt8* out) {
  Stretch(responses, count, m, s, 256.0, out);
}
void StretchRow16(const double* responses, SInt32 count, double m, double s, UInt16* out) {
  Stretch(responses, count, m, s, 32769.0, out);
}

// Smallest and largest of count responses; false (and nothing stored) when
// one of them is NaN, whose order the caller must then follow one by one.
bool RowRange(const double* responses, SInt32 count, double* smallest, double* largest) {
  const hn::ScalableTag<double> d;
  const size_t N = hn::Lanes(d);
  auto lo = hn::Set(d, responses[0]), hi = lo;
  auto nan = hn::Ne(lo, lo);
  size_t x = 0;
  for (; x + N <= (size_t)count; x += N) {
    const auto v = hn::LoadU(d, responses + x);
    nan = hn::Or(nan, hn::Ne(v, v));
    lo = hn::Min(lo, v);
    hi = hn::Max(hi, v);
  }
  if (!hn::AllFalse(d, nan)) return false;
  double mn = hn::GetLane(hn::MinOfLanes(d, lo)), mx = hn::GetLane(hn::MaxOfLanes(d, hi));
  for (; x < (size_t)count; x++) {
    double v = responses[x];
    if (v != v) return false;
    if (v < mn) mn = v;
    if (v > mx) mx = v;
  }
  *smallest = mn;
  *largest = mx;
  return true;
}

}  // namespace HWY_NAMESPACE
}  // namespace simd_rows
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace simd_rows {
HWY_EXPORT(ColumnSums);
HWY_EXPORT(ColumnSumsPair);
HWY_EXPORT(StretchRow8);
HWY_EXPORT(StretchRow16);
HWY_EXPORT(RowRange);
HWY_EXPORT(StridedResponses);
HWY_EXPORT(ElementResponses);
}  // namespace simd_rows

void DOGColumnSumsPair(const float* const* rows, SInt32 columns, const double* k1, const double* k2, double g,
                       double* v1a, double* gv2a, double* v1b, double* gv2b) {
  HWY_DYNAMIC_DISPATCH(simd_rows::ColumnSumsPair)(rows, columns, k1, k2, g, v1a, gv2a, v1b, gv2b);
}

void DOGStridedResponses(const double* v1, const double* gv2, SInt32 outputs, const double* k1, const double* k2,
                         double* out) {
  HWY_DYNAMIC_DISPATCH(simd_rows::StridedResponses)(v1, gv2, outputs, k1, k2, out);
}

void DOGElementResponses(const float* const* rows, const SInt32* elements, SInt32 count, const double* k1,
                         const double* k2, double g, double* out) {
  HWY_DYNAMIC_DISPATCH(simd_rows::ElementResponses)(rows, elements, count, k1, k2, g, out);
}

void DOGColumnSums(const float* const* rows, SInt32 columns, const double* k1, const double* k2, double g, double* v1,
                   double* gv2) {
  HWY_DYNAMIC_DISPATCH(simd_rows::ColumnSums)(rows, columns, k1, k2, g, v1, gv2);
}

void DOGStretchRow8(const double* responses, SInt32 count, double m, double s, UInt8* out) {
  HWY_DYNAMIC_DISPATCH(simd_rows::StretchRow8)(responses, count, m, s, out);
}

void DOGStretchRow16(const double* responses, SInt32 count, double m, double s, UInt16* out) {
  HWY_DYNAMIC_DISPATCH(simd_rows::StretchRow16)(responses, count, m, s, out);
}

Boolean DOGRowRange(const double* responses, SInt32 count, double* smallest, double* largest) {
  return HWY_DYNAMIC_DISPATCH(simd_rows::RowRange)(responses, count, smallest, largest) ? 1 : 0;
}
#endif
