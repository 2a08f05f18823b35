// Runs of the host core with the probe module: every mode and depth, extra
// planes, masks, filter rectangles, plane ranges and tile sizes, with and
// without advanceState; errors, cancels and the state kept across calls.
#include "host/core/filter_run.h"
#include "host/core/image_mode.h"
#include "platform/control.h"
#include "tests/host/probe_stats.h"
#include "tests/random_images.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

namespace hostcore {
namespace {

using imageio::Document;
using imageio::Mode;
using fixtures::RandomDocument;

constexpr DescriptorKeyID K(const char* s) { return FOUR_CHAR_CODE(s); }

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(module.Load(PROBE_MODULE_PATH, &error)) << error;
  }

  ProbeRunStats Stats() {
    void* lib = dlopen(PROBE_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(lib, nullptr);
    auto stats = reinterpret_cast<ProbeRunStats (*)()>(dlsym(lib, "ProbeLastRun"));
    EXPECT_NE(stats, nullptr);
    ProbeRunStats s = stats();
    dlclose(lib);
    return s;
  }

  Module module;
};

// The document as the probe leaves it: planes lo..hi inverted in the rectangle.
Document Inverted(const Document& original, const Rect& r, int lo, int hi) {
  Document d = original;
  const int planes = d.planes();
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      for (int p = lo; p <= hi; ++p) {
        const size_t i = (size_t(y) * size_t(d.width) + size_t(x)) * size_t(planes) + size_t(p);
        if (d.depth == 8) d.samples8[i] = uint8_t(255 - d.samples8[i]);
        if (d.depth == 16) d.samples16[i] = uint16_t(32768 - d.samples16[i]);
        if (d.depth == 32) d.samples32[i] = 1.0f - d.samples32[i];
      }
  return d;
}

bool SameSamples(const Document& a, const Document& b) {
  return a.samples8 == b.samples8 && a.samples16 == b.samples16 && a.samples32.size() == b.samples32.size() &&
         (a.samples32.empty() ||
          std::memcmp(a.samples32.data(), b.samples32.data(), a.samples32.size() * sizeof(float)) == 0);
}

SInt32 RecordedInteger(const RunReport& report, const char* key) {
  if (!report.recorded) return -1;
  const DescriptorValue* v = FindValue(*report.recorded, K(key));
  return v && v->kind == ValueKind::Integer ? v->integer : -1;
}

struct ModeCase {
  Mode mode;
  int depth;
  int colourPlanes;
  SInt16 imageMode;
};

const ModeCase kModes[] = {
    {Mode::grey, 8, 1, 1},  {Mode::grey, 16, 1, 10},        {Mode::grey, 32, 1, 17},
    {Mode::rgb, 8, 3, 3},   {Mode::rgb, 16, 3, 11},         {Mode::rgb, 32, 3, 16},
    {Mode::cmyk, 8, 4, 4},  {Mode::cmyk, 16, 4, 13},        {Mode::lab, 8, 3, 9},
    {Mode::lab, 16, 3, 12}, {Mode::multichannel, 8, 5, 7}, {Mode::multichannel, 16, 2, 14},
};

TEST(ImageModes, EveryModeOfTheInterfaceAndNoOther) {
  for (const ModeCase& c : kModes) EXPECT_EQ(ImageModeOf(c.mode, c.depth), c.imageMode);
  EXPECT_EQ(ImageModeOf(Mode::cmyk, 32), -1);
  EXPECT_EQ(ImageModeOf(Mode::lab, 32), -1);
  EXPECT_EQ(ImageModeOf(Mode::multichannel, 32), -1);
  EXPECT_EQ(ImageModeOf(Mode::grey, 24), -1);
}

// A document's shape without its samples, as a reader asks about it.
Document Shape(Mode mode, int depth, int colourPlanes, int extraPlanes, int width, int height) {
  Document d;
  d.mode = mode;
  d.depth = depth;
  d.colourPlanes = colourPlanes;
  d.extraPlanes = extraPlanes;
  d.width = width;
  d.height = height;
  return d;
}

// The plug-in's image store holds each working image below 2^31 bytes: the
// colour planes (three for Lab and CMYK, held as RGB) and the extra planes.
// The largest square that fits, and one pixel more on a side, per mode.
TEST(ImageModes, WorkingCopyLimitInPixelsForEachMode) {
  struct Case {
    Mode mode;
    int depth, colourPlanes, extraPlanes, side;
  } cases[] = {
      {Mode::rgb, 8, 3, 0, 26754},  {Mode::rgb, 16, 3, 0, 18918},  {Mode::lab, 8, 3, 0, 26754},
      {Mode::cmyk, 16, 4, 0, 18918}, {Mode::rgb, 32, 3, 0, 13377}, {Mode::grey, 32, 1, 0, 23170},
      {Mode::grey, 8, 1, 4, 23170},  {Mode::multichannel, 8, 6, 0, 18918},
  };
  for (const Case& c : cases) {
    Document d = Shape(c.mode, c.depth, c.colourPlanes, c.extraPlanes, c.side, c.side);
    std::string why;
    EXPECT_TRUE(WorkingCopyFits(d, &why)) << c.side << ": " << why;
    d.width = c.side + 1;
    d.height = c.side + 1;
    EXPECT_FALSE(WorkingCopyFits(d, &why)) << c.side + 1;
    const std::string square = std::to_string(c.side) + " x " + std::to_string(c.side) + ") of " +
                               std::to_string(c.depth) + "-bit " + imageio::ModeName(c.mode);
    EXPECT_NE(why.find(square), std::string::npos) << why;
  }
  Document grey;
  grey.width = grey.height = 32767;
  std::string why;
  EXPECT_TRUE(WorkingCopyFits(grey, &why)) << why;  // 8-bit grey fits at every size the interface carries
}

// The block prepared for a document's working copy is the image store's
// storage of it (colour planes, three for Lab and CMYK, and its 6-byte
// header); small copies and those the store keeps in a file get none, and a
// run gives back a block its plug-in did not take.
TEST(ImageModes, PreparesTheWorkingCopysBlock) {
  struct Case {
    Mode mode;
    int depth, colourPlanes, extraPlanes, width, height;
    Size bytes;
  } cases[] = {
      {Mode::rgb, 8, 3, 0, 2000, 1500, Size(2000) * 1500 * 3 + 6},
      {Mode::lab, 16, 3, 1, 1000, 1000, Size(1000) * 1000 * 6 + 6},
      {Mode::cmyk, 8, 4, 0, 1500, 1000, Size(1500) * 1000 * 3 + 6},
      {Mode::grey, 8, 1, 2, 3000, 2000, Size(3000) * 2000 + 6},
      {Mode::rgb, 8, 3, 0, 600, 400, 0},      // small
      {Mode::rgb, 16, 3, 0, 12000, 8000, 0},  // kept in a file
  };
  for (const Case& c : cases) {
    PrepareWorkingCopy(Shape(c.mode, c.depth, c.colourPlanes, c.extraPlanes, c.width, c.height));
    EXPECT_EQ(PlatformPreparedTempMemoryBytes(), c.bytes) << imageio::ModeName(c.mode) << c.depth;
  }
  PlatformPrepareTempMemory(Size(8) << 20);
  Module probe;
  std::string error;
  ASSERT_TRUE(probe.Load(PROBE_MODULE_PATH, &error)) << error;
  Document doc = RandomDocument(Mode::grey, 8, 1, 0, 8, 4, 1);
  RunReport report;
  ASSERT_EQ(RunFilter(&probe, &doc, RunOptions{}, &report), 0);
  EXPECT_EQ(PlatformPreparedTempMemoryBytes(), 0);
}

// Every mode x extra planes x mask x advanceState x tile size x plane range:
// exactly the requested planes of the filter rectangle come back inverted.
TEST_F(ProbeTest, StoresExactlyWhatWasRequestedInEveryModeAndLayout) {
  unsigned seed = 1;
  for (const ModeCase& c : kModes) {
    const bool multichannel = c.mode == Mode::multichannel;
    for (int extra : {0, 2}) {
      if (multichannel && extra) continue;
      const int planes = c.colourPlanes + extra;
      for (bool withMask : {false, true})
        for (bool advance : {true, false})
          for (int tile : {1, 4})
            for (bool subset : {false, true}) {
              SCOPED_TRACE(testing::Message() << imageio::ModeName(c.mode) << c.depth << " extra " << extra << " mask "
                                              << withMask << " advance " << advance << " tile " << tile << " subset "
                                              << subset);
              const Document original = RandomDocument(c.mode, c.depth, c.colourPlanes, extra, 19, 11, seed++);
              Document doc = original;
              const Rect rect{2, 3, 9, 17};  // top, left, bottom, right
              const int lo = subset ? 1 % planes : 0;
              const int hi = subset ? planes - 1 : planes - 1;
              std::vector<uint8_t> mask(size_t(19 * 11));
              for (size_t i = 0; i < mask.size(); ++i) mask[i] = uint8_t(i * 7);
              RunOptions options;
              options.offerAdvanceState = advance;
              options.filterRect = rect;
              if (withMask) options.mask = &mask;
              Descriptor play;
              play.values = {IntegerValue(K("tile"), tile), IntegerValue(K("plLo"), lo), IntegerValue(K("plHi"), hi)};
              options.playback = play;
              RunReport report;
              ASSERT_EQ(RunFilter(&module, &doc, options, &report), 0);
              EXPECT_TRUE(SameSamples(doc, Inverted(original, rect, lo, hi)));
              EXPECT_EQ(RecordedInteger(report, "rows"), 7);
              SInt32 maskSum = 0;
              for (int y = rect.top; y < rect.bottom; ++y)
                for (int x = rect.left; x < rect.right; ++x) maskSum += mask[size_t(y * 19 + x)];
              EXPECT_EQ(RecordedInteger(report, "mskS"), withMask ? maskSum : 0);
              const DescriptorValue* mode = FindValue(*report.recorded, K("mode"));
              ASSERT_NE(mode, nullptr);
              EXPECT_EQ(mode->enumValue, DescriptorEnumID(c.imageMode));
              EXPECT_EQ(report.continueCalls, advance ? 0 : (7 + tile - 1) / tile);
              EXPECT_EQ(report.advanceStateCalls, advance ? (7 + tile - 1) / tile : 0);
              EXPECT_EQ(Stats().finishes, 1);
            }
    }
  }
}

TEST_F(ProbeTest, KeepsTheDataWordAndParametersAcrossRunsOfOneLoad) {
  Document doc = RandomDocument(Mode::grey, 8, 1, 0, 4, 3, 7);
  RunOptions options;
  options.callParameters = true;
  RunReport report;
  for (int run = 1; run <= 3; ++run) {
    ASSERT_EQ(RunFilter(&module, &doc, options, &report), 0);
    EXPECT_EQ(RecordedInteger(report, "runs"), run);
  }
  EXPECT_NE(*module.parameters(), nullptr);
  EXPECT_NE(module.data(), 0);
  std::string error;
  ASSERT_TRUE(module.Load(PROBE_MODULE_PATH, &error));
  EXPECT_EQ(module.data(), 0);
  ASSERT_EQ(RunFilter(&module, &doc, options, &report), 0);
  EXPECT_EQ(RecordedInteger(report, "runs"), 1);
}

TEST_F(ProbeTest, AnswersProgressEventsAndEchoesEveryDescriptorKind) {
  Document doc = RandomDocument(Mode::rgb, 16, 3, 1, 5, 6, 3);
  RunOptions options;
  Descriptor play;
  play.values = {TextValue(K("name"), "Fdog probe"), FloatValue(K("scal"), 0.1),
                 EnumeratedValue(K("unit"), K("UniT"), 0xFFFFFFFFu), BooleanValue(K("flag"), true),
                 IntegerValue(K("tile"), 2), IntegerValue(K("zzzz"), 5)};
  options.playback = play;
  std::vector<std::pair<SInt32, SInt32>> progress;
  options.progress = [&](SInt32 done, SInt32 total) { progress.push_back({done, total}); };
  RunReport report;
  ASSERT_EQ(RunFilter(&module, &doc, options, &report), 0);
  EXPECT_EQ(progress, (std::vector<std::pair<SInt32, SInt32>>{{2, 6}, {4, 6}, {6, 6}}));
  EXPECT_EQ(report.eventCalls, 1);
  ASSERT_TRUE(report.recorded.has_value());
  const Descriptor& r = *report.recorded;
  ASSERT_NE(FindValue(r, K("name")), nullptr);
  EXPECT_EQ(FindValue(r, K("name"))->text, "Fdog probe");
  EXPECT_EQ(FindValue(r, K("scal"))->real, 0.1);
  EXPECT_EQ(FindValue(r, K("unit"))->enumType, K("UniT"));
  EXPECT_EQ(FindValue(r, K("unit"))->enumValue, 0xFFFFFFFFu);
  EXPECT_TRUE(FindValue(r, K("flag"))->boolean);
  EXPECT_EQ(report.descriptors.readersOpened, 1);
  EXPECT_EQ(report.descriptors.readersClosed, 1);
  EXPECT_EQ(report.descriptors.writersClosed, 1);
}

TEST_F(ProbeTest, WithoutTheSuiteThePlugInGetsNoDescriptorsAndRecordsNothing) {
  Document doc = RandomDocument(Mode::grey, 8, 1, 0, 4, 3, 9);
  RunOptions options;
  options.offerDescriptorSuite = false;
  RunReport report;
  ASSERT_EQ(RunFilter(&module, &doc, options, &report), 0);
  EXPECT_FALSE(report.recorded.has_value());
  EXPECT_FALSE(Stats().descriptorRead);
}

// A cancel at each point the host is asked, in both driving styles: the run
// ends with -128 from the selector that was running, rows before the cancel
// are stored, later ones are not, and finish is still called.
TEST_F(ProbeTest, CancelAtAChosenTileEndsTheRunAndStillFinishes) {
  struct CancelCase {
    CancelQuery where;
    bool advance;
    SInt16 selector;
  };
  const CancelCase cases[] = {
      {CancelQuery::AbortProc, true, filterSelectorStart},
      {CancelQuery::AbortProc, false, filterSelectorContinue},
      {CancelQuery::AdvanceState, true, filterSelectorStart},
      {CancelQuery::BeforeContinue, false, filterSelectorContinue},
  };
  for (const CancelCase& c : cases) {
    for (int at : {1, 3, 6}) {
      SCOPED_TRACE(testing::Message() << "query " << int(c.where) << " advance " << c.advance << " at " << at);
      const Document original = RandomDocument(Mode::rgb, 8, 3, 0, 6, 6, unsigned(at));
      Document doc = original;
      RunOptions options;
      options.offerAdvanceState = c.advance;
      int asked = 0;
      options.cancel = [&](CancelQuery q) { return q == c.where && ++asked == at; };
      RunReport report;
      EXPECT_EQ(RunFilter(&module, &doc, options, &report), userCanceledErr);
      EXPECT_EQ(report.failedSelector, c.selector);
      EXPECT_TRUE(report.cancelledByHost);
      EXPECT_EQ(Stats().finishes, 1);
      // Rows 0 .. at-2 were inverted and stored; the rest are as they were.
      const Document expected = Inverted(original, Rect{0, 0, SInt16(at - 1), 6}, 0, 2);
      if (at == 1) {
        EXPECT_TRUE(SameSamples(doc, original));
      } else {
        EXPECT_TRUE(SameSamples(doc, expected));
      }
      EXPECT_FALSE(report.recorded.has_value());
    }
  }
}

TEST_F(ProbeTest, PlugInErrorsAndUnservableRequestsEndTheRunAndStillFinish) {
  struct ErrorCase {
    Descriptor play;
    SInt16 result;
  };
  Descriptor fails, badPlanes;
  fails.values = {IntegerValue(K("errc"), memFullErr), IntegerValue(K("errt"), 2)};
  badPlanes.values = {IntegerValue(K("plHi"), 3)};  // an RGB document has planes 0..2
  const ErrorCase cases[] = {{fails, memFullErr}, {badPlanes, filterBadParameters}};
  for (const ErrorCase& c : cases) {
    for (bool advance : {true, false}) {
      Document doc = RandomDocument(Mode::rgb, 8, 3, 0, 6, 6, 5);
      RunOptions options;
      options.offerAdvanceState = advance;
      options.playback = c.play;
      RunReport report;
      EXPECT_EQ(RunFilter(&module, &doc, options, &report), c.result);
      EXPECT_EQ(Stats().finishes, 1);
    }
  }
}

TEST_F(ProbeTest, RefusesWhatTheInterfaceCannotCarryWithoutCallingThePlugIn) {
  Document doc = RandomDocument(Mode::grey, 8, 1, 0, 8, 8, 2);
  std::vector<uint8_t> shortMask(10, 255);
  RunOptions outside, badMask;
  outside.filterRect = Rect{0, 0, 9, 8};
  badMask.mask = &shortMask;
  Document cmyk32 = RandomDocument(Mode::grey, 32, 1, 0, 4, 4, 2);
  cmyk32.mode = Mode::cmyk;
  cmyk32.colourPlanes = 4;
  for (auto [document, options] : {std::pair{&doc, &outside}, {&doc, &badMask}, {&cmyk32, &badMask}}) {
    RunReport report;
    EXPECT_EQ(RunFilter(&module, document, *options, &report), paramErr);
    EXPECT_EQ(report.failedSelector, -1);
  }
  EXPECT_EQ(module.data(), 0);  // never called
}

}  // namespace
}  // namespace hostcore
