// Scripted sessions of the preview dialog through the host core and the real
// module: panning, documents smaller than the area, zoom, Preview off and on,
// typing, step buttons, OK and Cancel. Each session's snapshots of the window
// are compared pixel for pixel with the area built from the document (the
// proxy filtered with DOG8 at the values then shown, at the zoom then set).
#include "tests/dialog/expected_preview.h"
#include "host/core/filter_run.h"
#include "platform/control.h"
#include "platform/dialogs.h"
#include "tests/host/suite_folder.h"
#include "tests/platform/ui/dialog_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using hostcore::Descriptor;
using imageio::Document;
using imageio::Mode;
using previewtest::View;

const DescriptorKeyID kW1 = FOUR_CHAR_CODE("DOGa"), kW2 = FOUR_CHAR_CODE("DOGb"), kGain = FOUR_CHAR_CODE("DOGc");

struct Values {
  float w1, w2, G;
};

// A document with edges and texture, the same every run.
Document MakeDocument(Mode mode, int depth, int width, int height) {
  Document d;
  std::string why;
  const int planes = mode == Mode::grey ? 1 : 3;
  EXPECT_TRUE(imageio::AllocateDocument(d, width, height, depth, mode, planes, 0, why)) << why;
  uint32_t state = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < planes; ++c) {
        state = state * 1664525u + 1013904223u;
        const int edge = ((x / 37 + y / 23) % 2) * 120;
        const int v = (edge + x / 3 + c * 40 + int(state >> 27)) % 256;
        const size_t i = (size_t(y) * width + x) * planes + c;
        if (depth == 8) d.samples8[i] = uint8_t(v);
        else d.samples16[i] = uint16_t(v * 128 + int(state >> 25) % 128);
      }
  return d;
}

// What the dialog showed each time it waited for the user.
struct Wait {
  long allocations;       // allocations made so far: a refilter makes many
  std::string zoomText;   // item 8
  std::string w1Text;     // item 11
  std::string gainText;   // item 21
  bool panH, panV;        // scroll bars over items 4 and 5
  SInt16 previewBox;      // item 9's value
  Rect area;              // item 3
  DialogItemIndex focus;  // the edit text with the keyboard focus
};

struct Session {
  hostcore::RunReport report;
  std::vector<Wait> waits;
  std::string scriptError;
};

bool BarOver(DialogRef dialog, DialogItemIndex n) {
  DialogItemType kind;
  Handle h;
  Rect r;
  GetDialogItem(dialog, n, &kind, &h, &r);
  ControlRef found = nullptr;
  return FindControl(Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)},
                     GetDialogWindow(dialog), &found) != 0;
}

void Observe(DialogRef dialog, void* refCon) {
  if (CountDITL(dialog) < 24) return;  // an alert
  Wait w;
  w.allocations = PlatformFaultCount(kPlatformFaultAllocation);
  w.zoomText = ItemTextOf(dialog, 8);
  w.w1Text = ItemTextOf(dialog, 11);
  w.gainText = ItemTextOf(dialog, 21);
  w.panH = BarOver(dialog, 4);
  w.panV = BarOver(dialog, 5);
  DialogItemType kind;
  Handle h;
  GetDialogItem(dialog, 9, &kind, &h, &w.area);
  w.previewBox = GetControlValue(reinterpret_cast<ControlRef>(h));
  w.focus = GetDialogKeyboardFocusItem(dialog);
  GetDialogItem(dialog, 3, &kind, &h, &w.area);
  static_cast<std::vector<Wait>*>(refCon)->push_back(w);
}

class PreviewSession : public SuiteFolderTest {
 protected:
  void SetUp() override {
    std::remove((folder_ + "/NORVpref").c_str());  // last-used values start at 0
    std::string error;
    ASSERT_TRUE(module_.Load(DOG_MODULE_PATH, &error)) << error;
    PlatformSetDialogBackend(kPlatformDialogScripted);
    PlatformResetEventQueue();
  }
  void TearDown() override { PlatformSetModalObserver(nullptr, nullptr); }

  static std::string Shot(const std::string& name) { return folder_ + "/" + name + ".png"; }

  // Runs the filter with the dialog; {shot NAME} in the script becomes a
  // snapshot into the test's folder.
  Session Run(Document* doc, std::string script, std::optional<Values> played = std::nullopt) {
    for (size_t at; (at = script.find("{shot ")) != std::string::npos;) {
      const size_t end = script.find('}', at);
      script.replace(at, end - at + 1, "snapshot " + Shot(script.substr(at + 6, end - at - 6)));
    }
    Session s;
    PlatformSetDialogScriptText(script.c_str());
    PlatformSetModalObserver(Observe, &s.waits);
    hostcore::RunOptions options;
    options.playInfo = plugInDialogDisplay;
    if (played) {
      Descriptor d;
      d.values = {hostcore::FloatValue(kW1, played->w1), hostcore::FloatValue(kW2, played->w2),
                  hostcore::FloatValue(kGain, played->G)};
      options.playback = d;
    }
    hostcore::RunFilter(&module_, doc, options, &s.report);
    PlatformSetModalObserver(nullptr, nullptr);
    char error[256];
    PlatformGetDialogScriptError(error, sizeof error);
    s.scriptError = error;
    return s;
  }

  // The snapshot's area against the one built from the document.
  static void ExpectShows(const std::string& shot, const Document& doc, const View& view, const Rect& area) {
    SCOPED_TRACE(shot);
    const int width = area.right - area.left, height = area.bottom - area.top;
    previewtest::Area actual;
    std::string why;
    ASSERT_TRUE(previewtest::ReadSnapshotArea(Shot(shot), area.left, area.top, width, height, &actual, &why)) << why;
    EXPECT_EQ(previewtest::CompareAreas(previewtest::ExpectedArea(doc, view, width, height), actual, width), "");
  }

  // The preview area, learnt from a dialog cancelled as it opens (empty when
  // it did not open).
  Rect PreviewArea() {
    Document probe = MakeDocument(Mode::rgb, 8, 20, 20);
    Session first = Run(&probe, "click 2\n");
    return first.waits.empty() ? Rect{0, 0, 0, 0} : first.waits[0].area;
  }

  static Values Recorded(const Session& s) {
    Values v = {-1, -1, -1};
    if (!s.report.recorded) return v;
    if (const auto* a = hostcore::FindValue(*s.report.recorded, kW1)) v.w1 = float(a->real);
    if (const auto* b = hostcore::FindValue(*s.report.recorded, kW2)) v.w2 = float(b->real);
    if (const auto* c = hostcore::FindValue(*s.report.recorded, kGain)) v.G = float(c->real);
    return v;
  }

  static void ExpectValues(const Values& got, const Values& expected) {
    EXPECT_EQ(got.w1, expected.w1);
    EXPECT_EQ(got.w2, expected.w2);
    EXPECT_EQ(got.G, expected.G);
  }

  hostcore::Module module_;
};

const Values kStart = {1.0f, 4.0f, 100.0f};

struct DocumentKind {
  const char* name;
  Mode mode;
  int depth;
};

void PrintTo(const DocumentKind& kind, std::ostream* out) { *out << kind.name; }

class LargeDocument : public PreviewSession, public ::testing::WithParamInterface<DocumentKind> {};

// 600 x 500 against a 320 x 320 area: the proxy starts at the centre
// (140, 90); the thumbs dragged to the top and the left end show the top
// rows and the left columns.
TEST_P(LargeDocument, PansWithBothBarsFromTheCentre) {
  Document doc = MakeDocument(GetParam().mode, GetParam().depth, 600, 500);
  const Document original = doc;
  Session s = Run(&doc, "{shot centre}\nthumb 5 0\n{shot top}\nthumb 4 0\n{shot corner}\nclick 1\n", kStart);
  ASSERT_EQ(s.scriptError, "");
  ASSERT_EQ(s.report.result, 0);
  ASSERT_FALSE(s.waits.empty());
  const Rect area = s.waits[0].area;
  ASSERT_GE(area.right - area.left, 320);
  ASSERT_GE(area.bottom - area.top, 320);
  EXPECT_TRUE(s.waits[0].panH);
  EXPECT_TRUE(s.waits[0].panV);
  const int dx = 600 - (area.right - area.left), dy = 500 - (area.bottom - area.top);
  View v{dx / 2, dy / 2, kStart.w1, kStart.w2, kStart.G};
  ExpectShows("centre", original, v, area);
  v.py = 0;
  ExpectShows("top", original, v, area);
  v.px = 0;
  ExpectShows("corner", original, v, area);
  ExpectValues(Recorded(s), kStart);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LargeDocument,
                         ::testing::Values(DocumentKind{"rgb8", Mode::rgb, 8}, DocumentKind{"rgb16", Mode::rgb, 16},
                                           DocumentKind{"grey8", Mode::grey, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// From either end of a pan bar the first arrow click moves the view, and
// while the bar has a position per column every column is reached: one
// arrow click from the right end shows column dx - 1, from the bottom row
// dy - 1. Overhangs: shorter than the bars' usable length (264), equal to
// it, and longer (then the view still moves).
TEST_F(PreviewSession, FirstPanClickFromEitherEndMovesTheView) {
  const Rect area = PreviewArea();
  const int width = area.right - area.left, height = area.bottom - area.top;
  ASSERT_GT(width, 0);
  for (int overhang : {100, 264, 280}) {
    SCOPED_TRACE(overhang);
    Document doc = MakeDocument(Mode::rgb, 8, width + overhang, height + overhang);
    const Document original = doc;
    Session s = Run(&doc, "thumb 4 0\nthumb 5 0\nbar 4 inc\nbar 5 inc\n{shot near_start}\n"
                              "thumb 4 end\nthumb 5 end\n"
                              "{shot end}\nbar 4 dec\nbar 5 dec\n{shot near_end}\nclick 1\n",
                    kStart);
    ASSERT_EQ(s.scriptError, "");
    View v{0, 0, kStart.w1, kStart.w2, kStart.G};
    v.px = v.py = 1;
    ExpectShows("near_start", original, v, area);
    v.px = v.py = overhang;
    ExpectShows("end", original, v, area);
    previewtest::Area end, nearEnd;
    std::string why;
    ASSERT_TRUE(previewtest::ReadSnapshotArea(Shot("end"), area.left, area.top, width, height, &end, &why)) << why;
    ASSERT_TRUE(previewtest::ReadSnapshotArea(Shot("near_end"), area.left, area.top, width, height, &nearEnd, &why));
    EXPECT_NE(previewtest::CompareAreas(end, nearEnd, width), "") << "the first click from the end did not move";
    if (overhang <= 264) {
      v.px = v.py = overhang - 1;
      ExpectShows("near_end", original, v, area);
    }
  }
}

TEST_F(PreviewSession, SmallDocumentIsCentredWithBlackBordersAndNoBars) {
  Document doc = MakeDocument(Mode::grey, 16, 100, 80);
  const Document original = doc;
  Session s = Run(&doc, "{shot small}\nclick 1\n", kStart);
  ASSERT_EQ(s.scriptError, "");
  ASSERT_FALSE(s.waits.empty());
  EXPECT_FALSE(s.waits[0].panH);
  EXPECT_FALSE(s.waits[0].panV);
  ExpectShows("small", original, View{0, 0, kStart.w1, kStart.w2, kStart.G}, s.waits[0].area);
}

TEST_F(PreviewSession, DocumentAsWideAsTheAreaPansOnlyUpAndDown) {
  const Rect area = PreviewArea();
  const int width = area.right - area.left, height = area.bottom - area.top;
  ASSERT_GT(width, 0);

  Document doc = MakeDocument(Mode::rgb, 8, width, height + 80);
  const Document original = doc;
  Session s = Run(&doc, "{shot wide}\nthumb 5 0\n{shot wide_top}\nclick 1\n", kStart);
  ASSERT_EQ(s.scriptError, "");
  ASSERT_FALSE(s.waits.empty());
  EXPECT_FALSE(s.waits[0].panH);
  EXPECT_TRUE(s.waits[0].panV);
  ExpectShows("wide", original, View{0, 40, kStart.w1, kStart.w2, kStart.G}, area);
  ExpectShows("wide_top", original, View{0, 0, kStart.w1, kStart.w2, kStart.G}, area);
}

TEST_F(PreviewSession, ZoomStepsThroughItsFactorsAndTheTextResetsIt) {
  const Rect probed = PreviewArea();
  const int side = std::max(probed.right - probed.left, probed.bottom - probed.top) + 80;
  Document doc = MakeDocument(Mode::rgb, 8, side, side);
  const Document original = doc;
  Session s = Run(&doc,
                  "click 6\n{shot z1}\n"
                  "click 7\n{shot z2}\nclick 7\n{shot z3}\nclick 7\n{shot z4}\n"
                  "click 7\n{shot z6}\nclick 7\n{shot z8}\nclick 7\n{shot z8b}\n"
                  "click 8\n{shot zreset}\nclick 1\n",
                  kStart);
  ASSERT_EQ(s.scriptError, "");
  std::vector<std::string> texts;
  for (const Wait& w : s.waits) texts.push_back(w.zoomText);
  EXPECT_EQ(texts, (std::vector<std::string>{"100%", "100%", "200%", "300%", "400%", "600%", "800%", "800%", "100%"}));
  ASSERT_FALSE(s.waits.empty());
  const Rect area = s.waits[0].area;
  const int dx = side - (area.right - area.left), dy = side - (area.bottom - area.top);
  const std::pair<const char*, int> shots[] = {{"z1", 1}, {"z2", 2}, {"z3", 3}, {"z4", 4},
                                               {"z6", 6}, {"z8", 8}, {"z8b", 8}, {"zreset", 1}};
  for (const auto& [shot, zoom] : shots) {
    View v{dx / 2, dy / 2, kStart.w1, kStart.w2, kStart.G};
    v.zoom = zoom;
    ExpectShows(shot, original, v, area);
  }
}

TEST_F(PreviewSession, PreviewOffShowsTheDocumentAndOnRefilters) {
  Document doc = MakeDocument(Mode::rgb, 8, 300, 200);
  const Document original = doc;
  Session s = Run(&doc, "click 9\n{shot off}\nclick 9\n{shot on}\nclick 1\n", kStart);
  ASSERT_EQ(s.scriptError, "");
  ASSERT_EQ(s.waits.size(), 3u);
  EXPECT_EQ(s.waits[0].previewBox, 1);
  EXPECT_EQ(s.waits[1].previewBox, 0);
  EXPECT_EQ(s.waits[2].previewBox, 1);
  View v{0, 0, kStart.w1, kStart.w2, kStart.G};
  v.preview = false;
  ExpectShows("off", original, v, s.waits[0].area);
  v.preview = true;
  ExpectShows("on", original, v, s.waits[0].area);
  ExpectValues(Recorded(s), kStart);
}

// One wait at opening, then one after each keystroke: '2' and '5' change
// the number and refilter; the point does not. Handling the point differs
// from handling a digit only by the refilter, whose buffers are counted.
TEST_F(PreviewSession, TypingRefiltersOnlyWhenTheNumberChanges) {
  Document doc = MakeDocument(Mode::rgb, 8, 300, 200);
  const Document original = doc;
  Session s = Run(&doc, "type 11 2.5\n{shot typed}\nclick 1\n", kStart);
  ASSERT_EQ(s.scriptError, "");
  ASSERT_EQ(s.waits.size(), 4u);
  const long afterTwo = s.waits[1].allocations - s.waits[0].allocations;
  const long afterPoint = s.waits[2].allocations - s.waits[1].allocations;
  const long afterFive = s.waits[3].allocations - s.waits[2].allocations;
  EXPECT_EQ(afterTwo, afterFive);
  EXPECT_GT(afterTwo, afterPoint);
  EXPECT_EQ(s.waits[3].w1Text, "2.5");
  ExpectShows("typed", original, View{0, 0, 2.5f, kStart.w2, kStart.G}, s.waits[0].area);
  ExpectValues(Recorded(s), Values{2.5f, kStart.w2, kStart.G});
}

TEST_F(PreviewSession, TypedWidthBeyondItsRangeIsKeptAndOfferedNextTime) {
  Document doc = MakeDocument(Mode::rgb, 8, 300, 200);
  const Document original = doc;
  Session s = Run(&doc, "type 11 7\n{shot seven}\nclick 1\n", kStart);
  ASSERT_EQ(s.scriptError, "");
  ASSERT_FALSE(s.waits.empty());
  ExpectShows("seven", original, View{0, 0, 7.0f, kStart.w2, kStart.G}, s.waits[0].area);
  ExpectValues(Recorded(s), Values{7.0f, kStart.w2, kStart.G});

  // The next run starts from the last-used values, held to the hooks' range.
  Document again = MakeDocument(Mode::rgb, 8, 300, 200);
  Session next = Run(&again, "click 1\n");
  ASSERT_FALSE(next.waits.empty());
  EXPECT_EQ(next.waits[0].w1Text, "4.00");
  EXPECT_EQ(next.waits[0].gainText, "100");
  ExpectValues(Recorded(next), Values{4.0f, kStart.w2, kStart.G});
}

// The step buttons truncate to the 0.1 grid first and stay within range, a
// typed width beyond any whole number of 32 bits too.
TEST_F(PreviewSession, StepButtonsWorkOnTheGridAndClamp) {
  struct Case {
    const char* script;
    Values after;
  };
  const Case cases[] = {
      {"type 11 1.57\nclick 13\n", {1.6f, kStart.w2, kStart.G}},
      {"type 11 1.57\nclick 14\n", {1.4f, kStart.w2, kStart.G}},
      {"type 11 3.95\nclick 13\n", {4.0f, kStart.w2, kStart.G}},
      {"type 11 3.95\nclick 13\nclick 13\n", {4.0f, kStart.w2, kStart.G}},
      {"type 16 9.95\nclick 18\n", {kStart.w1, 10.0f, kStart.G}},
      {"type 11 0.05\nclick 14\n", {0.0f, kStart.w2, kStart.G}},
      {"type 11 300000000000\nclick 13\n", {4.0f, kStart.w2, kStart.G}},
      {"type 16 -300000000000\nclick 19\n", {kStart.w1, 0.0f, kStart.G}},
      {"type 21 195\nclick 23\n", {kStart.w1, kStart.w2, 200.0f}},
      {"type 21 195\nclick 23\nclick 23\n", {kStart.w1, kStart.w2, 200.0f}},
      {"type 21 5\nclick 24\n", {kStart.w1, kStart.w2, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Document doc = MakeDocument(Mode::rgb, 8, 200, 100);
    const Document original = doc;
    Session s = Run(&doc, std::string(c.script) + "{shot stepped}\nclick 1\n", kStart);
    ASSERT_EQ(s.scriptError, "");
    ASSERT_FALSE(s.waits.empty());
    ExpectShows("stepped", original, View{0, 0, c.after.w1, c.after.w2, c.after.G}, s.waits[0].area);
    ExpectValues(Recorded(s), c.after);
  }
}

TEST_F(PreviewSession, GainTextShowsWholeNumbersUpTo200) {
  Document doc = MakeDocument(Mode::grey, 8, 200, 100);
  Session s = Run(&doc, "type 21 195\nclick 23\nclick 23\nclick 1\n", kStart);
  ASSERT_EQ(s.scriptError, "");
  ASSERT_EQ(s.waits.size(), 6u);  // opening, three keys, two clicks
  EXPECT_EQ(s.waits[0].gainText, "100");
  EXPECT_EQ(s.waits[4].gainText, "200");
  EXPECT_EQ(s.waits[5].gainText, "200");
}

// Keys a user presses at each wait of the dialog, posted by the observer.
struct KeyPlan {
  std::vector<std::string> keysAtWait;
  size_t wait = 0;
  std::vector<DialogItemIndex> focus;  // the focused item at each wait
};

void PressPlannedKeys(DialogRef dialog, void* refCon) {
  auto* plan = static_cast<KeyPlan*>(refCon);
  plan->focus.push_back(GetDialogKeyboardFocusItem(dialog));
  if (plan->wait < plan->keysAtWait.size())
    for (char ch : plan->keysAtWait[plan->wait]) PlatformPostKey(UInt8(ch), 0);
  ++plan->wait;
}

// G has the focus at opening; Tab visits w1, w2, G in turn, selecting the
// whole text, so typing replaces the value; Return is OK. (Between the texts
// Tab passes the step buttons: three presses from one text to the next.)
TEST_F(PreviewSession, TabMovesBetweenTheEditTextsAndReturnIsOk) {
  Document doc = MakeDocument(Mode::rgb, 8, 200, 100);
  KeyPlan plan;
  const std::string toW1 = std::string(9, '\t');  // 23, 24, 6, 8, 7, 9, 2, 1, 11
  plan.keysAtWait = {toW1 + "3", "\t\t\t5", "\t\t\t7", "\r"};
  PlatformSetDialogScriptText("");
  PlatformSetModalObserver(PressPlannedKeys, &plan);
  hostcore::RunOptions options;
  options.playInfo = plugInDialogDisplay;
  Descriptor d;
  d.values = {hostcore::FloatValue(kW1, kStart.w1), hostcore::FloatValue(kW2, kStart.w2),
              hostcore::FloatValue(kGain, kStart.G)};
  options.playback = d;
  Session s;
  hostcore::RunFilter(&module_, &doc, options, &s.report);
  PlatformSetModalObserver(nullptr, nullptr);
  EXPECT_EQ(s.report.result, 0);
  EXPECT_EQ(plan.focus, (std::vector<DialogItemIndex>{21, 11, 16, 21}));
  ExpectValues(Recorded(s), Values{3.0f, 5.0f, 7.0f});
}

// Tab goes through every item a user can operate, in reading order: each
// row of settings (text, up, down), then the row below the preview (zoom
// out, 100%, zoom in, Preview, Cancel, OK); Space presses the focused item
// as a click would. Shift+Tab goes back.
TEST_F(PreviewSession, TabReachesEveryItemAndSpacePressesIt) {
  Document doc = MakeDocument(Mode::rgb, 8, 200, 100);
  Session s = Run(&doc,
                  "key tab\nkey space\nkey tab\nkey space\nkey space\n"  // 23, then 24 twice
                  "key tab\nkey space\nkey tab\nkey tab\nkey space\n"    // 6, (8), 7
                  "key shift-tab\nkey space\nkey tab\nkey tab\nkey space\n"  // 8, (7), 9
                  "key tab\nkey tab\nkey tab\nkey shift-tab\nkey space\n",  // (2, 1, 11), 1
                  kStart);
  ASSERT_EQ(s.scriptError, "");
  std::vector<DialogItemIndex> focus;
  std::vector<std::string> zoom;
  for (const Wait& w : s.waits) {
    focus.push_back(w.focus);
    zoom.push_back(w.zoomText);
  }
  EXPECT_EQ(focus, (std::vector<DialogItemIndex>{21, 23, 24, 24, 6, 7, 8, 9}));
  EXPECT_EQ(zoom, (std::vector<std::string>{"100%", "100%", "100%", "100%", "100%", "200%", "100%", "100%"}));
  ASSERT_EQ(s.waits.size(), 8u);
  EXPECT_EQ(s.waits.back().previewBox, 0);
  ASSERT_EQ(s.report.result, 0);
  ExpectValues(Recorded(s), Values{kStart.w1, kStart.w2, 90.0f});
}

// Habits where the dialog's rules are silent: Shift+Tab goes backwards
// through the edit texts; Up, Down, Page Up and Page Down in a value's text
// give exactly what the same clicks on its bar give; a text shows as typed
// while it is typed and, once left, the value used in the control's format.
TEST_F(PreviewSession, KeysInTheTextsActAsTheirBarsAndLeftTextsShowTheValueUsed) {
  Document doc = MakeDocument(Mode::rgb, 8, 200, 100);
  Session back = Run(&doc,
                     "key shift-tab\nkey shift-tab\nkey shift-tab\nkey backspace\n"  // 19, 18, 16
                     "key shift-tab\nkey shift-tab\nkey shift-tab\nkey backspace\n"  // 14, 13, 11
                     "key tab\nkey tab\nkey tab\nkey backspace\nclick 2\n",       // 13, 14, 16
                     kStart);
  ASSERT_EQ(back.scriptError, "");
  std::vector<DialogItemIndex> focus;
  for (const Wait& w : back.waits) focus.push_back(w.focus);
  EXPECT_EQ(focus, (std::vector<DialogItemIndex>{21, 16, 11, 16}));

  const struct {
    const char* keys;
    const char* clicks;
  } cases[] = {
      {"type 16 3\nkey up\nkey up\n", "type 16 3\nbar 15 inc\nbar 15 inc\n"},
      {"type 11 1.5\nkey down\nkey pagedown\n", "type 11 1.5\nbar 10 dec\nbar 10 pagedec\n"},
      {"type 21 95\nkey pageup\nkey up\nkey down\nkey down\n", "type 21 95\nbar 20 pageinc\nbar 20 inc\nbar 20 dec\nbar 20 dec\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Session keys = Run(&doc, std::string(c.keys) + "click 1\n", kStart);
    Session clicks = Run(&doc, std::string(c.clicks) + "click 1\n", kStart);
    ASSERT_EQ(keys.scriptError, "");
    ASSERT_EQ(clicks.scriptError, "");
    ExpectValues(Recorded(keys), Recorded(clicks));
    EXPECT_EQ(keys.waits.size(), clicks.waits.size());
  }

  // G typed 250 shows 250 while typed and 200 once left; a width typed
  // beyond its range stays 7 and shows 7.00.
  Session left = Run(&doc, "type 21 250\ntype 11 7\ntype 16 2\nclick 1\n", kStart);
  ASSERT_EQ(left.scriptError, "");
  ASSERT_EQ(left.waits.size(), 6u);  // opening, 3 + 1 + 1 keys
  EXPECT_EQ(left.waits[3].gainText, "250");
  EXPECT_EQ(left.waits[4].gainText, "200");
  EXPECT_EQ(left.waits[4].w1Text, "7");
  EXPECT_EQ(left.waits[5].w1Text, "7.00");
  ExpectValues(Recorded(left), Values{7.0f, 2.0f, 200.0f});
}

// Cancel after changes: the run ends as cancelled, the document and the
// last-used values stay as they were.
TEST_F(PreviewSession, CancelChangesNothing) {
  Document first = MakeDocument(Mode::rgb, 8, 200, 100);
  ASSERT_EQ(Run(&first, "click 1\n", kStart).report.result, 0);  // last used: kStart

  Document doc = MakeDocument(Mode::rgb, 8, 200, 100);
  const Document original = doc;
  const Values played = {2.0f, 5.0f, 50.0f};
  Session s = Run(&doc, "type 11 3\nclick 23\nclick 7\nclick 2\n", played);
  ASSERT_EQ(s.scriptError, "");
  EXPECT_EQ(s.report.result, userCanceledErr);
  EXPECT_EQ(doc.samples8, original.samples8);
  if (s.report.recorded) ExpectValues(Recorded(s), played);  // the block as played back

  Document again = MakeDocument(Mode::rgb, 8, 200, 100);
  Session next = Run(&again, "click 1\n");
  ExpectValues(Recorded(next), kStart);
}

}  // namespace
