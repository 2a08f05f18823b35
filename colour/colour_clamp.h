// Private to colour/: the store step shared by all row conversions.
#pragma once
#include "platform/types.h"

// Clamps a converted sample to [0, top]: below 0 or NaN gives 0, above top
// gives top, anything else is truncated toward zero.
inline UInt32 ClampSample(float value, UInt32 top) {
  if (!(value >= 0.0f)) return 0;
  if (value > float(top)) return top;
  return UInt32(value);
}

// The one-third factors of the Lab conversions are these double constants,
// not 1.0 / 3.0 written out, so that the sums round as they always have.
constexpr double kOneThird = 0.3333333333333333;
constexpr double kTwoThirds = 0.6666666666666666;
