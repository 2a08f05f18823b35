// The filter against the plain reference, bit for bit, for every engine; its
// progress, cancel and failure behaviour; the edge cases of its definition.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "filter/dog_filter.h"
#include "tests/filter/filter_test_support.h"
#include "platform/control.h"

namespace {

struct Settings {
  float w1, w2, G;
};

const float kNaN = std::nanf("");
const float kInf = INFINITY;

const Settings kSettings[] = {
    {1.0f, 4.0f, 100.0f},      // the usual
    {0.0f, 0.0f, 0.0f},        // both kernels at the floor, no gain
    {0.01f, 0.01f, 50.0f},     // exactly at the floor
    {1e-30f, 1e-6f, 1e-3f},    // tiny
    {kNaN, 2.0f, 100.0f},      // NaN width is the floor
    {2.0f, 2.0f, 100.0f},      // equal blurs cancel
    {1.0f, 4.0f, 0.0f},        // first blur alone
    {4.0f, 10.0f, 200.0f},     // the hooks' maxima
    {3.5f, 0.5f, 200.0f},
    {0.3f, 7.0f, 37.5f},
    {1.0f, 4.0f, kNaN},        // NaN responses everywhere
    {1.0f, 4.0f, kInf},        // infinite gain: -inf and NaN responses
    {FLT_MAX, 1.0f, FLT_MAX},  // overflowing width and gain
    {-1.0f, 4.0f, -50.0f},     // out of the hooks' ranges
};

struct Size2 {
  int width, height;
};

// Heights around the window's radius, widths around the vector groups.
const Size2 kSizes[] = {{15, 1},  {15, 2},  {16, 5},  {17, 7},   {18, 8},   {19, 9},  {23, 13},
                        {31, 15}, {33, 20}, {40, 3},  {40, 16},  {64, 33},  {100, 4}, {131, 47}};

struct ImageCase {
  RefImage image;
  Settings settings;
};

std::vector<ImageCase> MakeCases() {
  std::vector<ImageCase> cases;
  uint32_t seed = 1;
  for (const Size2& size : kSizes)
    for (int depth : {1, 2})
      for (int spp : {1, 3}) {
        RefImage image = RandomImage(size.width, size.height, spp, depth, seed++);
        for (const Settings& settings : kSettings) cases.push_back({image, settings});
      }
  // one- and four-sample pixels other than grey and RGB: one channel
  for (int depth : {1, 2})
    for (int spp : {2, 4})
      cases.push_back({RandomImage(29, 11, spp, depth, seed++), {1.0f, 4.0f, 100.0f}});
  // larger, wider than a few vector groups, and with its own stretch
  cases.push_back({RandomImage(517, 61, 3, 1, seed++), {1.0f, 4.0f, 100.0f}});
  cases.push_back({RandomImage(389, 70, 3, 2, seed++), {0.7f, 2.5f, 80.0f}});
  // Extremes shared by many pixels (flat halves: whole rows measured
  // exactly) and by a few (isolated dots among a flat ground).
  for (int depth : {1, 2}) {
    RefImage halves = RandomImage(150, 24, 3, depth, seed++);
    const uint32_t top = depth == 1 ? 255 : 32768;
    for (int y = 0; y < halves.height; y++)
      for (int i = 0; i < halves.width * 3; i++) halves.at(y, i) = i < 75 * 3 ? 10 + i % 3 * 10 : top - i % 3 * 10;
    for (float G : {0.0f, 100.0f}) cases.push_back({halves, {1.0f, 4.0f, G}});
    RefImage dots = RandomImage(120, 30, 1, depth, seed++);
    std::mt19937 random(seed++);
    for (uint32_t& v : dots.samples) v = top / 3;
    for (int k = 0; k < 12; k++) dots.samples[random() % dots.samples.size()] = k % 2 ? top : 0;
    cases.push_back({dots, {0.5f, 3.0f, 150.0f}});
    // responses exactly on the stretch's steps, which no estimate settles
    for (int spp : {1, 3}) cases.push_back({StepFixture(131, 21, spp, depth, seed++).image, {0.0f, 1.0f, 0.0f}});
  }
  return cases;
}

const std::vector<ImageCase>& Cases() {
  static const std::vector<ImageCase> cases = MakeCases();
  return cases;
}

const std::vector<RefImage>& Expected() {
  static std::vector<RefImage> expected = [] {
    std::vector<RefImage> all;
    for (const ImageCase& c : Cases()) {
      RefImage out;
      ReferenceDOG(c.image, c.settings.w1, c.settings.w2, c.settings.G, -1, -1, &out);
      all.push_back(out);
    }
    return all;
  }();
  return expected;
}

class DOGEngineTest : public ::testing::TestWithParam<EngineConfig> {
 protected:
  void SetUp() override { UseEngine(GetParam()); }
  void TearDown() override { RestoreEngine(); }
};

TEST_P(DOGEngineTest, MatchesReferenceBitForBit) {
  const auto& cases = Cases();
  for (size_t i = 0; i < cases.size(); i++) {
    const ImageCase& c = cases[i];
    SCOPED_TRACE(Describe(c.image, c.settings.w1, c.settings.w2, c.settings.G));
    ResetProbe();
    RefImage result;
    ASSERT_EQ(RunFilter(c.image, c.settings.w1, c.settings.w2, c.settings.G, &result, 1, GetParam().onDisk), 0);
    ASSERT_EQ(FirstDifference(result, Expected()[i]), -1);
    ASSERT_FALSE(gProbe.offThread);
  }
}

// Cancels before chosen rows of each pass: pass 0 leaves the image as it was,
// pass 1 leaves rows 0 ... r - 1 filtered and the rest untouched. Progress and
// cancel checks come once before each row, in order, on the caller's thread.
TEST_P(DOGEngineTest, CancelAtChosenRows) {
  const RefImage images[] = {RandomImage(37, 29, 3, 1, 77), RandomImage(41, 23, 1, 2, 78),
                             RandomImage(15, 3, 3, 2, 79), RandomImage(20, 70, 3, 2, 80)};
  for (const RefImage& image : images) {
    const int H = image.height;
    for (int pass : {0, 1})
      for (int row : {0, 1, 2, H / 2, H - 1, 16, 17, 40}) {  // around the default strips' edges too
        if (row >= H) continue;
        SCOPED_TRACE(Describe(image, 1.0f, 4.0f, 100.0f) + " cancel pass " + std::to_string(pass) + " row " +
                     std::to_string(row));
        ResetProbe(pass * H + row);
        RefImage result, expected;
        ASSERT_EQ(ReferenceDOG(image, 1.0f, 4.0f, 100.0f, pass, row, &expected), -128);
        ASSERT_EQ(RunFilter(image, 1.0f, 4.0f, 100.0f, &result, 1, GetParam().onDisk), -128);
        ASSERT_EQ(FirstDifference(result, expected), -1);
        if (pass == 0) {
          ASSERT_EQ(FirstDifference(result, image), -1);
        }
        ASSERT_EQ((int)gProbe.progress.size(), pass * H + row + 1);
        for (int call = 0; call <= pass * H + row; call++)
          ASSERT_EQ(gProbe.progress[call], std::make_pair(call, 2 * H));
        ASSERT_EQ(gProbe.periodCalls, pass * H + row + 1);
        ASSERT_FALSE(gProbe.offThread);
      }
  }
}

TEST_P(DOGEngineTest, ProgressOnlyWhenAsked) {
  const RefImage grey8 = RandomImage(20, 9, 1, 1, 5);
  RefImage result;
  ResetProbe();
  ASSERT_EQ(RunFilter(grey8, 1.0f, 4.0f, 100.0f, &result, 1), 0);
  ASSERT_EQ(gProbe.progress.size(), 18u);
  for (int call = 0; call < 18; call++) EXPECT_EQ(gProbe.progress[call], std::make_pair(call, 18));
  EXPECT_EQ(gProbe.periodCalls, 18);

  ResetProbe(0);  // a cancel request that nobody asks for
  ASSERT_EQ(RunFilter(grey8, 1.0f, 4.0f, 100.0f, &result, 0), 0);
  EXPECT_TRUE(gProbe.progress.empty());
  EXPECT_EQ(gProbe.periodCalls, 0);

  ResetProbe();  // DOG16 always reports
  ASSERT_EQ(RunFilter(RandomImage(20, 9, 3, 2, 6), 1.0f, 4.0f, 100.0f, &result, 0), 0);
  EXPECT_EQ(gProbe.progress.size(), 18u);
}

// Every allocation the filter makes, made to fail in turn: memory full, and
// the image untouched.
TEST_P(DOGEngineTest, AllocationFailureLeavesImageUntouched) {
  for (const RefImage& image : {RandomImage(45, 40, 3, 1, 11), RandomImage(45, 40, 1, 2, 12)}) {
    NamedImage* named = ToNamedImage(image, GetParam().onDisk);
    ASSERT_NE(named, nullptr);
    RunContext context{};
    context.width = (SInt16)image.width;
    context.height = (SInt16)image.height;
    context.colourPlanes = (SInt16)image.samplesPerPixel;
    SInt32 status = memFullErr;
    long nth = 1;
    for (; nth < 200 && status == memFullErr; nth++) {
      PlatformFaultReset();
      PlatformFaultArm(kPlatformFaultAllocation, nth, 0);
      ResetProbe();
      status = image.bytesPerSample == 1 ? DOG8(named, &context, 1.0f, 4.0f, 100.0f, 1)
                                         : DOG16(named, &context, 1.0f, 4.0f, 100.0f);
      bool fired = PlatformFaultFiredCount(kPlatformFaultAllocation) > 0;
      PlatformFaultReset();
      if (!fired) break;
      SCOPED_TRACE("allocation " + std::to_string(nth));
      ASSERT_EQ(status, memFullErr);
      ASSERT_TRUE(gProbe.progress.empty());
      ASSERT_EQ(FirstDifference(FromNamedImage(named, image.samplesPerPixel, image.bytesPerSample), image), -1);
    }
    EXPECT_GT(nth, 2);  // at least one allocation was made to fail
    EXPECT_EQ(status, 0);
    TossNamedImage(nullptr, named);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, DOGEngineTest, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DOGFilter, NarrowImageIsRefusedUntouched) {
  for (int depth : {1, 2})
    for (int spp : {1, 3}) {
      RefImage image = RandomImage(14, 10, spp, depth, 3), result;
      ResetProbe();
      PlatformFaultReset();
      EXPECT_EQ(RunFilter(image, 1.0f, 4.0f, 100.0f, &result), -128);
      EXPECT_EQ(FirstDifference(result, image), -1);
      EXPECT_TRUE(gProbe.progress.empty());
      image = RandomImage(15, 10, spp, depth, 3);
      EXPECT_EQ(RunFilter(image, 1.0f, 4.0f, 100.0f, &result), 0);
      EXPECT_NE(FirstDifference(result, image), -1);
    }
}

// Properties that hold whatever the arithmetic's roundings, as a check on the
// reference itself.
TEST(DOGFilter, EdgeCasesOfTheDefinition) {
  for (int depth : {1, 2}) {
    const uint32_t top = depth == 1 ? 255 : 32768;
    // A uniform image: equal responses, scale 1, brightness 0, and colour
    // pixels become their clamped differences around 0.
    RefImage uniform = RandomImage(21, 6, 3, depth, 1), result;
    const uint32_t colour[3] = {200, 100, 30}, rebuilt[3] = {90, 0, 0};
    for (int i = 0; i < (int)uniform.samples.size(); i++) uniform.samples[i] = colour[i % 3];
    ASSERT_EQ(RunFilter(uniform, 1.0f, 4.0f, 100.0f, &result), 0);
    // D = 150 - 30 = 120, H = 50, E = 40: (90, 0, 0) after clamping
    for (int i = 0; i < (int)result.samples.size(); i++) ASSERT_EQ(result.samples[i], rebuilt[i % 3]);

    // w1 = w2 with G = 100: zero response, zero brightness.
    RefImage grey = RandomImage(30, 12, 1, depth, 2);
    ASSERT_EQ(RunFilter(grey, 2.5f, 2.5f, 100.0f, &result), 0);
    for (uint32_t s : result.samples) ASSERT_EQ(s, 0u);

    // G = 0: the first blur alone stretched over the whole range; its
    // largest value may round one step short of the top.
    ASSERT_EQ(RunFilter(grey, 1.0f, 4.0f, 0.0f, &result), 0);
    uint32_t lo = top, hi = 0;
    for (uint32_t s : result.samples) lo = std::min(lo, s), hi = std::max(hi, s);
    EXPECT_EQ(lo, 0u);
    EXPECT_GE(hi, top - 1);
    EXPECT_LE(hi, top);

    // w1 at the floor with G = 0: the image itself, stretched, within a step.
    RefImage ramp = grey;
    for (int y = 0; y < ramp.height; y++)
      for (int x = 0; x < ramp.width; x++) ramp.at(y, x) = (uint32_t)(x * top / (ramp.width - 1));
    ASSERT_EQ(RunFilter(ramp, 0.0f, 4.0f, 0.0f, &result), 0);
    for (size_t i = 0; i < ramp.samples.size(); i++)
      ASSERT_LE(std::abs((int)result.samples[i] - (int)ramp.samples[i]), 1) << i;

    // Fewer than 8 rows: the rows beyond the last are the last one, so a
    // one-row image filters like the same row repeated 15 times.
    RefImage one = RandomImage(25, 1, 1, depth, 4), many = one;
    many.height = 15;
    many.samples.clear();
    for (int y = 0; y < 15; y++) many.samples.insert(many.samples.end(), one.samples.begin(), one.samples.end());
    RefImage oneOut, manyOut;
    ASSERT_EQ(RunFilter(one, 1.0f, 4.0f, 100.0f, &oneOut), 0);
    ASSERT_EQ(RunFilter(many, 1.0f, 4.0f, 100.0f, &manyOut), 0);
    for (int x = 0; x < 25; x++) ASSERT_EQ(oneOut.at(0, x), manyOut.at(7, x)) << x;
  }
}

// Worked out apart from this code: the first eight taps (the rest mirror
// them) at five widths, the smallest one included, and the gains, each evaluated step by step in a short
// script, rounding to single precision where the kernel does; then what every
// kernel must be.
TEST(DOGFilter, KernelsAndGain) {
  const struct {
    float width;
    double taps[8];
  } worked[] = {
      {1.0f,
       {0x1.4166402b7630ep-37, 0x1.a18811014c230p-28, 0x1.8f16978280a9fp-20, 0x1.18a98f0603405p-13,
        0x1.227214df086efp-8, 0x1.ba4b44c6027acp-5, 0x1.ef8e5a640d8fdp-3, 0x1.9884547a86cb1p-2}},
      {4.0f,
       {0x1.c99b396084e1bp-12, 0x1.227d562e71fc5p-9, 0x1.1f3a272a60b35p-7, 0x1.ba5c68776c442p-6,
        0x1.094acd9cf31c4p-4, 0x1.efa18e75b525dp-4, 0x1.6891c9a54c4e8p-3, 0x1.98942917a478ap-3}},
      {0.5f,
       {0x1.658f9ee08ce31p-72, 0x1.2db91adaad831p-53, 0x1.13a8019cfa053p-37, 0x1.10aa0f6d4da57p-24,
        0x1.24012d73ce779p-14, 0x1.5292a6773edf1p-7, 0x1.a906ae356bc2bp-3, 0x1.20d5ce3c37358p-1}},
      {0.01f,
       {0.0, 0.0, 0.0, 0.0, 0x1.b9cb62ec5c7dfp-650, 0x1.606180c205028p-289, 0x1.d257d4cb10747p-73,
        0x1.ffffff76f7b3ap-1}},
      {10.0f,
       {0x1.6afc4e6aa2406p-7, 0x1.5ba826358fa8dp-6, 0x1.2d49e4e7ab917p-5, 0x1.d883c05e065aep-5,
        0x1.4f43ddd94c935p-4, 0x1.ae7d29efa2698p-4, 0x1.f4282221df7cbp-4, 0x1.06e6721ae381dp-3}},
  };
  double k[15];
  for (const auto& w : worked) {
    MakeDOGKernel(w.width, k);
    for (int i = 0; i < 8; i++) EXPECT_EQ(k[i], w.taps[i]) << "width " << w.width << " tap " << i;
  }

  // Symmetric, rising to the centre, summing to 1 (the sum is formed in single
  // precision), neighbours of the centre in the Gaussian's ratio.
  for (float w : {0.01f, 0.0100001f, 0.5f, 1.0f, 4.0f, 10.0f}) {
    MakeDOGKernel(w, k);
    double sum = 0.0;
    for (int i = 0; i < 15; i++) {
      sum += k[i];
      EXPECT_EQ(k[i], k[14 - i]) << "width " << w << " tap " << i;
      if (i < 7) {
        EXPECT_LE(k[i], k[i + 1]) << "width " << w << " tap " << i;
      }
    }
    EXPECT_NEAR(sum, 1.0, 1e-6) << w;
    const double ratio = std::exp(-0.5 / std::max(w, 0.01f));
    EXPECT_NEAR(k[6] / k[7], ratio, 1e-5 * ratio) << w;
  }
  // Below 0.01, and a width that is not a number, the kernel of 0.01.
  double clamped[15];
  MakeDOGKernel(0.01f, clamped);
  for (float w : {kNaN, -1.0f, 0.0f, 1e-30f, 0.005f}) {
    MakeDOGKernel(w, k);
    EXPECT_EQ(std::memcmp(k, clamped, sizeof k), 0) << w;
  }
  // A width too large to double in single precision: a flat kernel.
  MakeDOGKernel(FLT_MAX, k);
  for (int i = 0; i < 15; i++) EXPECT_EQ(k[i], k[7]) << i;
  EXPECT_NEAR(15.0 * k[7], 1.0, 1e-5);

  const struct {
    float G, gain;
  } gains[] = {{0.0f, 0.0f}, {1.0f, 0x1.47ae14p-7f}, {33.3f, 0x1.54fdf4p-2f}, {100.0f, 1.0f}, {200.0f, 2.0f}};
  for (const auto& g : gains) EXPECT_EQ(MakeDOGGain(g.G), g.gain) << g.G;
  EXPECT_TRUE(std::isnan(MakeDOGGain(kNaN)));
}

// Images big enough for the default engine to spread over every thread it
// may use, with its default strips, against the scalar passes.
TEST(DOGFilter, DefaultEngineOnLargeImagesMatchesPlainPasses) {
  ThreadCap cap(8);
  for (const RefImage& image : {RandomImage(1000, 700, 3, 1, 51), RandomImage(777, 901, 3, 2, 52)}) {
    SCOPED_TRACE(Describe(image, 0.8f, 3.0f, 90.0f));
    RefImage fast, plain;
    ResetProbe();
    ASSERT_EQ(RunFilter(image, 0.8f, 3.0f, 90.0f, &fast), 0);
    {
      EngineInUse engine({"plain", 1, 0, 0, 0, false});
      ASSERT_EQ(RunFilter(image, 0.8f, 3.0f, 90.0f, &plain), 0);
    }
    EXPECT_EQ(FirstDifference(fast, plain), -1);
    EXPECT_FALSE(gProbe.offThread);
  }
}

// A file-held image read and written by rows from many threads' results.
TEST(DOGFilter, DiskImageMatchesReference) {
  EngineInUse engine({"disk", 0, 4, 3, 1, true});
  RefImage image = RandomImage(57, 31, 3, 2, 21), result, expected;
  ReferenceDOG(image, 1.0f, 4.0f, 100.0f, -1, -1, &expected);
  ResetProbe();
  EXPECT_EQ(RunFilter(image, 1.0f, 4.0f, 100.0f, &result, 1, true), 0);
  EXPECT_EQ(FirstDifference(result, expected), -1);
}

// Leaves through a failed assertion with every guard of the filter tests up.
void FailWhileGuarded(int64_t target) {
  ForcedTarget forced(target);
  ThreadCap cap(1);
  EngineInUse engine({"plain", 1, 0, 0, 0, false});
  FAIL() << "left early";
}

TEST(FilterTestGuards, PutBackWhatTheyChangedWhenAnAssertionFails) {
  const int64_t targets = hwy::SupportedTargets();
  const SInt32 threads = PlatformMaxWorkerThreads();
  const UInt8 plain = gDOGEngine.usePlain;
  ASSERT_NE(hwy::SupportedAndGeneratedTargets().back(), targets);
  EXPECT_FATAL_FAILURE(FailWhileGuarded(hwy::SupportedAndGeneratedTargets().back()), "left early");
  EXPECT_EQ(hwy::SupportedTargets(), targets);
  EXPECT_EQ(PlatformMaxWorkerThreads(), threads);
  EXPECT_EQ(gDOGEngine.usePlain, plain);
}

}  // namespace
