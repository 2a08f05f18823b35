// The row arithmetic on every instruction set this machine can run, forced
// one at a time. Responses are compared before the stretch, where a rounding
// of one ulp shows; the stretched results rarely would.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "filter/dog_rows.h"
#include "filter_test_support.h"
#include "hwy/targets.h"

namespace {

const float kSettings[][3] = {{1.0f, 4.0f, 100.0f}, {0.0f, 10.0f, 200.0f}, {2.0f, 2.0f, 100.0f},
                              {0.37f, 3.3f, 61.0f}, {1.0f, 4.0f, std::nanf("")}};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

// Grey images, so that the brightness is the image itself.
std::vector<RefImage> GreyImages() {
  return {RandomImage(15, 3, 1, 1, 41), RandomImage(16, 9, 1, 1, 42), RandomImage(37, 16, 1, 2, 43),
          RandomImage(64, 5, 1, 1, 44), RandomImage(133, 11, 1, 2, 45)};
}

// Vector rows of every target against the reference's responses.
TEST(DOGRowArithmetic, VectorResponsesMatchReferenceOnEveryTarget) {
  std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  EXPECT_GE(targets.size(), 2u);  // at least one vector set and the portable path
  for (int64_t target : targets) {
    hwy::SetSupportedTargetsForTest(target);
    for (const RefImage& image : GreyImages())
      for (const auto& s : kSettings) {
        SCOPED_TRACE(std::string(hwy::TargetName(target)) + " " + Describe(image, s[0], s[1], s[2]));
        std::vector<double> expected;
        ReferenceResponses(image, s[0], s[1], s[2], &expected);
        const int W = image.width, H = image.height;
        std::vector<std::vector<float>> bright(H, std::vector<float>(W + kDOGRowPad, 0.0f));
        for (int y = 0; y < H; y++)
          for (int x = 0; x < W; x++) bright[y][x] = (float)image.at(y, x);
        double k1[kDOGTaps], k2[kDOGTaps];
        MakeDOGKernel(s[0], k1);
        MakeDOGKernel(s[1], k2);
        std::vector<double> v1(W + 2 * kDOGRadius + kDOGRowPad), gv2(v1.size()), out(W + kDOGRowPad);
        std::vector<double> v1b(v1.size()), gv2b(v1.size());
        for (int r = 0; r < H; r++) {
          const float* rows[kDOGTaps + 1];
          for (int i = 0; i <= kDOGTaps; i++) rows[i] = bright[std::clamp(r - 7 + i, 0, H - 1)].data();
          // one row
          _DOGRowResponses(rows, W, k1, k2, MakeDOGGain(s[2]), v1.data(), gv2.data(), out.data());
          for (int x = 0; x < W; x++) ASSERT_TRUE(SameBits(out[x], expected[(size_t)r * W + x])) << r << "," << x;
          // rows r and r + 1 from one sweep
          if (r + 1 == H) continue;
          double* v1s[2] = {v1.data(), v1b.data()};
          double* gv2s[2] = {gv2.data(), gv2b.data()};
          _DOGWindowSums(rows, 2, W, k1, k2, MakeDOGGain(s[2]), v1s, gv2s);
          for (int p = 0; p < 2; p++) {
            _DOGResponses(v1s[p], gv2s[p], W, k1, k2, out.data());
            for (int x = 0; x < W; x++)
              ASSERT_TRUE(SameBits(out[x], expected[(size_t)(r + p) * W + x])) << "pair " << r + p << "," << x;
          }
        }
      }
  }
  hwy::SetSupportedTargetsForTest(0);
}

// The scalar window's sweep against the same responses.
TEST(DOGRowArithmetic, PlainResponsesMatchReference) {
  for (const RefImage& image : GreyImages())
    for (const auto& s : kSettings) {
      SCOPED_TRACE(Describe(image, s[0], s[1], s[2]));
      std::vector<double> expected;
      ReferenceResponses(image, s[0], s[1], s[2], &expected);
      const int W = image.width, H = image.height, bps = image.bytesPerSample;
      DOGJob job{};
      job.width = W;
      job.height = H;
      job.samplesPerPixel = 1;
      job.bytesPerSample = bps;
      MakeDOGKernel(s[0], job.k1);
      MakeDOGKernel(s[1], job.k2);
      job.g = MakeDOGGain(s[2]);
      std::vector<std::vector<char>> rows(H, std::vector<char>((W + kDOGRowSlack) * bps, 0));
      for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
          if (bps == 1)
            rows[y][x] = (char)image.at(y, x);
          else {
            uint16_t v = (uint16_t)image.at(y, x);
            std::memcpy(&rows[y][2 * x], &v, 2);
          }
        }
      std::vector<double> out(W);
      for (int r = 0; r < H; r++) {
        Ptr slots[kDOGTaps];
        for (int i = 0; i < kDOGTaps; i++) slots[i] = rows[std::clamp(r - 7 + i, 0, H - 1)].data();
        _PlainRowResponses(&job, slots, out.data());
        for (int x = 0; x < W; x++) ASSERT_TRUE(SameBits(out[x], expected[(size_t)r * W + x])) << r << "," << x;
      }
    }
}

// The whole filter, forced onto each target, against the reference.
TEST(DOGRowArithmetic, EveryTargetFiltersLikeReference) {
  const RefImage images[] = {RandomImage(15, 4, 1, 1, 31), RandomImage(43, 19, 3, 1, 32),
                             RandomImage(70, 9, 3, 2, 33), RandomImage(101, 22, 1, 2, 34)};
  UseEngine({"targets", 0, 2, 4, 1});
  for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    for (const RefImage& image : images)
      for (const auto& s : kSettings) {
        SCOPED_TRACE(std::string(hwy::TargetName(target)) + " " + Describe(image, s[0], s[1], s[2]));
        RefImage result, expected;
        ReferenceDOG(image, s[0], s[1], s[2], -1, -1, &expected);
        ResetProbe();
        ASSERT_EQ(RunFilter(image, s[0], s[1], s[2], &result), 0);
        ASSERT_EQ(FirstDifference(result, expected), -1);
      }
  }
  hwy::SetSupportedTargetsForTest(0);
  RestoreEngine();
}

}  // namespace
