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

void DOGPrepareEstimate(const DOGJob* job, DOGEstimate* est) {
  est->usable = 0;
  const double g = job->g;
  if (!(fabs(g) <= 1e6)) return;  // NaN too
  double s1 = 0.0, s2 = 0.0;
  for (int i = 0; i < kDOGTaps; i++) {
    const double a = job->k1[i], b = job->k2[i];
    if (!(a >= 0.0 && a <= 1.0 && b >= 0.0 && b <= 1.0)) return;
    if (a != job->k1[kDOGTaps - 1 - i] || b != job->k2[kDOGTaps - 1 - i]) return;
    s1 += a;
    s2 += b;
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
// The estimate's value and its bound above hold for both (in double the
// taps are exact but for g x k2, so fewer roundings still fit 21), and the
// sum |t| of a pixel is no more than its first blur a plus its weighted
// second b as the estimate forms them (a + |b|, a >= 0), divided by
// 1 - gamma_21(u). With X = fl(fl(R - m) x s) the stretched exact response
// R, Z = (R - m) s <= T, and y = fl(fl(e - m') x s') the stretched estimate
// e (m', s' m and s in the estimate's precision):
//   |y - X| <= s (1 + gamma_3) (|e - R| + |m - m'|) + gamma_3 Z + gamma_2(2^-53) Z.
// So D = c u s (a + |b|) + floor, with c = 22 in single precision (21
// roundings, and the exact form's 48 of 2^-53) and 72 in double (21 + 48 of
// the same u), each held a few ulps high so that D as the vector code forms
// it (two roundings) stays above the true bound. `tiny` bounds what
// products and taps below the precision's normal range lose.
static void StretchBound(const DOGEstimate* est, double m, double s, double top, double u, double c, double tiny,
                         double mRounded, double* scale, double* floor, double* worst) {
  const double zmax = top * (1.0 + 1e-9);
  const double slack = 1.0 + 16.0 * u;
  *scale = c * u * s * slack;
  *floor = (s * (fabs(m - mRounded) + tiny) * slack + zmax * (3.0 * u + 3.0 * 0x1p-53)) * slack + 1e-30;
  *worst = *scale * est->largestSum + *floor;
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
  double scale, floor, worstSingle, worstDouble;
  const float mf = (float)m, sf = (float)s;
  StretchBound(est, m, s, job->top, 0x1p-24, 22.0, 1e-20, (double)mf, &scale, &floor, &worstSingle);
  const float sign = job->g < 0 ? -1.0f : 1.0f;
  st->inSingle = {mf, sf, UpToFloat(scale), sign * UpToFloat(scale), UpToFloat(floor), 1.0f - 0x1p-22f};
  StretchBound(est, m, s, job->top, 0x1p-53, 72.0, 1e-290, m, &scale, &floor, &worstDouble);
  st->inDouble = {m, s, scale, sign * scale, floor, 1.0 - 0x1p-51};
  if (worstSingle <= kWorstBound)
    st->precision = kDOGStretchSingle;
  else if (worstDouble <= kWorstBound)
    st->precision = kDOGStretchDouble;
}
