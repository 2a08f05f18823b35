/*
 * Computes the filter's result the slow way, as a yardstick for the real filter. ReferenceDOG has
 * ReferenceResponses form a signed response for every pixel, finds the smallest and largest, and
 * only then stretches and writes the rows. The range must be known before the first row is
 * written, which is why a cancel in pass 0 leaves a plain copy.
 */
#include "tests/filter/reference_dog.h"

#include <cmath>

// The kernels and the gain are the product's own builders, which the worked
// values of the filter's tests pin (DOGFilter.KernelsAndGain).
#include "filter/dog_internal.h"

static int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// x86-64 truncation: NaN and out-of-range values become INT32_MIN.
static int32_t Truncate(double v) {
  if (std::isnan(v) || v >= 2147483648.0 || v <= -2147483649.0) return INT32_MIN;
  return (int32_t)v;
}

void ReferenceResponses(const RefImage& in, float w1, float w2, float G, std::vector<double>* responses) {
  const int W = in.width, H = in.height, spp = in.samplesPerPixel;
  std::vector<int> bright((size_t)W * H);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      bright[(size_t)y * W + x] =
          spp == 3 ? (int)((in.at(y, 3 * x) + in.at(y, 3 * x + 1) + in.at(y, 3 * x + 2) + 1) / 3) : (int)in.at(y, x);

  double k1[15], k2[15];
  MakeDOGKernel(w1, k1);
  MakeDOGKernel(w2, k2);
  const float g = MakeDOGGain(G);

  auto columnSum = [&](const double* k, int row, int column) {
    double v = 0.0;
    // Rows and columns past an edge repeat the edge pixel: for row 0, i = 0 to 7 all read row 0.
    for (int i = 0; i < 15; i++) v += k[i] * (double)bright[(size_t)Clamp(row - 7 + i, 0, H - 1) * W + Clamp(column, 0, W - 1)];
    return v;
  };
  std::vector<double>& R = *responses;
  R.assign((size_t)W * H, 0.0);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      double r = 0.0;
      for (int j = 0; j < 15; j++) {
        r += k1[j] * columnSum(k1, y, x - 7 + j);
        // Keep this order and grouping, as tests compare the responses bit for bit and regrouping
        // changes the rounding.
        r -= ((double)g * columnSum(k2, y, x - 7 + j)) * k2[j];
      }
      R[(size_t)y * W + x] = r;
    }
}

int ReferenceDOG(const RefImage& in, float w1, float w2, float G, int cancelPass, int cancelRow, RefImage* out) {
  *out = in;
  const int W = in.width, H = in.height, spp = in.samplesPerPixel;
  if (W < 15) return -128;
  if (cancelPass == 0) return -128;

  std::vector<double> R;
  ReferenceResponses(in, w1, w2, G, &R);

  double m = 1e30, M = -1e30;
  for (double r : R) {
    if (r > M) M = r;
    // Written so that a NaN becomes the minimum and the next response replaces it: 5, NaN, 7 ends
    // with m = 7.
    if (!(r >= m)) m = r;
  }
  const double top = in.bytesPerSample == 1 ? 255.0 : 32768.0;
  const int clampTop = in.bytesPerSample == 1 ? 255 : 32768;
  const uint32_t mask = in.bytesPerSample == 1 ? 0xffu : 0xffffu;
  // A flat image has m equal to M, and the scale of 1 avoids dividing by zero.
  const double s = m >= M ? 1.0 : (1.0 / (M - m)) * top;

  const int lastRow = cancelPass == 1 ? Clamp(cancelRow, 0, H) : H;
  for (int y = 0; y < lastRow; y++) {
    std::vector<int> Y(W);
    for (int x = 0; x < W; x++) Y[x] = (int)((uint32_t)Truncate((R[(size_t)y * W + x] - m) * s) & mask);
    for (int i = 0; i < W * spp; i++) out->at(y, i) = 0;
    if (spp != 3) {
      for (int x = 0; x < W; x++) out->at(y, x) = (uint32_t)Y[x];
      continue;
    }
    for (int x = 0; x < W; x++) {
      int r = (int)in.at(y, 3 * x), gr = (int)in.at(y, 3 * x + 1), b = (int)in.at(y, 3 * x + 2);
      // With r, g, b = 200, 100, 60 and Y = 120: D = 90, Hd = 50, E = 30, giving 200, 100, 60
      // again.
      int D = (r + gr) / 2 - b;
      int Hd = (r - gr) / 2;
      int E = D / 3;
      int rgb[3] = {Y[x] + Hd + E, Y[x] - Hd + E, Y[x] - (2 * D) / 3};
      for (int c = 0; c < 3; c++) out->at(y, 3 * x + c) = (uint32_t)Clamp(rgb[c], 0, clampTop);
    }
  }
  return cancelPass == 1 && cancelRow < H ? -128 : 0;
}
