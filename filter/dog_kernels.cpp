// The two sampled Gaussians and the gain, each step in the precision that the
// filter's results are defined by (single where marked, double otherwise).
#include "filter/dog_internal.h"

#include <math.h>
#include <stdlib.h>

// A normalised 15-tap Gaussian of variance width (square pixels). Widths
// below 0.01, NaN included, are taken as 0.01: a kernel within a rounding of
// the identity.
void MakeDOGKernel(float width, double kernel[kDOGTaps]) {
  float w;
  float factor;
  if (!((double)width >= 0.01)) {
    w = 0.01f;
    factor = -0.02f;
  } else {
    w = width;
    factor = width * -2.0f;
  }
  double norm = ((double)w * M_PI) + ((double)w * M_PI);
  float q = 1.0f / factor;
  float sum = 0.0f;
  for (int i = 0; i < kDOGTaps; i++) {
    int d = abs(kDOGRadius - i);
    float exponent = q * (float)(d * d);
    kernel[i] = exp((double)exponent) * (1.0 / norm);
    sum = (float)((double)sum + kernel[i]);
  }
  for (int i = 0; i < kDOGTaps; i++) kernel[i] = kernel[i] / (double)sum;
}

// Gain in percent to the fraction that scales the second blur.
float MakeDOGGain(float gainPercent) { return (float)((double)gainPercent * 0.01); }
