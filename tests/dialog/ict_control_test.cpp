// The numeric entry controls on the scripted window system: grids and steps
// of both kinds, vertical bars, typing, releases outside the bar, the label
// and foreign items. Clicks go through ModalDialog as in the preview dialog,
// every item hit offered to the control.
#include "dialog/ict_control.h"
#include "tests/dialog/preview_fixture.h"

#include <vector>

namespace {

const unsigned char kNoLabel[1] = {0};

class ICTControlTest : public PreviewDialogTest {
 protected:
  void SetUp() override { OpenDialog(800); }
  void TearDown() override {
    DisposeICTControl(&c);
    PreviewDialogTest::TearDown();
  }

  // Runs the script to its end; each item hit goes to the control. The
  // answers of TrackICTControl, in order.
  std::vector<bool> Drive(const char* script) {
    PlatformSetDialogScriptText(script);
    return TrackUntilExhausted();
  }
  std::vector<bool> TrackUntilExhausted() {
    std::vector<bool> answers;
    for (int i = 0; i < 64; ++i) {
      DialogItemIndex hit = 0;
      ModalDialog(nullptr, &hit);
      if (hit == 2) break;  // the script has ended
      answers.push_back(TrackICTControl(&c, hit));
    }
    char error[256];
    PlatformGetDialogScriptError(error, sizeof error);
    EXPECT_STREQ(error, "");
    return answers;
  }
  SInt16 Bar() const { return GetControlValue(c.scrollBar); }

  ICTControl c = {};
};

TEST_F(ICTControlTest, SteppedControlPutsOneSmallStepOnEachPosition) {
  CreateICTControl(dialog_, &c, 3, 5, 4, 0.0f, 200.0f, 100.0f, kICTStepped, 25.0f, 10.0f,
                   (ConstStr255Param) "\4Gain");
  EXPECT_EQ(c.steps, 21);
  EXPECT_EQ(c.stepValue, 10.0f);
  EXPECT_EQ(c.integerText, 1);
  EXPECT_EQ(c.decimals, 0);
  EXPECT_EQ(ItemText(5), "Gain");
  EXPECT_EQ(Bar(), 10);
  EXPECT_EQ(ItemText(4), "100");

  struct Step {
    const char* script;
    float value;
    SInt16 bar;
    const char* text;
  };
  const Step steps[] = {
      {"bar 3 inc", 110, 11, "110"},     {"bar 3 pageinc", 130, 13, "130"},  // trunc(25 / 10) positions
      {"bar 3 dec", 120, 12, "120"},     {"bar 3 pagedec", 100, 10, "100"},
      {"type 4 195", 195, 20, "195"},    {"bar 3 inc", 200, 21, "200"},      // position 21 reads as 200
      {"bar 3 inc", 200, 21, "200"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.script);
    for (bool answer : Drive(s.script)) EXPECT_TRUE(answer);
    EXPECT_EQ(c.value, s.value);
    EXPECT_EQ(Bar(), s.bar);
    EXPECT_EQ(ItemText(4), s.text);
  }
  SInt16 start = -1, end = -1;
  GetDialogItemSelection(dialog_, 4, &start, &end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 3);  // a bar click selects the whole text

  SetICTControlValue(&c, 250.0f);
  EXPECT_EQ(GetICTControlValue(&c), 200.0f);
  EXPECT_EQ(ItemText(4), "200");
}

TEST_F(ICTControlTest, FineControlHasAPositionPerUsablePixelAndTakesTypedValues) {
  CreateICTControl(dialog_, &c, 6, 0, 7, 0.0f, 4.0f, 1.0f, kICTFine, 0.5f, 0.25f, kNoLabel);
  const float stepValue = 4.0f / 143.0f;
  EXPECT_EQ(c.steps, 144);  // 200 - 56 pixels
  EXPECT_EQ(c.stepValue, stepValue);
  EXPECT_EQ(c.integerText, 0);
  EXPECT_EQ(Bar(), 36);  // trunc(1 / (4/143) + 0.5)
  EXPECT_EQ(ItemText(7), "1.00");

  Drive("bar 6 inc");
  EXPECT_EQ(Bar(), 37);
  EXPECT_EQ(c.value, 37 * stepValue);
  EXPECT_EQ(ItemText(7), "1.03");
  Drive("bar 6 pageinc");  // a tenth of the positions
  EXPECT_EQ(Bar(), 51);

  EXPECT_EQ(Drive("type 7 7"), std::vector<bool>{true});
  EXPECT_EQ(c.value, 7.0f);  // not clamped
  EXPECT_EQ(Bar(), 144);     // pinned at the right end
  EXPECT_EQ(ItemText(7), "7");
  Drive("bar 6 dec");
  EXPECT_EQ(Bar(), 143);
  EXPECT_LE(c.value, 4.0f);
  EXPECT_NEAR(c.value, 4.0f, 1e-6);

  SetICTControlValue(&c, -1.0f);
  EXPECT_EQ(c.value, -1.0f);
  EXPECT_EQ(Bar(), 0);
  EXPECT_EQ(ItemText(7), "-1.00");
}

TEST_F(ICTControlTest, VerticalBarHasItsMaximumAtTheTop) {
  CreateICTControl(dialog_, &c, 8, 0, 0, -100.0f, 0.0f, -50.0f, kICTStepped, 10.0f, 1.0f, kNoLabel);
  EXPECT_EQ(c.vertical, 1);
  EXPECT_EQ(c.steps, 101);
  EXPECT_EQ(Bar(), 51);  // 50 positions up from the bottom
  Drive("bar 8 dec");    // the top arrow
  EXPECT_EQ(c.value, -49.0f);
  EXPECT_EQ(Drive("bar 8 inc\nbar 8 inc"), (std::vector<bool>{true, true}));
  EXPECT_EQ(Bar(), 52);
  EXPECT_EQ(c.value, -51.0f);
  Drive("thumb 8 0");
  EXPECT_EQ(c.value, 0.0f);
}

TEST_F(ICTControlTest, ShortBarsAndCoarseStepsKeepTwoPositions) {
  CreateICTControl(dialog_, &c, 9, 0, 0, 0.0f, 4.0f, 0.0f, kICTFine, 0.5f, 0.25f, kNoLabel);
  EXPECT_EQ(c.steps, 2);  // 40 pixels: usable length -16
  EXPECT_EQ(c.stepValue, 4.0f);
  DisposeICTControl(&c);

  CreateICTControl(dialog_, &c, 3, 0, 4, 0.0f, 1.0f, 0.0f, kICTStepped, 5.0f, 5.0f, kNoLabel);
  EXPECT_EQ(c.steps, 2);
  Drive("bar 3 inc");
  EXPECT_EQ(c.value, 1.0f);
  Drive("bar 3 inc");
  EXPECT_EQ(Bar(), 2);
  EXPECT_EQ(c.value, 1.0f);  // positions 1 and 2 both read as the maximum
}

TEST_F(ICTControlTest, KeystrokesThatLeaveTheNumberAloneAreNoChange) {
  CreateICTControl(dialog_, &c, 3, 0, 4, 0.0f, 200.0f, 0.0f, kICTStepped, 25.0f, 10.0f, kNoLabel);
  EXPECT_EQ(Drive("type 4 x"), std::vector<bool>{false});  // parses as 0, the value
  DisposeICTControl(&c);

  CreateICTControl(dialog_, &c, 6, 0, 7, 0.0f, 4.0f, 1.5f, kICTFine, 0.5f, 0.25f, kNoLabel);
  EXPECT_EQ(Drive("type 7 1.50"), (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(c.value, 1.5f);
  EXPECT_EQ(ItemText(7), "1.50");
}

TEST_F(ICTControlTest, ReleasingOutsideTheBarSnapsATypedValueToTheGrid) {
  CreateICTControl(dialog_, &c, 6, 0, 7, 0.0f, 4.0f, 0.0f, kICTFine, 0.5f, 0.25f, kNoLabel);
  Drive("type 7 1.234");
  EXPECT_EQ(c.value, 1.234f);
  EXPECT_EQ(Bar(), 44);

  // Press on the increment arrow, release far below the bar.
  const Rect bar = ItemRect(6);
  GrafPtr saved;
  GetPort(&saved);
  SetPort(GetDialogPort(dialog_));
  Point press = {SInt16((bar.top + bar.bottom) / 2), SInt16(bar.right - 8)};
  Point release = {SInt16(press.v + 150), press.h};
  LocalToGlobal(&press);
  LocalToGlobal(&release);
  SetPort(saved);
  PlatformSetDialogScriptText("");
  PlatformPostMouse(press, true);
  PlatformPostMouse(release, false);
  EXPECT_EQ(TrackUntilExhausted(), std::vector<bool>{true});
  EXPECT_EQ(Bar(), 44);
  EXPECT_EQ(c.value, 44 * (4.0f / 143.0f));
  EXPECT_EQ(ItemText(7), "1.23");
}

TEST_F(ICTControlTest, LabelHitsAreOwnedAndForeignItemsAreNot) {
  CreateICTControl(dialog_, &c, 3, 5, 4, 0.0f, 200.0f, 50.0f, kICTStepped, 25.0f, 10.0f, kNoLabel);
  EXPECT_TRUE(TrackICTControl(&c, 5));
  EXPECT_FALSE(TrackICTControl(&c, 0));
  EXPECT_FALSE(TrackICTControl(&c, 6));
  EXPECT_EQ(c.value, 50.0f);
  EXPECT_EQ(ItemText(5), "");  // the empty label replaces the template's text

  const Rect bar = ItemRect(3);
  Point middle = {SInt16((bar.top + bar.bottom) / 2), SInt16((bar.left + bar.right) / 2)};
  ControlRef found = nullptr;
  EXPECT_NE(FindControl(middle, GetDialogWindow(dialog_), &found), 0);
  DisposeICTControl(&c);
  EXPECT_EQ(FindControl(middle, GetDialogWindow(dialog_), &found), 0);
  DisposeICTControl(nullptr);
}

}  // namespace
