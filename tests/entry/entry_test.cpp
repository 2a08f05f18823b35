// The entry point: the record kept across calls, the selector table, start's
// first request and run loop, finish, and the boundary that turns anything
// thrown into a status.
#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

#include <new>
#include <stdexcept>

#include "tests/driver/test_host.h"
#include "interface/plugin_globals.h"
#include "platform/control.h"
#include "platform/memory.h"

using testhost::Document;
using testhost::Host;
using testhost::Options;
using testhost::RandomDocument;

namespace {

// Fault arming is state of the whole process, so it is cleared on both sides of each test: a fault
// that was armed but never reached would otherwise hit the next test's allocations.
class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override { PlatformFaultReset(); }
  void TearDown() override { PlatformFaultReset(); }
  testhost::PrefsFolder prefs;
};

// With no advanceState callback, start returns after its first request, which lets a test look at
// the record and the requested rectangles in the middle of a run.
Options NoAdvance() {
  Options o;
  o.advanceState = false;
  return o;
}

// The data word holds a Handle as an integer, so two dereferences lead to the record. The bytes
// are copied out, which keeps a snapshot valid while later calls change the record.
std::vector<UInt8> RecordBytes(const Host& host) {
  const UInt8* p = (const UInt8*)*(Handle)host.data;
  return std::vector<UInt8>(p, p + sizeof(PluginGlobals));
}

TEST_F(EntryTest, SelectorsOutsideTheTableLeaveTheRecordAsItWas) {
  Host host(RandomDocument(plugInModeRGBColor, 8, 3, 16, 4, 1), NoAdvance());
  ASSERT_EQ(host.Call(filterSelectorStart), noErr);
  // 6 and -1 lie just past the two ends of the table, and -32768 is the lowest SInt16. The
  // snapshot is taken anew on each pass, so every selector is judged against the state right
  // before it.
  for (SInt16 selector : {(SInt16)6, (SInt16)-1, (SInt16)100, (SInt16)-32768}) {
    std::vector<UInt8> expected = RecordBytes(host);
    const SInt16 stored = filterBadParameters;  // the one field that changes
    memcpy(expected.data() + offsetof(PluginGlobals, result), &stored, sizeof stored);
    EXPECT_EQ(host.Call(selector), filterBadParameters) << selector;
    EXPECT_EQ(RecordBytes(host), expected) << selector;
  }
  host.Call(filterSelectorFinish);
}

TEST_F(EntryTest, AboutDoesNothingAndTheFirstCallMakesAZeroRecord) {
  Host host(RandomDocument(plugInModeRGBColor, 8, 3, 16, 4, 1));
  // Copied before the call so that the closing memcmp can show that about wrote nothing into the
  // host's record, although it did allocate the plug-in's own.
  FilterRecord before = host.record;
  EXPECT_EQ(host.Call(filterSelectorAbout), noErr);
  ASSERT_NE(host.data, 0);
  EXPECT_EQ(GetHandleSize((Handle)host.data), (Size)sizeof(PluginGlobals));
  PluginGlobals g = host.Globals();
  EXPECT_EQ(g.phase, kPhaseNotStarted);
  EXPECT_EQ(g.workingImage, nullptr);
  EXPECT_EQ(g.rowBuffer, nullptr);
  EXPECT_EQ(g.parametersRequested, 0);
  EXPECT_EQ(memcmp(&before, &host.record, sizeof(FilterRecord)), 0);
}

TEST_F(EntryTest, ParametersMakeTheHandleOrKeepItsFirstWord) {
  struct Case {
    bool existing;
    SInt16 firstBefore;
    SInt16 firstAfter;
  } cases[] = {{false, 0, 50}, {true, 77, 77}};
  // With no handle, the call makes one of 4 bytes, two SInt16 words, and sets the first to 50.
  // With an existing handle the first word stays 77, while the second goes from 9 to 1, so only
  // the second is written in both cases.
  for (const Case& c : cases) {
    Host host(RandomDocument(plugInModeRGBColor, 8, 3, 16, 4, 1));
    if (c.existing) {
      host.record.parameters = NewHandle(4);
      ((SInt16*)*host.record.parameters)[0] = c.firstBefore;
      ((SInt16*)*host.record.parameters)[1] = 9;
    }
    EXPECT_EQ(host.Call(filterSelectorParameters), noErr);
    ASSERT_NE(host.record.parameters, nullptr);
    EXPECT_EQ(GetHandleSize(host.record.parameters), 4);
    EXPECT_EQ(((SInt16*)*host.record.parameters)[0], c.firstAfter);
    EXPECT_EQ(((SInt16*)*host.record.parameters)[1], 1);
    EXPECT_EQ(host.Globals().parametersRequested, 1);
  }
}

TEST_F(EntryTest, MemoryFullForTheRecordOrTheParametersHandle) {
  {
    Host host(RandomDocument(plugInModeRGBColor, 8, 3, 16, 4, 1));
    // Armed after the host is built, so the allocation that fails is the first one of the call
    // itself, the record. The data word then stays 0.
    PlatformFaultArm(kPlatformFaultAllocation, 1, false);
    EXPECT_EQ(host.Call(filterSelectorAbout), memFullErr);
    EXPECT_EQ(host.data, 0);
  }
  {
    Host host(RandomDocument(plugInModeRGBColor, 8, 3, 16, 4, 1));
    ASSERT_EQ(host.Call(filterSelectorAbout), noErr);
    // The about call has already made the record, so the next allocation is the parameters handle.
    // The flag checked below stays 0 because the request did not succeed.
    PlatformFaultArm(kPlatformFaultAllocation, 1, false);
    EXPECT_EQ(host.Call(filterSelectorParameters), memFullErr);
    EXPECT_EQ(host.record.parameters, nullptr);
    EXPECT_EQ(host.Globals().parametersRequested, 0);
  }
}

TEST_F(EntryTest, PrepareSetsBufferSpaceAndNothingElse) {
  Host host(RandomDocument(plugInModeRGBColor, 8, 3, 16, 4, 1));
  // A nonzero start value makes the write of 0 visible. The expected record is copied after this
  // line, so bufferSpace is the one field allowed to differ.
  host.record.bufferSpace = 999;
  FilterRecord expected = host.record;
  expected.bufferSpace = 0;
  EXPECT_EQ(host.Call(filterSelectorPrepare), noErr);
  EXPECT_EQ(memcmp(&expected, &host.record, sizeof(FilterRecord)), 0);
}

TEST_F(EntryTest, StartWithoutAdvanceStateRequestsTheTopRowWithAllPlanes) {
  struct Case {
    bool mask;
    SInt16 planes;
  } cases[] = {{false, 3}, {true, 5}};
  for (const Case& c : cases) {
    Document doc = RandomDocument(plugInModeRGBColor, 8, c.planes, 40, 30, 2);
    if (c.mask) doc.mask.assign(40 * 30, 200);
    Options o = NoAdvance();
    // Rect order is top, left, bottom, right: rows 5 to 24 and columns 3 to 39, which is 37
    // columns. The first request is therefore the single row {5, 3, 6, 40}.
    o.filterRect = Rect{5, 3, 25, 40};
    Host host(doc, o);
    // An improbable rectangle shows whether maskRect was written: without a mask it must come back
    // untouched, with one it must equal the requested row.
    const Rect sentinel = {1, 2, 3, 4};
    host.record.maskRect = sentinel;
    EXPECT_EQ(host.Call(filterSelectorStart), noErr);
    const Rect row = {5, 3, 6, 40};
    EXPECT_EQ(memcmp(&host.record.inRect, &row, sizeof(Rect)), 0);
    EXPECT_EQ(memcmp(&host.record.outRect, &row, sizeof(Rect)), 0);
    EXPECT_EQ(memcmp(&host.record.maskRect, c.mask ? &row : &sentinel, sizeof(Rect)), 0);
    EXPECT_EQ(host.record.inLoPlane, 0);
    EXPECT_EQ(host.record.outLoPlane, 0);
    EXPECT_EQ(host.record.inHiPlane, c.planes - 1);
    EXPECT_EQ(host.record.outHiPlane, c.planes - 1);
    PluginGlobals g = host.Globals();
    EXPECT_EQ(g.phase, kPhaseImport);
    EXPECT_EQ(g.filterLeft, 3);
    EXPECT_EQ(g.filterTop, 5);
    EXPECT_EQ(g.haveMask, c.mask ? 1 : 0);
    EXPECT_EQ(g.maskAnd, 255);
    ASSERT_NE(g.rowBuffer, nullptr);
    // One byte per column, present even without a mask, plus one 8-bit sample per column and
    // plane: 37 + 111 = 148 for 3 planes, 37 + 185 = 222 for 5.
    EXPECT_EQ(GetPtrSize(g.rowBuffer), 37 + 37 * c.planes);
    host.Call(filterSelectorFinish);
  }
}

TEST_F(EntryTest, DepthGivesBitsPerSample) {
  struct Case {
    SInt32 depth;
    SInt16 bits;
  } cases[] = {{8, 8}, {0, 8}, {24, 8}, {1, 8}, {16, 16}, {32, 32}};
  // Only 16 and 32 are taken as they are; 0, 1 and 24 fall back to 8 bits. For 16 columns of one
  // plane the row buffer is then 32, 48 or 80 bytes at 8, 16 or 32 bits.
  for (const Case& c : cases) {
    Host host(RandomDocument(plugInModeGrayScale, 8, 1, 16, 2, 3), NoAdvance());
    host.record.depth = c.depth;
    EXPECT_EQ(host.Call(filterSelectorStart), noErr);
    PluginGlobals g = host.Globals();
    EXPECT_EQ(g.bitsPerSample, c.bits) << c.depth;
    EXPECT_EQ(GetPtrSize(g.rowBuffer), 16 + 16 * (c.bits / 8)) << c.depth;
    host.Call(filterSelectorFinish);
  }
}

TEST_F(EntryTest, AdvanceStateErrorEndsStartBeforeAnyContinue) {
  Options o;
  // The index counts from zero, so the very first advanceState call fails and advanceCalls ends at
  // 1. By then the phase is already import, but no image exists yet.
  o.advanceErrorAtCall = 0;
  Host host(RandomDocument(plugInModeRGBColor, 8, 3, 16, 4, 1), o);
  EXPECT_EQ(host.Call(filterSelectorStart), userCanceledErr);
  PluginGlobals g = host.Globals();
  EXPECT_EQ(g.phase, kPhaseImport);
  EXPECT_EQ(g.workingImage, nullptr);
  EXPECT_TRUE(host.progress.empty());
  EXPECT_EQ(host.advanceCalls, 1);
  EXPECT_EQ(host.Call(filterSelectorFinish), noErr);
}

TEST_F(EntryTest, RowBufferThatCannotBeHadEndsStartWithMemoryFull) {
  Host host(RandomDocument(plugInModeRGBColor, 8, 3, 16, 4, 1));
  // Prepare makes the record first, which leaves the row buffer as the next allocation, the one
  // that the armed fault hits.
  ASSERT_EQ(host.Call(filterSelectorPrepare), noErr);
  PlatformFaultArm(kPlatformFaultAllocation, 1, false);
  EXPECT_EQ(host.Call(filterSelectorStart), memFullErr);
  EXPECT_EQ(host.advanceCalls, 0);
  EXPECT_EQ(host.Globals().rowBuffer, nullptr);
  // A host that goes on calling finds the run over.
  EXPECT_EQ(host.Call(filterSelectorContinue), noErr);
  EXPECT_TRUE(host.RectsEmpty());
  EXPECT_EQ(host.Call(filterSelectorFinish), noErr);
}

TEST_F(EntryTest, FinishReleasesWhatIsHeldOnceAndIsSafeTwice) {
  Host idle(RandomDocument(plugInModeRGBColor, 8, 3, 16, 4, 1));
  EXPECT_EQ(idle.Call(filterSelectorFinish), noErr);
  EXPECT_EQ(idle.Call(filterSelectorFinish), noErr);

  // Stopped by the host in the middle of the import, with a mask and an
  // extra plane: every image and buffer goes.
  Document doc = RandomDocument(plugInModeRGBColor, 8, 4, 16, 4, 1);
  doc.mask.assign(16 * 4, 100);
  Host host(doc, NoAdvance());
  ASSERT_EQ(host.Call(filterSelectorStart), noErr);
  host.Deliver();
  ASSERT_EQ(host.Call(filterSelectorContinue), noErr);
  PluginGlobals g = host.Globals();
  // One delivered row and one continue are enough for all three images to exist: the fourth plane
  // gives the alpha image and the mask the selection image. Without these checks the null checks
  // after finish would prove nothing.
  ASSERT_NE(g.workingImage, nullptr);
  ASSERT_NE(g.alphaImage, nullptr);
  ASSERT_NE(g.selectionImage, nullptr);
  EXPECT_EQ(host.Call(filterSelectorFinish), noErr);
  // The earlier copy still holds the old pointers, so the record has to be read again after
  // finish.
  g = host.Globals();
  EXPECT_EQ(g.workingImage, nullptr);
  EXPECT_EQ(g.alphaImage, nullptr);
  EXPECT_EQ(g.selectionImage, nullptr);
  EXPECT_EQ(g.rowBuffer, nullptr);
  EXPECT_EQ(g.parameterHandle, nullptr);
  EXPECT_EQ(host.Call(filterSelectorFinish), noErr);
}

SInt16 ThrowBadAlloc() { throw std::bad_alloc(); }
SInt16 ThrowOther() { throw std::runtime_error("host failure"); }

// The callback throws from inside start, after the row buffer was allocated. A failed allocation
// maps to memFullErr and another exception to paramErr.
TEST_F(EntryTest, NothingThrownCrossesTheEntryPoint) {
  struct Case {
    AdvanceStateProc advance;
    SInt16 result;
  } cases[] = {{ThrowBadAlloc, memFullErr}, {ThrowOther, paramErr}};
  for (const Case& c : cases) {
    Host host(RandomDocument(plugInModeRGBColor, 8, 4, 16, 4, 1));
    host.record.advanceState = c.advance;
    EXPECT_EQ(host.Call(filterSelectorStart), c.result);
    // The record went back to its handle, so finish can release the buffer.
    EXPECT_NE(host.Globals().rowBuffer, nullptr);
    EXPECT_EQ(host.Call(filterSelectorFinish), noErr);
    EXPECT_EQ(host.Globals().rowBuffer, nullptr);
  }
}

TEST_F(EntryTest, ARecordSurvivesFromRunToRun) {
  Options o;
  o.playback = true;
  o.items = {testhost::FloatItem("DOGa", 1.0), testhost::FloatItem("DOGb", 4.0), testhost::FloatItem("DOGc", 100.0)};
  Document doc = RandomDocument(plugInModeRGBColor, 8, 3, 20, 6, 4);
  Host host(doc, o);
  ASSERT_EQ(host.Run(), noErr);
  Document first = host.document;
  intptr_t word = host.data;
  // The first run replaced the document's pixels, so the source is put back; otherwise the second
  // run would filter an already filtered image and the results could not be compared.
  host.document = host.source;
  ASSERT_EQ(host.Run(), noErr);
  EXPECT_EQ(host.data, word);
  EXPECT_EQ(host.document.pixels, first.pixels);
  // Guards the comparison above: a filter that changed nothing would also give two equal results.
  EXPECT_NE(first.pixels, doc.pixels);
}

}  // namespace
