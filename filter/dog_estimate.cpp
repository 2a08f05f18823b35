// The estimate's taps and bound, and the exact response of one pixel.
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
  }
  const double ymax = job->bytesPerSample == 1 ? 255.0 : 65535.0;
  const double bound = 64.0 * 0x1p-24 * (s1 * s1 + fabs(g) * s2 * s2) * ymax * (1.0 + 1e-6) + 1e-20;
  est->margin = 2.0 * bound;
  est->usable = 1;
}

static inline SInt32 ClampColumn(SInt32 c, SInt32 width) { return c < 0 ? 0 : (c >= width ? width - 1 : c); }

double DOGExactResponse(const DOGJob* job, const DOGSegments* seg, const float* const* rows, SInt32 x) {
  const double g = job->g;
  double v1[kDOGTaps], gv2[kDOGTaps];
  for (int j = 0; j < kDOGTaps; j++) {
    const Size e = DOGSegmentElement(seg, ClampColumn(x - kDOGRadius + j, job->width));
    double a = 0.0, b = 0.0;
    for (int i = 0; i < kDOGTaps; i++) {
      const double y = (double)rows[i][e];
      a += job->k1[i] * y;
      b += job->k2[i] * y;
    }
    v1[j] = a;
    gv2[j] = g * b;
  }
  double r = 0.0;
  for (int j = 0; j < kDOGTaps; j++) {
    r += job->k1[j] * v1[j];
    r -= gv2[j] * job->k2[j];
  }
  return r;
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
