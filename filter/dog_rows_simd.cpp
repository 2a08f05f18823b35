// Row arithmetic of the vectorised engine, compiled once per instruction set
// and chosen at run time. Lanes are separate columns; every sample keeps the
// scalar passes' order of operations (multiply, then add or subtract, never
// fused), so the bits are those of the plain passes on any target.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the named path again for each enabled instruction set, so the string
// must stay this file's own path on the include search path. If the file moves, the string moves
// with it.
#define HWY_TARGET_INCLUDE "filter/dog_rows_simd.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#include "filter/dog_rows.h"

// Code from here to HWY_AFTER_NAMESPACE is compiled with the code generation attributes of the
// current target. HWY_NAMESPACE gives each pass its own namespace, so the same function names can
// coexist in one binary.
HWY_BEFORE_NAMESPACE();
namespace dog_rows {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// V1[c] = sum k1[i] x row i [c] and gV2[c] = g x (sum k2[i] x row i [c]),
// taps in order i = 0 ... 14, for c = 0 ... columns - 1 rounded up to whole
// groups of vectors (the caller pads every row).
void ColumnSums(const float* const* rows, SInt32 columns, const double* k1, const double* k2, double g,
                double* v1, double* gv2) {
  const hn::ScalableTag<double> d;
  // The float tag has as many lanes as the double tag, so one load of N floats promotes to exactly
  // one vector of N doubles.
  const hn::Rebind<float, decltype(d)> df;
  const size_t N = hn::Lanes(d);
  const auto gain = hn::Set(d, g);
  // The stores run over whole groups as well, so v1 and gv2 need the same padding as the rows.
  // With N = 4 and 100 columns the last group starts at 96 and ends at 112, so 112 elements of
  // each are touched.
  for (size_t c = 0; c < (size_t)columns; c += 4 * N) {
    // Four vectors for each of two sums give eight independent chains. An addition in one chain
    // need not wait for the latency of another, which a single running sum would force.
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
    // The gain multiplies the finished sum. Folding it into the k2 taps would save this step but
    // round differently and change the low bits.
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
  // Two output rows with two sums each already need eight accumulators for two vectors of columns,
  // so the group here is 2 x N columns, half of that in ColumnSums. Padding sized for ColumnSums
  // therefore covers this loop too.
  for (size_t c = 0; c < (size_t)columns; c += 2 * N) {
    // first row: a (V1), b (V2); second row: p (V1), q (V2); two vectors each
    auto a0 = hn::Zero(d), a1 = a0, b0 = a0, b1 = a0, p0 = a0, p1 = a0, q0 = a0, q1 = a0;
    {
      // Row 0 lies only in the first window, so it feeds a and b alone. The sums still start from
      // zero and add the first product, as in ColumnSums, because a first product of -0 must
      // become +0 in both.
      const auto s0 = hn::PromoteTo(d, hn::LoadU(df, rows[0] + c));
      const auto s1 = hn::PromoteTo(d, hn::LoadU(df, rows[0] + c + N));
      const auto ka = hn::Set(d, k1[0]), kb = hn::Set(d, k2[0]);
      a0 = hn::Add(a0, hn::Mul(ka, s0));
      b0 = hn::Add(b0, hn::Mul(kb, s0));
      a1 = hn::Add(a1, hn::Mul(ka, s1));
      b1 = hn::Add(b1, hn::Mul(kb, s1));
    }
    auto kp = hn::Set(d, k1[0]), kq = hn::Set(d, k2[0]);  // the second row's taps trail by one
    // Rows 1 ... 14 lie in both windows. For example rows[3] is tap 3 of the first output row and
    // tap 2 of the second, so its samples are multiplied by k1[3] for a and by k1[2] for p.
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
      // The current taps become the second row's taps for the next input row. This must come after
      // the p and q updates, or the second row would use the first row's weights.
      kp = ka;
      kq = kb;
    }
    {
      // rows[15] lies only in the second window, as its tap 14. The caller must therefore supply
      // 16 row pointers, one more than ColumnSums needs.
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

// Responses over eight streams of L elements each (the segmented layout: taps
// are kDOGSegments elements apart, L is the count of output indices). The streams lie far apart, so each of the
// eight sums loads its own whole vectors and none waits on another.
void StridedResponses(const double* v1, const double* gv2, SInt32 streamLength, const double* k1, const double* k2,
                      double* out) {
  const hn::ScalableTag<double> d;
  const size_t N = hn::Lanes(d);
  const size_t L = (size_t)streamLength;
  // x advances by whole vectors, so L should be a multiple of N. Otherwise the last step of the
  // eighth stream reads and writes beyond the 8 x L outputs.
  for (size_t x = 0; x < L; x += N) {
    auto r0 = hn::Zero(d), r1 = r0, r2 = r0, r3 = r0, r4 = r0, r5 = r0, r6 = r0, r7 = r0;
    const double* a = v1 + x;
    const double* b = gv2 + x;
    // Moving both pointers by kDOGSegments goes to the next index of the same lane, so a vector
    // never mixes taps. With eight segments, output element 3 reads elements 3, 11, 19 and so on
    // up to 115.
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
      // The second sum is subtracted tap by tap inside the loop. Summing it apart and subtracting
      // once at the end would round differently.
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
  // The cap keeps vectors at four doubles even where the target has wider ones, so the fixed
  // offsets of 4 below always address the second half of an index. SegmentResponses calls this
  // function only when the tag really has four lanes.
  const hn::CappedTag<double, 4> d;
  const size_t S = kDOGSegments;
  // Each step covers two output indices, or 16 elements with eight segments. L must be a multiple
  // of that, which means a number of outputs divisible by four. With 16 outputs L is 64, and
  // stream 1 starts at output index 8.
  for (size_t x = 0; x < L; x += 2 * S) {
    // output index i: p (stream 0), q (stream 1); index i + 1: t, u; halves 0 and 1
    auto p0 = hn::Zero(d), p1 = p0, q0 = p0, q1 = p0, t0 = p0, t1 = p0, u0 = p0, u1 = p0;
    const double* a = v1 + x;
    const double* b = gv2 + x;
    {
      // The first index belongs to output i alone, as its tap 0. Output i + 1 starts with the next
      // index, so t and u stay zero here.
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
      // One pair of loads serves both outputs. At j = 5 the vector at index i + 5 takes k1[5] and
      // k2[5] for p0, and k1[4] and k2[4] for t0 through kc and kd.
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
      // The taps are handed on only after all four halves have used the old kc and kd. After the
      // loop they hold tap 14, which the closing step needs.
      kc = ka;
      kd = kb;
    }
    // Index i + 15 is tap 14 of output i + 1 and lies outside output i's window. For the last pair
    // of stream 1 this is index outputs + 13, the last one of a segmented row, so nothing past the
    // row is read.
    a += S;
    b += S;
    t0 = hn::Sub(hn::Add(t0, hn::Mul(kc, hn::LoadU(d, a))), hn::Mul(hn::LoadU(d, b), kd));
    t1 = hn::Sub(hn::Add(t1, hn::Mul(kc, hn::LoadU(d, a + 4))), hn::Mul(hn::LoadU(d, b + 4), kd));
    u0 = hn::Sub(hn::Add(u0, hn::Mul(kc, hn::LoadU(d, a + L))), hn::Mul(hn::LoadU(d, b + L), kd));
    u1 = hn::Sub(hn::Add(u1, hn::Mul(kc, hn::LoadU(d, a + L + 4))), hn::Mul(hn::LoadU(d, b + L + 4), kd));
    double* o = out + x;
    // Output i + 1 lies S elements after output i, and stream 1 lies L after stream 0. The order
    // of the stores does not matter, since the eight targets do not overlap.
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

// Chooses how the same elements are walked, not what is computed: both helpers add and subtract
// the taps in the same order. Targets with at least four doubles per vector take two streams of
// outputs x 4 elements with shared loads. Narrower ones take eight streams of outputs elements,
// which cover the same outputs x 8 results.
void SegmentResponses(const double* v1, const double* gv2, SInt32 outputs, const double* k1, const double* k2,
                      double* out) {
  const hn::CappedTag<double, 4> d;
  if (hn::Lanes(d) == 4)
    PairedResponses(v1, gv2, (size_t)outputs * (kDOGSegments / 2), k1, k2, out);
  else
    StridedResponses(v1, gv2, outputs, k1, k2, out);
}

// The estimate's column sums of four consecutive output rows: the window of
// row q is rows[q ... q + 14], its centre rows[q + 7]. Rows at the same
// distance from the centre are added first, then weighted once.
void EstimateSums4(const float* const* rows, SInt32 count, const float* e1, const float* e2, float* const* v1,
                   float* const* v2) {
  const hn::ScalableTag<float> d;
  const size_t N = hn::Lanes(d);
  // The last step handles a whole vector even if count ends inside it, so input rows and all eight
  // output rows need room for count rounded up to N.
  for (size_t c = 0; c < (size_t)count; c += N) {
    // The four centres are rows 7 ... 10. The windows together span rows[0 ... 17], so 18 row
    // pointers must be valid.
    const auto s0 = hn::LoadU(d, rows[7] + c), s1 = hn::LoadU(d, rows[8] + c);
    const auto s2 = hn::LoadU(d, rows[9] + c), s3 = hn::LoadU(d, rows[10] + c);
    auto k = hn::Set(d, e1[0]);
    auto a0 = hn::Mul(k, s0), a1 = hn::Mul(k, s1), a2 = hn::Mul(k, s2), a3 = hn::Mul(k, s3);
    k = hn::Set(d, e2[0]);
    auto b0 = hn::Mul(k, s0), b1 = hn::Mul(k, s1), b2 = hn::Mul(k, s2), b3 = hn::Mul(k, s3);
#pragma GCC unroll 8
    // The kernel is symmetric, so e1 and e2 hold only the centre weight and one weight per
    // distance: 8 multiplications per sum instead of 15. At t = 7 the first output row adds
    // rows[0] to rows[14] and the fourth adds rows[3] to rows[17].
    for (int t = 1; t <= kDOGRadius; t++) {
      const auto ka = hn::Set(d, e1[t]), kb = hn::Set(d, e2[t]);
      const auto p0 = hn::Add(hn::LoadU(d, rows[7 - t] + c), hn::LoadU(d, rows[7 + t] + c));
      const auto p1 = hn::Add(hn::LoadU(d, rows[8 - t] + c), hn::LoadU(d, rows[8 + t] + c));
      const auto p2 = hn::Add(hn::LoadU(d, rows[9 - t] + c), hn::LoadU(d, rows[9 + t] + c));
      const auto p3 = hn::Add(hn::LoadU(d, rows[10 - t] + c), hn::LoadU(d, rows[10 + t] + c));
      // MulAdd rounds once where the target has fused multiply-add and twice where it has not. The
      // estimate's low bits can thus differ between targets, unlike those of the double sums, and
      // must not be compared for equality with them.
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

// One output row with its centre at rows[7]. It does the operations of EstimateSums4 in the same
// order, so a row gets the same estimate whether it is handled alone or in a group of four.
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
  // Only a group of exactly four takes the shared pass. Any other number is done row by row, each
  // time with the window moved down by one pointer, and zero rows write nothing.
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
  // The base pointers are moved to the centre of the first window, index 7, which is element 56
  // with eight segments. Output element x then has its centre at base + x.
  const size_t centre = (size_t)kDOGRadius * kDOGSegments;
  const float* a0p = v1 + centre;
  const float* a1p = a0p + L;
  const float* a2p = a0p + 2 * L;
  const float* a3p = a0p + 3 * L;
  const float* b0p = v2 + centre;
  const float* b1p = b0p + L;
  const float* b2p = b0p + 2 * L;
  const float* b3p = b0p + 3 * L;
  // As in StridedResponses, L should be a multiple of N, here counted in floats, which are twice
  // as many per vector as doubles.
  for (size_t x = 0; x < L; x += N) {
    auto k = hn::Set(d, e1[0]);
    auto a0 = hn::Mul(k, hn::LoadU(d, a0p + x)), a1 = hn::Mul(k, hn::LoadU(d, a1p + x));
    auto a2 = hn::Mul(k, hn::LoadU(d, a2p + x)), a3 = hn::Mul(k, hn::LoadU(d, a3p + x));
    k = hn::Set(d, e2g[0]);
    auto b0 = hn::Mul(k, hn::LoadU(d, b0p + x)), b1 = hn::Mul(k, hn::LoadU(d, b1p + x));
    auto b2 = hn::Mul(k, hn::LoadU(d, b2p + x)), b3 = hn::Mul(k, hn::LoadU(d, b3p + x));
#pragma GCC unroll 8
    for (int t = 1; t <= kDOGRadius; t++) {
      // Taps at distance t sit t whole indices before and after the centre, in the same lane. For
      // x = 0 and t = 7 these are elements 0 and 112 of the stream, the two ends of the window.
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
    // The two sums are kept apart until here and subtracted once, whereas the double passes
    // subtract at every tap. No gain is applied in this function, so the weights in e2g must
    // already contain it.
    hn::StoreU(hn::Sub(a0, b0), d, out + x);
    hn::StoreU(hn::Sub(a1, b1), d, out + x + L);
    hn::StoreU(hn::Sub(a2, b2), d, out + x + 2 * L);
    hn::StoreU(hn::Sub(a3, b3), d, out + x + 3 * L);
  }
}

void EstimateStrided(const float* v1, const float* v2, SInt32 streamLength, const float* e1, const float* e2g,
                     float* out) {
  const size_t L = (size_t)streamLength;
  EstimateStreams4(v1, v2, L, e1, e2g, out);
  // The second half of the eight streams starts 4 x L further on in both inputs and in the output.
  // Doing all eight at once would need sixteen running sums and more registers than many targets
  // have.
  EstimateStreams4(v1 + 4 * L, v2 + 4 * L, L, e1, e2g, out + 4 * L);
}

// Needs at least one value, since values[0] seeds both ends. NaN is not looked for, so the result
// is meaningful only for ordered values.
void FloatRange(const float* values, SInt32 count, float* smallest, float* largest) {
  const hn::ScalableTag<float> d;
  const SInt32 N = (SInt32)hn::Lanes(d);
  auto lo = hn::Set(d, values[0]), hi = lo;
  SInt32 x = 0;
  for (; x + N <= count; x += N) {
    const auto v = hn::LoadU(d, values + x);
    lo = hn::Min(lo, v);
    hi = hn::Max(hi, v);
  }
  float mn = hn::GetLane(hn::MinOfLanes(d, lo)), mx = hn::GetLane(hn::MaxOfLanes(d, hi));
  // The rest is done one by one so that nothing beyond count is read. With N = 8 and 19 values the
  // vectors cover 0 ... 15 and this loop covers 16 ... 18.
  for (; x < count; x++) {
    if (values[x] < mn) mn = values[x];
    if (values[x] > mx) mx = values[x];
  }
  *smallest = mn;
  *largest = mx;
}

// Collects in ascending order the positions of values at or beyond either bound. Exactly limit
// finds are still a success; one more gives -1, and found then holds only the first limit
// positions. A limit of 0 makes it a plain test for any find.
SInt32 FloatOutside(const float* values, SInt32 count, float lo, float hi, SInt32 limit, SInt32* found) {
  const hn::ScalableTag<float> d;
  const SInt32 N = (SInt32)hn::Lanes(d);
  const auto vlo = hn::Set(d, lo), vhi = hn::Set(d, hi);
  SInt32 n = 0, x = 0;
  for (; x + N <= count; x += N) {
    const auto v = hn::LoadU(d, values + x);
    // Few values are expected outside the bounds, so a vector with none is dismissed by one test.
    // Otherwise the scalar loop finds out which lanes are meant.
    if (hn::AllFalse(d, hn::Or(hn::Le(v, vlo), hn::Ge(v, vhi)))) continue;
    for (SInt32 i = x; i < x + N; i++) {
      if (values[i] > lo && values[i] < hi) continue;
      // The limit is tested before the store, so found needs no more than limit entries.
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
    // The upper bound is exclusive: with limit 256 a value of 255.9 still converts to 255. NaN
    // fails both comparisons and so sends its vector to the scalar branch, as does a value such as
    // -0.5.
    if (hn::AllTrue(d, hn::And(hn::Ge(v, lo), hn::Lt(v, hi)))) {
      // The first conversion truncates towards zero, the second narrows with saturation. The range
      // test ensures that saturation never takes effect, since it would not match the low bits the
      // scalar rule keeps.
      hn::StoreU(hn::DemoteTo(dt, hn::DemoteTo(di, v)), dt, out + x);
    } else {
      hn::Store(v, d, lanes);
      // A single lane out of range sends the whole vector here. A truncated value of 260 is stored
      // as 4 in an 8-bit sample, where the saturating conversion would give 255.
      for (SInt32 i = 0; i < N; i++) out[x + i] = (T)_TruncToSInt32(lanes[i]);
    }
  }
  for (; x < count; x++) out[x] = (T)_TruncToSInt32((responses[x] - m) * s);
}

// HWY_EXPORT is given plain function names, so each sample type has a wrapper that fixes T and its
// limit.
void Stretch8(const double* responses, SInt32 count, double m, double s, UInt8* out) {
  Stretch(responses, count, m, s, 256.0, out);
}
// Truncated values up to 32768 take the vector path. Larger ones go through the scalar rule and
// are still stored correctly: 40000 fits a UInt16 unchanged.
void Stretch16(const double* responses, SInt32 count, double m, double s, UInt16* out) {
  Stretch(responses, count, m, s, 32769.0, out);
}

// Smallest and largest of count responses; false (and nothing stored) when
// one of them is NaN, whose order the caller must then follow one by one.
bool RowRange(const double* responses, SInt32 count, double* smallest, double* largest) {
  const hn::ScalableTag<double> d;
  const size_t N = hn::Lanes(d);
  // The first response seeds both ends, so count must be at least 1.
  auto lo = hn::Set(d, responses[0]), hi = lo;
  auto nan = hn::Ne(lo, lo);
  size_t x = 0;
  for (; x + N <= (size_t)count; x += N) {
    const auto v = hn::LoadU(d, responses + x);
    // Only NaN differs from itself. The mask gathers this over all vectors, which costs less than
    // a branch in each step.
    nan = hn::Or(nan, hn::Ne(v, v));
    lo = hn::Min(lo, v);
    hi = hn::Max(hi, v);
  }
  // The test precedes the use of lo and hi, because what Min and Max make of a NaN operand depends
  // on the target.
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
}  // namespace dog_rows
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dog_rows {
// Each export builds a table with one function pointer per compiled target. HWY_ONCE keeps the
// tables and the wrappers below to a single pass, or they would be defined repeatedly. Helpers
// called only inside a target's namespace need no entry.
HWY_EXPORT(ColumnSums);
HWY_EXPORT(ColumnSumsPair);
HWY_EXPORT(Stretch8);
HWY_EXPORT(Stretch16);
HWY_EXPORT(RowRange);
HWY_EXPORT(SegmentResponses);
HWY_EXPORT(EstimateSums);
HWY_EXPORT(EstimateStrided);
HWY_EXPORT(FloatRange);
HWY_EXPORT(FloatOutside);
}  // namespace dog_rows

void _DOGColumnSumsPair(const float* const* rows, SInt32 columns, const double* k1, const double* k2, double g,
                        double* v1a, double* gv2a, double* v1b, double* gv2b) {
  // The dispatch picks the table entry for the best target the running processor supports. Callers
  // see an ordinary function and need no knowledge of vector widths.
  HWY_DYNAMIC_DISPATCH(dog_rows::ColumnSumsPair)(rows, columns, k1, k2, g, v1a, gv2a, v1b, gv2b);
}

void _DOGStridedResponses(const double* v1, const double* gv2, SInt32 outputs, const double* k1,
                          const double* k2, double* out) {
  // Goes to SegmentResponses, not to StridedResponses, so that the choice between the two walks is
  // made inside the chosen target, where the lane count is known.
  HWY_DYNAMIC_DISPATCH(dog_rows::SegmentResponses)(v1, gv2, outputs, k1, k2, out);
}

void _DOGEstimateSums(const float* const* rows, SInt32 outputRows, SInt32 count, const float* e1, const float* e2,
                      float* const* v1, float* const* v2) {
  HWY_DYNAMIC_DISPATCH(dog_rows::EstimateSums)(rows, outputRows, count, e1, e2, v1, v2);
}

void _DOGEstimateStrided(const float* v1, const float* v2, SInt32 outputs, const float* e1, const float* e2g,
                         float* out) {
  HWY_DYNAMIC_DISPATCH(dog_rows::EstimateStrided)(v1, v2, outputs, e1, e2g, out);
}

void _DOGFloatRange(const float* values, SInt32 count, float* smallest, float* largest) {
  HWY_DYNAMIC_DISPATCH(dog_rows::FloatRange)(values, count, smallest, largest);
}

SInt32 _DOGFloatOutside(const float* values, SInt32 count, float lo, float hi, SInt32 limit, SInt32* found) {
  return HWY_DYNAMIC_DISPATCH(dog_rows::FloatOutside)(values, count, lo, hi, limit, found);
}

void _DOGColumnSums(const float* const* rows, SInt32 columns, const double* k1, const double* k2, double g,
                    double* v1, double* gv2) {
  HWY_DYNAMIC_DISPATCH(dog_rows::ColumnSums)(rows, columns, k1, k2, g, v1, gv2);
}

void _DOGStretchRow8(const double* responses, SInt32 count, double m, double s, UInt8* out) {
  HWY_DYNAMIC_DISPATCH(dog_rows::Stretch8)(responses, count, m, s, out);
}

void _DOGStretchRow16(const double* responses, SInt32 count, double m, double s, UInt16* out) {
  HWY_DYNAMIC_DISPATCH(dog_rows::Stretch16)(responses, count, m, s, out);
}

Boolean _DOGRowRange(const double* responses, SInt32 count, double* smallest, double* largest) {
  // The bool is turned into an explicit 1 or 0 for the Boolean type. On 0 the two outputs are
  // untouched.
  return HWY_DYNAMIC_DISPATCH(dog_rows::RowRange)(responses, count, smallest, largest) ? 1 : 0;
}
#endif
