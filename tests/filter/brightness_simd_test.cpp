// The vector brightness and colour rebuilding against the scalar integer
// forms, on every instruction set: exhaustive over 8-bit colours, and over
// every colour difference that 16-bit samples can give.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "filter/simd.h"
#include "tests/filter/filter_test_support.h"
#include "hwy/targets.h"

namespace {

template <typename T>
void CheckRows(const std::vector<T>& rgb, const std::vector<T>& y, SInt32 top) {
  const SInt32 width = (SInt32)y.size();
  std::vector<float> want(width), got(width);
  std::vector<T> wantColour(3 * width), gotColour(3 * width);
  if constexpr (sizeof(T) == 1) {
    BrightnessToFloat8(rgb.data(), 3, width, want.data());
    DOGBrightness8(rgb.data(), 3, width, got.data());
    RebuildColours8(rgb.data(), y.data(), width, wantColour.data());
    DOGRebuildColours8(rgb.data(), y.data(), width, gotColour.data());
  } else {
    BrightnessToFloat16(rgb.data(), 3, width, want.data());
    DOGBrightness16(rgb.data(), 3, width, got.data());
    RebuildColours16(rgb.data(), y.data(), width, top, wantColour.data());
    DOGRebuildColours16(rgb.data(), y.data(), width, top, gotColour.data());
  }
  for (SInt32 x = 0; x < width; x++) {
    ASSERT_EQ(got[x], want[x]) << "pixel " << x << " " << rgb[3 * x] << "," << rgb[3 * x + 1] << "," << rgb[3 * x + 2];
    for (int c = 0; c < 3; c++) ASSERT_EQ(gotColour[3 * x + c], wantColour[3 * x + c]) << "pixel " << x << " y " << y[x];
  }
}

TEST(DOGBrightnessSimd, MatchesScalarOnEveryTarget) {
  // Every 8-bit colour, one row per red value, with brightness values that
  // vary along the row; widths not a multiple of any vector leave a tail.
  std::vector<std::vector<UInt8>> rows8, ys8;
  for (int r = 0; r < 256; r++) {
    std::vector<UInt8> rgb, y;
    for (int g = 0; g < 256; g++)
      for (int b = 0; b < 256; b++) {
        rgb.insert(rgb.end(), {(UInt8)r, (UInt8)g, (UInt8)b});
        y.push_back((UInt8)((g * 7 + b * 13 + r) & 255));
      }
    rgb.insert(rgb.end(), {1, 2, 3});
    y.push_back(5);
    rows8.push_back(rgb);
    ys8.push_back(y);
  }
  // 16-bit: every difference d = (r + g) / 2 - b and r - g over the 0..32768
  // scale, then random colours.
  std::vector<UInt16> rgb16, y16;
  for (int v = 0; v <= 32768; v++) {
    rgb16.insert(rgb16.end(), {(UInt16)v, (UInt16)v, 0, (UInt16)v, (UInt16)v, 32768, (UInt16)v, 0, (UInt16)v,
                               0, (UInt16)v, (UInt16)(v / 3)});
    y16.insert(y16.end(), {(UInt16)(v / 2), 0, 32768, (UInt16)v});
  }
  // every sum r + g + b of samples up to 65535 (values beyond the host's
  // scale can still sit in a working copy)
  for (int sum = 0; sum <= 3 * 65535; sum++) {
    const int r = std::min(sum, 65535), g = std::min(sum - r, 65535);
    rgb16.insert(rgb16.end(), {(UInt16)r, (UInt16)g, (UInt16)(sum - r - g)});
    y16.push_back((UInt16)(sum % 32769));
  }
  std::mt19937 random(3);
  for (int i = 0; i < 200001; i++) {
    for (int c = 0; c < 3; c++) rgb16.push_back((UInt16)(random() % 32769));
    y16.push_back((UInt16)(random() % 32769));
  }
  for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
    ForcedTarget forced(target);
    SCOPED_TRACE(hwy::TargetName(target));
    for (size_t i = 0; i < rows8.size(); i++) {
      CheckRows(rows8[i], ys8[i], 255);
      if (HasFatalFailure()) return;
    }
    CheckRows(rgb16, y16, 32768);
  }
}

}  // namespace
