// The estimate's taps and bound, the exact responses of candidates, and the
// writing pass's bound.
//
// The bound. Write a response as a sum of terms t = k1[j] k1[i] Y and
// -g k2[j] k2[i] Y over the window (Y the brightness, at most Ymax). Each
// rounding of a sum or a product multiplies the terms inside it by (1 + e),
// |e| <= u, and so does rounding a tap to single precision. Along any term's
// path the estimate rounds at most 21 times (two taps, the gain product, a
// pair sum, a product and up to seven additions in each direction, the final
// difference), the exact double form at most 48 times with u = 2^-53. So
// |estimate - exact| <= (gamma_21(2^-24) + gamma_48(2^-53)) x sum |t|, and
// sum |t| <= (S1^2 + |g| S2^2) Ymax with S the sum of a kernel's taps.
// B takes 64 u instead of gamma_21 for a margin, and a tiny absolute term
// for taps below single precision's normal range.
#include "filter/dog_estimate.h"

#include <math.h>
#include <stdlib.h>

void DOGPrepareEstimate(const DOGJob* job, DOGEstimate* est) {
  est->usable = 0;
  const double g = job->g;
  if (!(fabs(g) <= 1e6)) return;  // NaN too
  double s1 = 0.0, s2 = 0.0, m1 = 0.0, m2 = 0.0;
  for (int i = 0; i < kDOGTaps; i++) {
    const double a = job->k1[i], b = job->k2[i];
    if (!(a >= 0.0 && a <= 1.0 && b >= 0.0 && b <= 1.0)) return;
    if (a != job->k1[kDOGTaps - 1 - i] || b != job->k2[kDOGTaps - 1 - i]) return;
    s1 += a;
    s2 += b;
    m1 += a * abs(i - kDOGRadius);
    m2 += b * abs(i - kDOGRadius);
  }
  for (int d = 0; d <= kDOGRadius; d++) {
    est->e1[d] = (float)job->k1[kDOGRadius + d];
    est->e2[d] = (float)job->k2[kDOGRadius + d];
    est->e2g[d] = (float)(g * job->k2[kDOGRadius + d]);
    est->d1[d] = job->k1[kDOGRadius + d];
    est->d2[d] = job->k2[kDOGRadius + d];
    est->d2g[d] = g * job->k2[kDOGRadius + d];
  }
  const double ymax = job->bytesPerSample == 1 ? 255.0 : 65535.0;
  est->largestSum = (s1 * s1 + fabs(g) * s2 * s2) * ymax * (1.0 + 1e-6);
  est->largestSpread = 2.0 * (s1 * m1 + fabs(g) * s2 * m2) * ymax * (1.0 + 1e-6);
  const double bound = 64.0 * 0x1p-24 * est->largestSum + 1e-20;
  est->margin = 2.0 * bound;
  est->usable = 1;
}

void DOGExactResponses(const DOGJob* job, const float* const* rows, const SInt32* elements, SInt32 count,
                       double* responses) {
  DOGElementResponses(rows, elements, count, job->k1, job->k2, (double)job->g, responses);
}

void DOGEstimateThresholds(const DOGEstimate* est, float smallest, float largest, float* lo, float* hi) {
  // rounded outwards, so that no pixel within the margin is missed
  const double l = (double)smallest + est->margin, h = (double)largest - est->margin;
  float fl = (float)l, fh = (float)h;
  if ((double)fl < l) fl = nextafterf(fl, INFINITY);
  if ((double)fh > h) fh = nextafterf(fh, -INFINITY);
  *lo = fl;
  *hi = fh;
}

// The writing pass's bound, for an estimate in precision u (2^-24 or 2^-53).
// Both sums take the farthest taps first, so a term k[i] k[j] Y passes at
// most |i - 7| + |j - 7| + 8 roundings: its two taps, its product and
// |i - 7| + 1 additions in the column sum (whose pairs of whole numbers add
// exactly), a pair sum, its product and |j - 7| + 1 additions along the
// row, and the final difference (a fused multiply-add makes one of a
// product and its addition); the exact form adds its 48 of 2^-53, one more
// u in single precision and 48 in double. So
//   |e - R| <= u (c0 sum |t| + sum |t| (|i - 7| + |j - 7|))
// (to first order; the slack below covers the rest) with c0 = 9 or 57, and
// the second sum is at most 14 sum |t| and at most Ymax x the kernels'
// spread (largestSpread); double precision takes the first of these alone.
// sum |t| of a pixel is no more than its first blur a plus its weighted
// second b as the estimate forms them: P = a + |b| (a >= 0). With X = fl(fl(R - m) x s) the stretched exact response R,
// Z = (R - m) s <= T, and y = fl(fl(e - m') x s') the stretched estimate e
// (m', s' m and s in the estimate's precision):
//   |y - X| <= s (1 + gamma_3) (|e - R| + |m - m'|) + gamma_3 Z + gamma_2(2^-53) Z.
// Every factor is held a few hundred ulps high, so that D as the vector
// code forms it (a few roundings) stays above the true bound; `tiny` bounds
// what products and taps below the precision's normal range lose.
struct StretchBounds {
  double scale, spread, spreadCap, floor, worst;
};

static StretchBounds Bound(const DOGEstimate* est, double m, double s, double top, double u, double c0, double tiny,
                           double mRounded, bool withSpread) {
  const double zmax = top * (1.0 + 1e-9);
  const double slack = 1.0 + 512.0 * u;
  StretchBounds b;
  b.scale = (withSpread ? c0 : c0 + 14.0) * u * s * slack;
  b.spread = withSpread ? 14.0 * u * s * slack : 0.0;
  b.spreadCap = withSpread ? u * s * est->largestSpread * slack : 0.0;
  b.floor = (s * (fabs(m - mRounded) + tiny) * slack + zmax * (3.0 * u + 3.0 * 0x1p-53)) * slack + 1e-30;
  const double spread = b.spread * est->largestSum < b.spreadCap ? b.spread * est->largestSum : b.spreadCap;
  b.worst = b.scale * est->largestSum + spread + b.floor;
  return b;
}

static float UpToFloat(double v) {
  float f = (float)v;
  return (double)f < v ? nextafterf(f, INFINITY) : f;
}

void DOGPrepareStretch(const DOGJob* job, const DOGEstimate* est, double m, double s, DOGStretchEstimate* st) {
  // D must stay well inside a step for most pixels to be settled
  const double kWorstBound = 1.0 / 64;
  st->precision = kDOGStretchExact;
  if (!est->usable || !(fabs(m) < 1e30) || !(s > 1e-30 && s < 1e30)) return;
  const float mf = (float)m, sf = (float)s;
  const double sign = job->g < 0 ? -1.0 : 1.0;
  const StretchBounds single = Bound(est, m, s, job->top, 0x1p-24, 9.0, 1e-20, (double)mf, true);
  st->inSingle = {mf, sf, (float)sign, UpToFloat(single.scale), UpToFloat(single.spread), UpToFloat(single.spreadCap),
                  UpToFloat(single.floor), 1.0f - 0x1p-22f};
  const StretchBounds twice = Bound(est, m, s, job->top, 0x1p-53, 57.0, 1e-290, m, false);
  st->inDouble = {m, s, sign, twice.scale, twice.spread, twice.spreadCap, twice.floor, 1.0 - 0x1p-51};
  if (single.worst <= kWorstBound)
    st->precision = kDOGStretchSingle;
  else if (twice.worst <= kWorstBound)
    st->precision = kDOGStretchDouble;
}
