// Private to colour/: the store step shared by all row conversions.
#pragma once
#include "interface/host_interface.h"
#include "platform/types.h"

// Clamps a converted sample to [0, top]: below 0 or NaN gives 0, above top
// gives top, anything else is truncated toward zero.
inline UInt32 ClampSample(float value, UInt32 top) {
  if (!(value >= 0.0f)) return 0;
  if (value > float(top)) return top;
  return UInt32(value);
}

// The 16-bit top in single precision, for the conversions that compute in it.
constexpr float kTop16 = float(kHost16BitTop);

// The Lab conversions multiply by these doubles (the nearest to 1/3 and 2/3)
// and never divide by 3: each sum then rounds exactly as its formula gives it.
constexpr double kOneThird = 0.3333333333333333;
constexpr double kTwoThirds = 0.6666666666666666;
