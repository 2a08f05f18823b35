// Scroll bar hit testing and tracking by the bar's own geometry.
#include <vector>

#include "tests/platform/ui/ui_fixture.h"

namespace {

// A window at global (100, 100) with a horizontal bar 200 long and a vertical
// bar 200 tall, both 0 ... 100 at 50. Arrows are 16 pixels, the track 168,
// the thumb 16, so the thumb travels 152 pixels and sits 76 in.
class ScrollBarTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Rect bounds{100, 100, 400, 500};
    window_ = NewCWindow(nullptr, &bounds, reinterpret_cast<const unsigned char*>("\0"), true, documentProc,
                         reinterpret_cast<WindowRef>(-1), false, 0);
    Rect h{10, 10, 26, 210}, v{30, 250, 230, 266};
    horizontal_ = NewControl(window_, &h, nullptr, true, 50, 0, 100, scrollBarProc, 0);
    vertical_ = NewControl(window_, &v, nullptr, true, 50, 0, 100, scrollBarProc, 0);
  }
  void TearDown() override {
    DisposeWindow(window_);
    UiTest::TearDown();
  }

  ControlPartCode Track(ControlRef bar, Point press, std::vector<Point> moves, Point release,
                        ControlActionUPP action = nullptr) {
    Press(window_, press);
    for (Point p : moves) MoveTo(window_, p);
    Release(window_, release);
    return TrackControl(bar, press, action);
  }

  WindowRef window_ = nullptr;
  ControlRef horizontal_ = nullptr, vertical_ = nullptr;
};

struct TrackCase {
  const char* name;
  bool vertical;
  Point press;
  std::vector<Point> moves;
  Point release;
  ControlPartCode part;
  SInt16 value;
};

// Points are {v, h}, local to the window.
const TrackCase kTrackCases[] = {
    {"decrement arrow", false, {18, 18}, {}, {18, 18}, kControlUpButtonPart, 50},
    {"increment arrow", false, {18, 202}, {}, {18, 202}, kControlDownButtonPart, 50},
    {"page toward min", false, {18, 50}, {}, {18, 50}, kControlPageUpPart, 50},
    {"page toward max", false, {18, 150}, {}, {18, 150}, kControlPageDownPart, 50},
    {"thumb dragged 38 right", false, {18, 110}, {{18, 130}}, {18, 148}, kControlIndicatorPart, 75},
    {"thumb dragged past the end", false, {18, 110}, {}, {20, 230}, kControlIndicatorPart, 100},
    {"thumb released far off the bar keeps its place", false, {18, 110}, {{18, 150}}, {80, 150},
     kControlIndicatorPart, 76},
    {"arrow released outside", false, {18, 18}, {}, {100, 18}, kControlNoPart, 50},
    {"page released on the thumb", false, {18, 50}, {}, {18, 110}, kControlNoPart, 50},
    {"arrow left and re-entered", false, {18, 202}, {{60, 202}}, {18, 205}, kControlDownButtonPart, 50},
    {"vertical: top arrow decrements", true, {38, 258}, {}, {38, 258}, kControlUpButtonPart, 50},
    {"vertical: bottom arrow", true, {222, 258}, {}, {222, 258}, kControlDownButtonPart, 50},
    {"vertical: page above the thumb", true, {60, 258}, {}, {60, 258}, kControlPageUpPart, 50},
    {"vertical: thumb dragged 38 up", true, {130, 258}, {}, {92, 258}, kControlIndicatorPart, 25},
};

TEST_F(ScrollBarTest, EveryPartTracksByTheBarsGeometry) {
  for (const TrackCase& c : kTrackCases) {
    ControlRef bar = c.vertical ? vertical_ : horizontal_;
    SetControlValue(bar, 50);
    EXPECT_EQ(Track(bar, c.press, c.moves, c.release), c.part) << c.name;
    EXPECT_EQ(GetControlValue(bar), c.value) << c.name;
    EXPECT_EQ(GetControlHilite(bar), 0) << c.name;
  }
}

TEST_F(ScrollBarTest, FindControlReportsPartsAndSkipsInactiveBars) {
  ControlRef found = nullptr;
  EXPECT_EQ(FindControl(Point{18, 110}, window_, &found), kControlIndicatorPart);
  EXPECT_EQ(found, horizontal_);
  EXPECT_EQ(FindControl(Point{38, 258}, window_, &found), kControlUpButtonPart);
  EXPECT_EQ(found, vertical_);
  EXPECT_EQ(FindControl(Point{5, 5}, window_, &found), kControlNoPart);
  EXPECT_EQ(found, nullptr);
  // The thumb follows the value: at 0 there is no page part toward the minimum.
  SetControlValue(horizontal_, 0);
  EXPECT_EQ(FindControl(Point{18, 30}, window_, &found), kControlIndicatorPart);
  SetControlValue(horizontal_, -5);  // pinned to the minimum
  EXPECT_EQ(GetControlValue(horizontal_), 0);
  SetControlMaximum(horizontal_, 0);
  EXPECT_EQ(FindControl(Point{18, 18}, window_, &found), kControlNoPart);
}

TEST_F(ScrollBarTest, ActionProcRunsWhileHeldOverThePart) {
  static std::vector<ControlPartCode> calls;
  calls.clear();
  ControlActionUPP action = [](ControlRef, ControlPartCode part) { calls.push_back(part); };
  EXPECT_EQ(Track(horizontal_, Point{18, 202}, {{18, 203}, {60, 203}}, Point{60, 203}, action), kControlNoPart);
  // Once when pressed, once for the move that stayed over the arrow; not for
  // the move that left it.
  EXPECT_EQ(calls, (std::vector<ControlPartCode>{kControlDownButtonPart, kControlDownButtonPart}));
}

TEST_F(ScrollBarTest, ShortBarsHaveArrowsOnly) {
  Rect shortBar{300, 10, 316, 50};  // 40 long: no room for a thumb
  ControlRef bar = NewControl(window_, &shortBar, nullptr, true, 5, 0, 10, scrollBarProc, 0);
  ControlRef found = nullptr;
  EXPECT_EQ(FindControl(Point{308, 12}, window_, &found), kControlUpButtonPart);
  EXPECT_EQ(FindControl(Point{308, 48}, window_, &found), kControlDownButtonPart);
  EXPECT_EQ(FindControl(Point{308, 30}, window_, &found), kControlNoPart);
  DisposeControl(bar);
}

}  // namespace
