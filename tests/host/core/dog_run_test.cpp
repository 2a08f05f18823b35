// The real filter module through the host core: every mode class at 8 and 16
// bits with extra planes, a mask and a filter rectangle, with and without
// advanceState, compared with the plain reference of the filter; 32-bit and
// multichannel documents pass through; cancels at chosen rows of every phase.
#include "tests/host/dog_expectation.h"
#include "host/core/filter_run.h"
#include "tests/host/suite_folder.h"
#include "tests/random_images.h"

#include <gtest/gtest.h>

#include <cstring>

namespace hostcore {
namespace {

using imageio::Document;
using imageio::Mode;

constexpr float kW1 = 1.0f, kW2 = 4.0f, kGain = 100.0f;

// The module keeps its preferences and image files in the suite's folder.
class DogRun : public SuiteFolderTest {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(module.Load(DOG_MODULE_PATH, &error)) << error;
  }

  Module module;
};

Descriptor Values(float w1, float w2, float gain) {
  Descriptor d;
  d.values = {FloatValue(FOUR_CHAR_CODE("DOGa"), w1), FloatValue(FOUR_CHAR_CODE("DOGb"), w2),
              FloatValue(FOUR_CHAR_CODE("DOGc"), gain)};
  return d;
}

// Random samples, about one pixel in five fully transparent where there is an
// extra plane.
Document Random(Mode mode, int depth, int colour, int extra, int width, int height, unsigned seed) {
  return fixtures::RandomDocument(mode, depth, colour, extra, width, height, seed, {.transparentOneIn = 5});
}

struct ModeCase {
  Mode mode;
  int depth;
  int colour;
};
const ModeCase kFiltered[] = {{Mode::grey, 8, 1}, {Mode::grey, 16, 1}, {Mode::rgb, 8, 3}, {Mode::rgb, 16, 3},
                              {Mode::cmyk, 8, 4}, {Mode::cmyk, 16, 4}, {Mode::lab, 8, 3}, {Mode::lab, 16, 3}};

TEST_F(DogRun, EveryFilteredModeMatchesTheReferenceBitForBit) {
  unsigned seed = 100;
  for (const ModeCase& c : kFiltered)
    for (int extra : {0, 2})
      for (bool withMask : {false, true})
        for (bool advance : {true, false}) {
          SCOPED_TRACE(testing::Message() << imageio::ModeName(c.mode) << c.depth << " extra " << extra << " mask "
                                          << withMask << " advance " << advance);
          const Document original = Random(c.mode, c.depth, c.colour, extra, 40, 23, seed++);
          Document doc = original;
          const Rect rect{3, 5, 20, 37};
          std::vector<uint8_t> mask(40 * 23);
          for (size_t i = 0; i < mask.size(); ++i) mask[i] = uint8_t(i % 3 == 0 ? 40 : 255);
          RunOptions options;
          options.offerAdvanceState = advance;
          options.filterRect = rect;
          options.playback = Values(kW1, kW2, kGain);
          if (withMask) options.mask = &mask;
          RunReport report;
          ASSERT_EQ(RunFilter(&module, &doc, options, &report), 0);
          const Document expected = ExpectedDogResult(original, rect, kW1, kW2, kGain);
          EXPECT_TRUE(doc.samples8 == expected.samples8 && doc.samples16 == expected.samples16);
          // The run recorded the values it played.
          ASSERT_TRUE(report.recorded.has_value());
          const DescriptorValue* gain = FindValue(*report.recorded, FOUR_CHAR_CODE("DOGc"));
          ASSERT_NE(gain, nullptr);
          EXPECT_EQ(gain->real, 100.0);
          // The export reports (5 x height + row, 6 x height) after each row.
          EXPECT_EQ(report.lastProgressDone, 6 * 17 - 1);
          EXPECT_EQ(report.lastProgressTotal, 6 * 17);
        }
}

// 32-bit documents go through the import's multiply by 255 and the export's
// divide; multichannel documents come back as they were.
TEST_F(DogRun, ThirtyTwoBitAndMultichannelDocumentsPassThrough) {
  const ModeCase cases[] = {{Mode::grey, 32, 1}, {Mode::rgb, 32, 3}, {Mode::multichannel, 8, 5},
                            {Mode::multichannel, 16, 2}};
  for (const ModeCase& c : cases) {
    const int extra = c.mode == Mode::multichannel ? 0 : 1;
    const Document original = Random(c.mode, c.depth, c.colour, extra, 20, 6, 7);
    Document doc = original;
    RunOptions options;
    options.playback = Values(kW1, kW2, kGain);
    RunReport report;
    ASSERT_EQ(RunFilter(&module, &doc, options, &report), 0) << imageio::ModeName(c.mode) << c.depth;
    if (c.depth != 32) {
      EXPECT_EQ(doc.samples8, original.samples8);
      EXPECT_EQ(doc.samples16, original.samples16);
      continue;
    }
    const int planes = c.colour + extra;
    for (size_t i = 0; i < doc.samples32.size(); ++i) {
      const size_t pixel = i / size_t(planes) * size_t(planes);
      const bool transparent = int(i % size_t(planes)) < c.colour && original.samples32[pixel + size_t(c.colour)] == 0;
      const float in = transparent ? 1.0f : original.samples32[i];
      const float expected = float(double(in * 255.0f) * (1.0 / 255.0));
      ASSERT_EQ(doc.samples32[i], expected) << i;
    }
  }
}

// A cancel answered by abortProc before a chosen row of either pass: the run
// ends with -128 without exporting, so the document is as it was.
TEST_F(DogRun, CancelByAbortProcAtAChosenRowOfEachPass) {
  const int height = 12;
  for (int pass : {0, 1})
    for (int row : {0, 5, height - 1})
      for (bool advance : {true, false}) {
        SCOPED_TRACE(testing::Message() << "pass " << pass << " row " << row << " advance " << advance);
        const Document original = Random(Mode::rgb, 8, 3, 1, 30, height, 3);
        Document doc = original;
        RunOptions options;
        options.offerAdvanceState = advance;
        options.playback = Values(kW1, kW2, kGain);
        const int at = pass * height + row + 1;  // the filter asks before every row of both passes
        options.cancel = [&, asked = 0](CancelQuery q) mutable { return q == CancelQuery::AbortProc && ++asked == at; };
        RunReport report;
        EXPECT_EQ(RunFilter(&module, &doc, options, &report), userCanceledErr);
        EXPECT_TRUE(report.cancelledByHost);
        EXPECT_EQ(report.abortQueries, at);
        // The filter's progress, in the middle four sixths, up to that row.
        const SInt32 total = 2 * height, done = row + pass * height;
        EXPECT_EQ(report.lastProgressDone, total + 4 * done);
        EXPECT_EQ(report.lastProgressTotal, 6 * total);
        EXPECT_EQ(doc.samples8, original.samples8);
      }
}

// The host's own cancel (advanceState's answer, or no further continue):
// during the import nothing changes; during the export the rows handed back
// before it are stored and the rest stay as they were.
TEST_F(DogRun, CancelByTheHostDuringImportAndExport) {
  const int height = 10;
  const Document original = Random(Mode::grey, 16, 1, 0, 24, height, 9);
  const Document filtered = ExpectedDogResult(original, Rect{0, 0, SInt16(height), 24}, kW1, kW2, kGain);
  for (bool advance : {true, false})
    for (int exportRow : {-1, 0, 4, height - 1}) {  // -1: cancel during the import, at row 3
      SCOPED_TRACE(testing::Message() << "advance " << advance << " export row " << exportRow);
      Document doc = original;
      RunOptions options;
      options.offerAdvanceState = advance;
      options.playback = Values(kW1, kW2, kGain);
      // Calls: rows 0..h-1 imported, one processing call, then the export rows.
      const int at = exportRow < 0 ? 4 : height + 2 + exportRow;
      const CancelQuery where = advance ? CancelQuery::AdvanceState : CancelQuery::BeforeContinue;
      options.cancel = [&, asked = 0](CancelQuery q) mutable { return q == where && ++asked == at; };
      RunReport report;
      EXPECT_EQ(RunFilter(&module, &doc, options, &report), userCanceledErr);
      const int stored = exportRow < 0 ? 0 : exportRow;
      const size_t split = size_t(stored) * 24;
      EXPECT_TRUE(std::equal(doc.samples16.begin(), doc.samples16.begin() + long(split), filtered.samples16.begin()));
      EXPECT_TRUE(std::equal(doc.samples16.begin() + long(split), doc.samples16.end(),
                             original.samples16.begin() + long(split)));
    }
}

TEST_F(DogRun, AnImageNarrowerThanFifteenPixelsIsTheFiltersOwnCancel) {
  const Document original = Random(Mode::grey, 8, 1, 0, 14, 20, 1);
  Document doc = original;
  RunOptions options;
  options.playback = Values(kW1, kW2, kGain);
  RunReport report;
  EXPECT_EQ(RunFilter(&module, &doc, options, &report), userCanceledErr);
  EXPECT_FALSE(report.cancelledByHost);
  EXPECT_EQ(doc.samples8, original.samples8);
}

}  // namespace
}  // namespace hostcore

namespace hostcore {
namespace {

// A streamed run's rows over a page in memory: the rows read come from it,
// the rows the import let go read as zeros afterwards (as the host's do),
// the rows the export finishes are collected in order, and reading or
// writing fails from a chosen row on.
class MemoryRows : public RowStream {
 public:
  explicit MemoryRows(const Document& page) : page_(page), rows_(page) {}

  bool AwaitRead(int rows) override { return rows <= failReadFrom; }
  uint8_t* Row(int y) override { return rows_.rowData(y); }
  void Imported(int rows) override {
    for (; letGo_ < rows; ++letGo_) std::memset(rows_.rowData(letGo_), 0, rows_.rowBytes());
  }
  bool StartExport() override {
    exporting = true;
    return true;
  }
  bool Exported(int rows) override {
    for (; written < rows && written < failWriteFrom; ++written)
      finished.insert(finished.end(), rows_.rowData(written), rows_.rowData(written) + rows_.rowBytes());
    return rows <= failWriteFrom;
  }
  Document* Whole() override {
    whole = page_;
    return &whole;
  }

  int failReadFrom = 1 << 30;
  int failWriteFrom = 1 << 30;
  bool exporting = false;
  int written = 0;
  std::vector<uint8_t> finished;
  Document whole;

 private:
  Document page_;
  Document rows_;
  int letGo_ = 0;
};

// Streamed and over the whole page: the same rows, in every 8-bit mode
// class, with and without advanceState; the plug-in makes the two passes a
// streamed run needs, so it never goes on over the whole page.
TEST_F(DogRun, AStreamedRunWritesTheRowsOfARunOverTheWholePage) {
  for (const ModeCase& c : kFiltered)
    for (bool advance : {true, false}) {
      if (c.depth != 8) continue;
      SCOPED_TRACE(testing::Message() << imageio::ModeName(c.mode) << " advance " << advance);
      const Document original = Random(c.mode, 8, c.colour, c.mode == Mode::rgb ? 1 : 0, 33, 17, 7);
      RunOptions options;
      options.offerAdvanceState = advance;
      options.playback = Values(kW1, kW2, kGain);
      Document whole = original;
      RunReport report;
      ASSERT_EQ(RunFilter(&module, &whole, options, &report), 0);
      MemoryRows rows(original);
      options.rows = &rows;
      Document shape = imageio::ShapeOf(original);
      ASSERT_EQ(RunFilter(&module, &shape, options, &report), 0);
      EXPECT_FALSE(report.streamLeft);
      EXPECT_EQ(rows.written, original.height);
      EXPECT_TRUE(rows.finished == whole.samples8);
    }
}

// A cancel at a chosen row of the import, the filter or the export ends the
// streamed run as it ends the other, before the writer has every row; a
// read or a write that fails at a chosen row ends it with ioErr.
TEST_F(DogRun, AStreamedRunStopsWhereItIsCancelledOrItsRowsFail) {
  const int height = 12;
  const Document original = Random(Mode::rgb, 8, 3, 0, 30, height, 5);
  struct Case {
    CancelQuery where;
    int at;  // the cancel's query, counted from 1; 0: none
    int failRead, failWrite;
    SInt16 result;
  };
  const int never = 1 << 30;
  const Case cases[] = {
      {CancelQuery::AdvanceState, 1, never, never, userCanceledErr},            // the first row
      {CancelQuery::AdvanceState, 6, never, never, userCanceledErr},            // import, row 5
      {CancelQuery::AbortProc, height + 3, never, never, userCanceledErr},      // the filter's second pass
      {CancelQuery::AdvanceState, height + 2, never, never, userCanceledErr},   // export, row 0
      {CancelQuery::AdvanceState, 2 * height + 1, never, never, userCanceledErr},  // export, the last row
      {CancelQuery::AdvanceState, 0, 7, never, ioErr},                          // reading fails at row 6
      {CancelQuery::AdvanceState, 0, never, 4, ioErr},                          // writing fails at row 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "query " << c.at << " read " << c.failRead << " write " << c.failWrite);
    RunOptions options;
    options.playback = Values(kW1, kW2, kGain);
    options.cancel = [&, asked = 0](CancelQuery q) mutable { return c.at > 0 && q == c.where && ++asked == c.at; };
    Document whole = original;
    RunReport report;
    if (c.result == userCanceledErr) {
      EXPECT_EQ(RunFilter(&module, &whole, options, &report), userCanceledErr);
    }
    MemoryRows rows(original);
    rows.failReadFrom = c.failRead;
    rows.failWriteFrom = c.failWrite;
    options.rows = &rows;
    options.cancel = [&, asked = 0](CancelQuery q) mutable { return c.at > 0 && q == c.where && ++asked == c.at; };
    Document shape = imageio::ShapeOf(original);
    EXPECT_EQ(RunFilter(&module, &shape, options, &report), c.result);
    EXPECT_LT(rows.written, height);
  }
}

}  // namespace
}  // namespace hostcore
