// The filter's settings: keys, readable names, ranges, first-run defaults
// and units.
//
//   key     meaning                                   range     default
//   'DOGa'  first width w1, variance in square px     0 .. 4    1
//   'DOGb'  second width w2, variance in square px    0 .. 10   4
//   'DOGc'  gain G, percent                           0 .. 200  100
//
// The ranges are what hosts are told and what the hooks hold values to; the
// settings block stores bounds that take every number (filter/dog_hooks.cpp).
// A width that is not a number becomes its maximum, a gain that is not a
// number 0.
//
// In the dialog the widths are fine controls (a bar position per pixel,
// typed values unclamped) whose step buttons move on the 0.1 grid; the gain
// is stepped by 10 on its bar and its buttons, typed values clamped.
#include "filter/dog_settings.h"

#include "dialog/ict_control.h"
#include "interface/run_context.h"

const DogSetting kDogSettings[kDogSettingCount] = {
    {FOUR_CHAR_CODE("DOGa"), "First width", 0.0f, 4.0f, 1.0f, 4.0f, "px^2", kPrefLastW1, kICTFine, 0.5f, 0.25f, 0.1f,
     true},
    {FOUR_CHAR_CODE("DOGb"), "Second width", 0.0f, 10.0f, 4.0f, 10.0f, "px^2", kPrefLastW2, kICTFine, 0.5f, 0.25f,
     0.1f, true},
    {FOUR_CHAR_CODE("DOGc"), "Gain", 0.0f, 200.0f, 100.0f, 0.0f, "%", kPrefLastGain, kICTStepped, 25.0f, 10.0f, 10.0f,
     false},
};
