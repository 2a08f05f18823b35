// The row arithmetic on every instruction set this machine can run, forced
// one at a time. Responses are compared before the stretch, where a rounding
// of one ulp shows; the stretched results rarely would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "filter/dog_estimate.h"
#include "tests/filter/filter_test_support.h"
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

// A grey image's rows segmented as the engine holds them, with slack.
std::vector<std::vector<float>> SegmentedRows(const RefImage& image, const DOGSegments& seg) {
  std::vector<std::vector<float>> rows(image.height);
  std::vector<float> padded(DOGPaddedColumns(&seg) + kDOGRowPad);
  for (int y = 0; y < image.height; y++) {
    for (size_t k = 0; k < padded.size(); k++)
      padded[k] = (float)image.at(y, std::clamp((int)k - kDOGRadius, 0, image.width - 1));
    rows[y].assign(DOGSegmentedElements(&seg) + kDOGRowPad, 0.0f);
    DOGSegmentRow(padded.data(), &seg, rows[y].data());
  }
  return rows;
}

// Where pixel x's response sits in a segmented row of outputs.
size_t OutputElement(const DOGSegments& seg, int x) {
  int lane = x / seg.length;
  return (size_t)(x - lane * seg.length) * kDOGSegments + lane;
}

// On every target, the segmented sums against the reference's responses:
// exact ones bit for bit (one row, two rows per sweep, one pixel alone), and
// the single-precision estimate within half its margin of them.
TEST(DOGRowArithmetic, SegmentedResponsesMatchReferenceOnEveryTarget) {
  std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  EXPECT_GE(targets.size(), 2u);  // at least one vector set and the portable path
  for (int64_t target : targets) {
    ForcedTarget forced(target);
    for (const RefImage& image : GreyImages())
      for (const auto& s : kSettings) {
        SCOPED_TRACE(std::string(hwy::TargetName(target)) + " " + Describe(image, s[0], s[1], s[2]));
        std::vector<double> expected;
        ReferenceResponses(image, s[0], s[1], s[2], &expected);
        const int W = image.width, H = image.height;
        DOGJob job{};
        job.width = W;
        job.height = H;
        job.samplesPerPixel = 1;
        job.bytesPerSample = image.bytesPerSample;
        MakeDOGKernel(s[0], job.k1);
        MakeDOGKernel(s[1], job.k2);
        job.g = MakeDOGGain(s[2]);
        DOGSegments seg;
        DOGMakeSegments(W, &seg);
        DOGEstimate est;
        DOGPrepareEstimate(&job, &est);
        EXPECT_EQ(est.usable, !std::isnan(s[2]));
        const std::vector<std::vector<float>> bright = SegmentedRows(image, seg);
        const size_t E = DOGSegmentedElements(&seg) + kDOGRowPad, O = DOGOutputElements(&seg) + kDOGRowPad;
        std::vector<double> v1(E), gv2(E), v1b(E), gv2b(E), out(O);
        std::vector<float> ev[2][4], estimate(O);
        float* ev1[4];
        float* ev2[4];
        for (int q = 0; q < 4; q++) {
          ev[0][q].assign(E, 0.0f);
          ev[1][q].assign(E, 0.0f);
          ev1[q] = ev[0][q].data();
          ev2[q] = ev[1][q].data();
        }
        for (int r = 0; r < H; r++) {
          const float* rows[kDOGTaps + 3];
          for (int i = 0; i < kDOGTaps + 3; i++) rows[i] = bright[std::clamp(r - 7 + i, 0, H - 1)].data();
          const double* want = &expected[(size_t)r * W];
          DOGColumnSums(rows, (SInt32)DOGSegmentedElements(&seg), job.k1, job.k2, job.g, v1.data(), gv2.data());
          DOGSegmentResponses(v1.data(), gv2.data(), &seg, job.k1, job.k2, out.data());
          std::vector<SInt32> elements(W);
          std::vector<double> single(W);
          for (int x = 0; x < W; x++) elements[x] = (SInt32)OutputElement(seg, x);
          DOGExactResponses(&job, rows, elements.data(), W, single.data());
          for (int x = 0; x < W; x++) {
            ASSERT_TRUE(SameBits(out[OutputElement(seg, x)], want[x])) << r << "," << x;
            ASSERT_TRUE(SameBits(single[x], want[x])) << "pixel " << r << "," << x;
          }
          if (r + 1 < H) {  // rows r and r + 1 from one sweep
            DOGColumnSumsPair(rows, (SInt32)DOGSegmentedElements(&seg), job.k1, job.k2, job.g, v1.data(), gv2.data(),
                              v1b.data(), gv2b.data());
            DOGSegmentResponses(v1b.data(), gv2b.data(), &seg, job.k1, job.k2, out.data());
            for (int x = 0; x < W; x++)
              ASSERT_TRUE(SameBits(out[OutputElement(seg, x)], want[W + x])) << "pair " << r + 1 << "," << x;
          }
          if (!est.usable) continue;
          const int sweep = r + 3 < H ? 4 : 1;  // four rows per sweep, and single rows
          DOGEstimateSums(rows, sweep, (SInt32)DOGSegmentedElements(&seg), est.e1, est.e2, ev1, ev2);
          for (int q = 0; q < sweep; q++) {
            DOGEstimateStrided(ev1[q], ev2[q], seg.outputs, est.e1, est.e2g, estimate.data());
            for (int x = 0; x < W; x++) {
              double exact = expected[(size_t)(r + q) * W + x];
              ASSERT_LE(std::fabs(estimate[OutputElement(seg, x)] - exact), est.margin / 2)
                  << "estimate " << r + q << "," << x;
            }
          }
        }
      }
  }
}

// A job and its estimate for a grey image.
DOGJob GreyJob(const RefImage& image, const float s[3]) {
  DOGJob job{};
  job.width = image.width;
  job.height = image.height;
  job.samplesPerPixel = 1;
  job.bytesPerSample = image.bytesPerSample;
  job.top = image.bytesPerSample == 1 ? 255.0 : 32768.0;
  MakeDOGKernel(s[0], job.k1);
  MakeDOGKernel(s[1], job.k2);
  job.g = MakeDOGGain(s[2]);
  return job;
}

// Samples of one output row from the estimate in one precision: the
// kernel's samples and the elements it leaves open.
template <typename F>
std::vector<SInt32> StretchFromEstimate(const float* const* rows, int sweep, const DOGSegments& seg,
                                        const DOGEstimate& est, const DOGStretchEstimate& st, int bytesPerSample,
                                        std::vector<uint8_t>* samples) {
  const size_t E = DOGSegmentedElements(&seg) + kDOGRowPad, O = DOGOutputElements(&seg);
  std::vector<std::vector<F>> v((size_t)2 * sweep, std::vector<F>(E, 0));
  F* v1[4];
  F* v2[4];
  for (int q = 0; q < sweep; q++) {
    v1[q] = v[2 * q].data();
    v2[q] = v[2 * q + 1].data();
  }
  std::vector<SInt32> found(O);
  std::vector<std::vector<SInt32>> open(sweep);
  for (int q = 0; q < sweep; q++) samples[q].assign((O + kDOGRowPad) * bytesPerSample, 0);
  if constexpr (sizeof(F) == 4) {
    DOGEstimateSums(rows, sweep, (SInt32)DOGSegmentedElements(&seg), est.e1, est.e2, v1, v2);
    for (int q = 0; q < sweep; q++) {
      SInt32 n = DOGEstimateStretch(v1[q], v2[q], seg.outputs, est.e1, est.e2g, &st.inSingle, bytesPerSample,
                                    samples[q].data(), (SInt32)O, found.data());
      open[q].assign(found.begin(), found.begin() + n);
    }
  } else {
    DOGEstimateSumsDouble(rows, sweep, (SInt32)DOGSegmentedElements(&seg), est.d1, est.d2, v1, v2);
    for (int q = 0; q < sweep; q++) {
      SInt32 n = DOGEstimateStretchDouble(v1[q], v2[q], seg.outputs, est.d1, est.d2g, &st.inDouble, bytesPerSample,
                                          samples[q].data(), (SInt32)O, found.data());
      open[q].assign(found.begin(), found.begin() + n);
    }
  }
  std::vector<SInt32> all;
  for (int q = 0; q < sweep; q++)
    for (SInt32 e : open[q]) all.push_back(q * (SInt32)O + e);
  return all;
}

// The writing pass's estimate in both precisions on every target: every
// sample it settles is the exact one, and it leaves open every pixel whose
// exact value lies on a step (the step fixture), one sweep of four rows and
// single rows alike. The precision chosen follows the bound: single for
// 8-bit samples at the usual settings, double for 16-bit.
TEST(DOGRowArithmetic, StretchFromEstimateSettlesOnlyProvenSamples) {
  const float kUsual[3] = {1.0f, 4.0f, 100.0f}, kIdentity[3] = {0.0f, 1.0f, 0.0f};
  struct Case {
    RefImage image;
    const float* settings;
    const StepImage* step;
  };
  const StepImage step8 = StepFixture(61, 12, 1, 1, 51), step16 = StepFixture(70, 9, 1, 2, 52);
  const Case cases[] = {{RandomImage(64, 9, 1, 1, 53), kUsual, nullptr}, {RandomImage(37, 6, 1, 2, 54), kUsual, nullptr},
                        {RandomImage(133, 5, 1, 1, 55), kSettings[3], nullptr}, {step8.image, kIdentity, &step8},
                        {step16.image, kIdentity, &step16}};
  for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
    ForcedTarget forced(target);
    for (const Case& c : cases)
      for (int precision : {kDOGStretchSingle, kDOGStretchDouble}) {
        const RefImage& image = c.image;
        SCOPED_TRACE(std::string(hwy::TargetName(target)) + " " +
                     Describe(image, c.settings[0], c.settings[1], c.settings[2]) +
                     (precision == kDOGStretchSingle ? " single" : " double"));
        std::vector<double> expected;
        ReferenceResponses(image, c.settings[0], c.settings[1], c.settings[2], &expected);
        double m = 1e30, M = -1e30;
        for (double r : expected) DOGFoldResponse(r, &m, &M);
        const DOGJob job = GreyJob(image, c.settings);
        const double scale = DOGStretchScale(m, M, job.top);
        DOGSegments seg;
        DOGMakeSegments(image.width, &seg);
        DOGEstimate est;
        DOGPrepareEstimate(&job, &est);
        DOGStretchEstimate st;
        DOGPrepareStretch(&job, &est, m, scale, &st);
        if (c.settings == kUsual) {
          EXPECT_EQ(st.precision, image.bytesPerSample == 1 ? kDOGStretchSingle : kDOGStretchDouble);
        }
        ASSERT_NE(st.precision, kDOGStretchExact);
        const std::vector<std::vector<float>> bright = SegmentedRows(image, seg);
        const int W = image.width, H = image.height, bps = image.bytesPerSample;
        const size_t O = DOGOutputElements(&seg);
        int stepPixels = 0;
        for (int r = 0; r < H;) {
          const int sweep = r + 3 < H && r % 2 == 0 ? 4 : 1;
          const float* rows[kDOGTaps + 3];
          for (int i = 0; i < kDOGTaps + 3; i++) rows[i] = bright[std::clamp(r - 7 + i, 0, H - 1)].data();
          std::vector<uint8_t> samples[4];
          const std::vector<SInt32> open =
              precision == kDOGStretchSingle
                  ? StretchFromEstimate<float>(rows, sweep, seg, est, st, bps, samples)
                  : StretchFromEstimate<double>(rows, sweep, seg, est, st, bps, samples);
          for (int q = 0; q < sweep; q++, r++)
            for (int x = 0; x < W; x++) {
              const size_t e = OutputElement(seg, x);
              const bool left = std::find(open.begin(), open.end(), (SInt32)(q * O + e)) != open.end();
              if (c.step && OnStep(*c.step, image.at(r, x))) {
                stepPixels++;
                ASSERT_TRUE(left) << "on a step, settled: " << r << "," << x;
              }
              if (left) continue;
              const uint32_t want = (uint32_t)DOGTruncToSInt32((expected[(size_t)r * W + x] - m) * scale) & (bps == 1 ? 0xff : 0xffff);
              uint32_t got = samples[q][e];
              if (bps == 2) got = samples[q][2 * e] | (uint32_t)samples[q][2 * e + 1] << 8;
              ASSERT_EQ(got, want) << "settled " << r << "," << x;
            }
        }
        if (c.step) {
          EXPECT_GT(stepPixels, W);  // a whole row and single pixels
        }
      }
  }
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
        ReferenceRowResponses(&job, slots, out.data());
        for (int x = 0; x < W; x++) ASSERT_TRUE(SameBits(out[x], expected[(size_t)r * W + x])) << r << "," << x;
      }
    }
}

// The whole filter, forced onto each target, against the reference.
TEST(DOGRowArithmetic, EveryTargetFiltersLikeReference) {
  const RefImage images[] = {RandomImage(15, 4, 1, 1, 31), RandomImage(43, 19, 3, 1, 32),
                             RandomImage(70, 9, 3, 2, 33), RandomImage(101, 22, 1, 2, 34)};
  EngineInUse engine({"targets", 0, 2, 4, 1, false});
  for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
    ForcedTarget forced(target);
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
}

}  // namespace

namespace {

// The dispatch's own reading of the processor against the compiler
// runtime's: no instruction set it lacks is claimed (the vector code would
// fault), none it has is left out (it would run slower). The runtime cannot
// name every feature a set needs, so the sets are compared on what it names.
TEST(SimdTargets, DetectionAgreesWithTheCompilerRuntime) {
  __builtin_cpu_init();
  const bool ssse3 = __builtin_cpu_supports("ssse3");
  const bool sse4 = ssse3 && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("sse4.2") &&
                    __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("aes") &&
                    __builtin_cpu_supports("popcnt");
  const bool avx2 = sse4 && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                    __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  const bool avx3 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                    __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
  const int64_t targets = hwy::SupportedTargets();
  EXPECT_NE(targets & HWY_SCALAR, 0);
  EXPECT_EQ((targets & HWY_SSSE3) != 0, ssse3);
  EXPECT_EQ((targets & HWY_SSE4) != 0, sse4);
  EXPECT_EQ((targets & HWY_AVX2) != 0, avx2);
  EXPECT_EQ((targets & HWY_AVX3) != 0, avx3);
}

}  // namespace
