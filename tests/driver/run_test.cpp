// Whole runs through the test host: phases, every mode class at every depth,
// the filter rectangle, progress, cancels, the dialog request, refused modes.
#include <gtest/gtest.h>
#include <string.h>

#include "tests/driver/reference_run.h"
#include "interface/run_context.h"
#include "tests/driver/test_host.h"
#include "interface/plugin_globals.h"
#include "imagestore/named_image.h"
#include "platform/control.h"

using namespace testhost;

namespace {

const Rect kEmpty = {0, 0, 0, 0};

bool Same(const Rect& a, const Rect& b) { return memcmp(&a, &b, sizeof(Rect)) == 0; }

// The three floats reach the plug-in in this order, because GetKey walks items from the front.
// playInfo keeps its default, so the run takes its values from the descriptor without a dialog.
Options Playback(float w1, float w2, float gain, bool advance = true) {
  Options o;
  o.advanceState = advance;
  o.playback = true;
  o.items = {FloatItem("DOGa", w1), FloatItem("DOGb", w2), FloatItem("DOGc", gain)};
  return o;
}

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override { PlatformFaultReset(); }
  // GoogleTest builds a fresh fixture for each test, so no preferences file carries over from one
  // test to the next.
  PrefsFolder prefs;
};

TEST_F(RunTest, OneRowImageTakesThreeContinues) {
  Document doc = RandomDocument(plugInModeRGBColor, 8, 3, 20, 1, 5);
  // The mask holds one byte for each pixel, 20 x 1 here. Filling it is what makes Host set
  // haveMask and deliver maskRect.
  doc.mask.assign(20, 50);
  Options o = Playback(1, 4, 100, false);
  Host host(doc, o);
  ASSERT_EQ(host.Call(filterSelectorStart), noErr);

  host.Deliver();
  ASSERT_EQ(host.Call(filterSelectorContinue), noErr);
  // Globals gives a copy, so g must be fetched again after later calls to see the new phase and
  // pointers.
  PluginGlobals g = host.Globals();
  EXPECT_EQ(g.phase, kPhaseProcessing);
  EXPECT_NE(g.workingImage, nullptr);
  EXPECT_NE(g.selectionImage, nullptr);
  const Rect row0 = {0, 0, 1, 20};
  EXPECT_TRUE(Same(host.record.inRect, row0));
  EXPECT_TRUE(Same(host.record.maskRect, row0));
  host.StoreOut();

  host.Deliver();
  ASSERT_EQ(host.Call(filterSelectorContinue), noErr);
  EXPECT_EQ(host.Globals().phase, kPhaseExport);
  EXPECT_TRUE(Same(host.record.outRect, row0));
  host.StoreOut();

  host.Deliver();
  ASSERT_EQ(host.Call(filterSelectorContinue), noErr);
  // The third continue has already emptied outRect. The row still lands in the document because
  // StoreOut goes by the rectangle noted at delivery.
  host.StoreOut();
  g = host.Globals();
  EXPECT_EQ(g.phase, kPhaseFinished);
  EXPECT_EQ(g.workingImage, nullptr);
  EXPECT_EQ(g.selectionImage, nullptr);
  EXPECT_TRUE(Same(host.record.inRect, kEmpty));
  EXPECT_TRUE(Same(host.record.outRect, kEmpty));
  EXPECT_TRUE(Same(host.record.maskRect, kEmpty));
  EXPECT_EQ(host.Call(filterSelectorFinish), noErr);
  EXPECT_EQ(host.document.pixels, ExpectedRun(doc, row0, 1, 4, 100).pixels);
}

TEST_F(RunTest, ContinueBeforeStartEmptiesTheRectangles) {
  Host host(RandomDocument(plugInModeRGBColor, 8, 3, 20, 3, 5));
  // The rectangles are filled by hand so that finding them empty afterwards proves the call
  // cleared them. Neither prepare nor start has run at this point.
  host.record.inRect = Rect{0, 0, 1, 20};
  host.record.outRect = Rect{0, 0, 1, 20};
  EXPECT_EQ(host.Call(filterSelectorContinue), noErr);
  EXPECT_TRUE(host.RectsEmpty());
  EXPECT_EQ(host.Globals().phase, kPhaseNotStarted);
}

struct ModeCase {
  SInt16 mode;
  SInt32 depth;
  SInt16 planes;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of ModeCase. Without
// it a failing case would be shown as raw bytes.
void PrintTo(const ModeCase& c, std::ostream* out) {
  *out << "mode " << c.mode << " depth " << c.depth << " planes " << c.planes;
}

class ModeTest : public RunTest, public ::testing::WithParamInterface<ModeCase> {};

// Every mode class at 8 and 16 bits, with and without extra planes, with and
// without advanceState, on the whole document and on a rectangle inside it.
TEST_P(ModeTest, RunGivesTheFilteredDocument) {
  const ModeCase c = GetParam();
  // No two cases share a seed: planes stays below 7, so mode * 7 + planes differs for each pair.
  Document doc = RandomDocument(c.mode, c.depth, c.planes, 23, 11, 100 + c.mode * 7 + c.planes);
  MakeTransparentPixels(&doc, 5);
  // Rect order is top, left, bottom, right with the far edges exclusive: rows 2 to 8 and columns 3
  // to 20, so a margin is left on all four sides.
  const Rect inside = {2, 3, 9, 21};
  const Rect whole = {0, 0, 11, 23};
  for (bool advance : {true, false})
    for (const Rect* r : {&whole, &inside}) {
      Options o = Playback(1.5f, 3.0f, 80.0f, advance);
      o.filterRect = *r;
      // A run changes the host's document, so each combination gets its own Host; doc stays
      // untouched as the input for ExpectedRun.
      Host host(doc, o);
      ASSERT_EQ(host.Run(), noErr);
      Document expected = ExpectedRun(doc, *r, 1.5f, 3.0f, 80.0f);
      // The whole document is compared, which also catches writes outside the rectangle.
      EXPECT_EQ(host.document.pixels, expected.pixels) << "advance " << advance << " inside " << (r == &inside);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ModeTest,
    ::testing::Values(ModeCase{plugInModeGrayScale, 8, 1}, ModeCase{plugInModeGrayScale, 8, 2},
                      ModeCase{plugInModeRGBColor, 8, 3}, ModeCase{plugInModeRGBColor, 8, 5},
                      ModeCase{plugInModeCMYKColor, 8, 4}, ModeCase{plugInModeCMYKColor, 8, 5},
                      ModeCase{plugInModeLabColor, 8, 3}, ModeCase{plugInModeLabColor, 8, 4},
                      ModeCase{plugInModeMultichannel, 8, 5}, ModeCase{plugInModeGray16, 16, 1},
                      ModeCase{plugInModeGray16, 16, 2}, ModeCase{plugInModeRGB48, 16, 3},
                      ModeCase{plugInModeRGB48, 16, 4}, ModeCase{plugInModeCMYK64, 16, 4},
                      ModeCase{plugInModeCMYK64, 16, 6}, ModeCase{plugInModeLab48, 16, 3},
                      ModeCase{plugInModeLab48, 16, 4}, ModeCase{plugInModeDeepMultichannel, 16, 2},
                      ModeCase{plugInModeGray32, 32, 1}, ModeCase{plugInModeGray32, 32, 2},
                      ModeCase{plugInModeRGB96, 32, 3}, ModeCase{plugInModeRGB96, 32, 4}));

TEST_F(RunTest, WorkingCopyOfLabAndCMYKHoldsThreePlanes) {
  for (ModeCase c : {ModeCase{plugInModeLabColor, 8, 4}, ModeCase{plugInModeCMYK64, 16, 5}}) {
    Host host(RandomDocument(c.mode, c.depth, c.planes, 16, 2, 9), Playback(1, 2, 3, false));
    ASSERT_EQ(host.Call(filterSelectorStart), noErr);
    host.Deliver();
    // The images have to be looked at in mid-run, after the first continue, since a completed run
    // leaves these pointers null.
    ASSERT_EQ(host.Call(filterSelectorContinue), noErr);
    NamedImageInfo info;
    GetImageData(host.Globals().workingImage, &info);
    // Lab at 8 bits gives 3 * 8 / 8 = 3 bytes, CMYK at 16 bits gives 3 * 16 / 8 = 6.
    EXPECT_EQ(info.bytesPerPixel, 3 * c.depth / 8);
    GetImageData(host.Globals().alphaImage, &info);
    // Planes beyond the colour planes go to the alpha image: Lab has 4 - 3 = 1 plane of 1 byte,
    // CMYK has 5 - 4 = 1 plane of 2 bytes.
    EXPECT_EQ(info.bytesPerPixel, (c.planes - (c.mode == plugInModeLabColor ? 3 : 4)) * c.depth / 8);
    host.Call(filterSelectorFinish);
  }
}

// Float and multichannel documents have no processing hook: they pass
// through, and no dialog is asked for even when the host wants one.
TEST_F(RunTest, PassThroughModesNeverAskForTheDialog) {
  for (ModeCase c : {ModeCase{plugInModeRGB96, 32, 4}, ModeCase{plugInModeMultichannel, 8, 3}}) {
    Document doc = RandomDocument(c.mode, c.depth, c.planes, 16, 3, 11);
    Options o;
    o.playInfo = plugInDialogDisplay;
    Host host(doc, o);
    // For a filtered mode the same playInfo ends the run with userCanceledErr, so noErr here shows
    // that no dialog was asked for.
    ASSERT_EQ(host.Run(), noErr);
    EXPECT_EQ(host.document.pixels, ExpectedRun(doc, Rect{0, 0, 3, 16}, 0, 0, 0).pixels);
    // The filter passes ask abortProc as they go, so a count of zero shows that none of them ran.
    EXPECT_EQ(host.abortCalls, 0);
  }
}

TEST_F(RunTest, ModesWithoutColourPlanesAreRefused) {
  // The last three cases use modes that are accepted elsewhere: RGB fails for having 2 planes, Lab
  // and CMYK for being 32 bits deep.
  struct Case {
    SInt16 mode;
    SInt32 depth;
    SInt16 planes;
  } cases[] = {{plugInModeBitmap, 8, 1},      {plugInModeIndexedColor, 8, 1}, {plugInModeHSLColor, 8, 3},
               {plugInModeHSBColor, 8, 3},    {plugInModeDuotone, 8, 1},      {plugInModeDuotone16, 16, 1},
               {18, 8, 3},                    {-1, 8, 3},                     {plugInModeRGBColor, 8, 2},
               {plugInModeLabColor, 32, 3},   {plugInModeCMYKColor, 32, 4}};
  for (const Case& c : cases) {
    for (bool advance : {true, false}) {
      Document doc = RandomDocument(plugInModeGrayScale, c.depth, c.planes, 16, 3, 12);
      // The samples depend on depth and planes alone, so the mode under test can be put in
      // afterwards.
      doc.imageMode = c.mode;
      Options o = Playback(1, 2, 3, advance);
      Host host(doc, o);
      EXPECT_EQ(host.Run(), filterBadParameters) << c.mode << " planes " << c.planes;
      EXPECT_EQ(host.Globals().workingImage, nullptr);
      EXPECT_EQ(host.document.pixels, doc.pixels);
    }
  }
}

// Images keep their sizes in 16 bits: a rectangle across more than 32767
// pixels, or an empty one, is refused before any row is touched.
TEST_F(RunTest, RectanglesTooLargeOrEmptyAreRefused) {
  // The first is 1 - (-32768) = 32769 pixels wide, the second 40000 rows high. The third has no
  // rows, yet is not all zeros, so Host passes it on instead of choosing the whole document.
  for (Rect r : {Rect{0, -32768, 1, 1}, Rect{-20000, 0, 20000, 16}, Rect{3, 0, 3, 16}}) {
    Options o;
    o.advanceState = false;
    o.filterRect = r;
    Host host(RandomDocument(plugInModeGrayScale, 8, 1, 16, 3, 1), o);
    ASSERT_EQ(host.Call(filterSelectorStart), noErr);
    // Deliver is left out on purpose: these rectangles reach beyond the 16 x 3 document, and
    // copying their rows would read outside its pixels.
    EXPECT_EQ(host.Call(filterSelectorContinue), filterBadParameters);
    EXPECT_EQ(host.Globals().workingImage, nullptr);
    EXPECT_EQ(host.Call(filterSelectorFinish), noErr);
  }
}

TEST_F(RunTest, ProgressFillsTheBarInSixths) {
  const SInt32 h = 5;
  Host host(RandomDocument(plugInModeGrayScale, 8, 1, 16, h, 13), Playback(1, 2, 50));
  ASSERT_EQ(host.Run(), noErr);
  std::vector<std::pair<SInt32, SInt32>> expected;
  // With h = 5 the import rows report 0/30 to 4/30, the first sixth.
  for (SInt32 r = 0; r < h; r++) expected.push_back({r, 6 * h});
  // Two filter passes of h rows make ten steps, from 10/60 to 46/60. This is DoProgress with a
  // total of 2 * h.
  for (SInt32 d = 0; d < 2 * h; d++) expected.push_back({2 * h + 4 * d, 12 * h});
  // The export rows report 25/30 to 29/30, so the last call stays just short of a full bar.
  for (SInt32 r = 0; r < h; r++) expected.push_back({5 * h + r, 6 * h});
  EXPECT_EQ(host.progress, expected);
}

TEST(DoProgressTest, FilterProgressFillsTheMiddleFourSixths) {
  // Shown is total + 4 * done and whole is 6 * total: 100 of 200 gives 200 + 400 = 600 of 1200. A
  // total of zero is still reported, as 0 of 0.
  struct Case {
    SInt32 done, total, shown, whole;
  } cases[] = {{0, 200, 200, 1200}, {200, 200, 1000, 1200}, {100, 200, 600, 1200}, {0, 0, 0, 0}};
  testhost::Host host(RandomDocument(plugInModeGrayScale, 8, 1, 16, 1, 1));
  RunContext context;
  memset(&context, 0, sizeof(context));
  context.filterRecord = &host.record;
  for (const Case& c : cases) {
    host.progress.clear();
    DoProgress(&context, c.done, c.total);
    ASSERT_EQ(host.progress.size(), 1u);
    EXPECT_EQ(host.progress[0], std::make_pair(c.shown, c.whole));
  }
  // Abort calls count from 0, so with 1 the first question is answered no and the second yes.
  host.options.abortAtCall = 1;
  EXPECT_FALSE(CommandPeriod(&context));
  EXPECT_TRUE(CommandPeriod(&context));
}

// A cancel in either filter pass, or a dialog the module cannot show, ends
// the run as cancelled: no export, but the recording and the preferences
// are written.
TEST_F(RunTest, CancelsEndTheRunWithoutExport) {
  const SInt32 h = 6;
  // With h = 6, abort calls 0 to 5 belong to the first pass, so h + 2 = 8 cancels at the third row
  // of the second. A negative abortAt never cancels.
  struct Case {
    const char* what;
    SInt32 abortAt;
    SInt16 playInfo;
    bool suite;
  } cases[] = {{"first pass", 0, plugInDialogDontDisplay, true},
               {"second pass", h + 2, plugInDialogDontDisplay, true},
               {"dialog asked for", -1, plugInDialogDisplay, true},
               {"no descriptor suite", -1, plugInDialogDontDisplay, false}};
  for (const Case& c : cases) {
    for (bool advance : {true, false}) {
      // This points XDG_CONFIG_HOME at a new folder for each combination, so a file left by an
      // earlier run cannot satisfy the size check below.
      PrefsFolder fresh;
      Document doc = RandomDocument(plugInModeRGBColor, 8, 4, 18, h, 21);
      Options o = Playback(1, 2, 50, advance);
      o.abortAtCall = c.abortAt;
      o.playInfo = c.playInfo;
      o.descriptorSuite = c.suite;
      Host host(doc, o);
      EXPECT_EQ(host.Run(), userCanceledErr) << c.what;
      EXPECT_EQ(host.document.pixels, doc.pixels) << c.what;
      // The h import rows report first, then each filter row reports before it asks for a cancel.
      // That gives 6 + 1 = 7 calls for the first case, 6 + 9 = 15 for the second and 6 for the
      // others.
      EXPECT_EQ(host.progress.size(), (size_t)(h + (c.abortAt < 0 ? 0 : c.abortAt + 1))) << c.what;
      EXPECT_EQ(host.writeClosed, c.suite) << c.what;
      EXPECT_EQ(fresh.Read().size(), 53248u) << c.what;
      PluginGlobals g = host.Globals();
      EXPECT_EQ(g.workingImage, nullptr);
      EXPECT_EQ(g.alphaImage, nullptr);
      // phasesSeen is filled by the continue loop alone. With advanceState it stays empty, and
      // back() on an empty vector is undefined.
      if (!advance) {
        EXPECT_EQ(host.phasesSeen.back(), kPhaseFinished) << c.what;
      }
    }
  }
}

}  // namespace
