// The preview dialog laid out on screens of several sizes: its area takes
// about three fifths of the screen each way (never less than the template's
// 320 x 320), the pan bars keep to its sides, the settings' column and the
// buttons move with its edges, and the window fits on the screen.
#include <gtest/gtest.h>

#include <vector>

#include "tests/dialog/laid_out_items.h"

namespace {

struct Screen {
  SInt16 width, height;
  int areaWidth, areaHeight;
};

void PrintTo(const Screen& s, std::ostream* out) { *out << s.width << "x" << s.height; }

class PreviewLayout : public ::testing::TestWithParam<Screen> {};

int Width(const Rect& r) { return r.right - r.left; }
int Height(const Rect& r) { return r.bottom - r.top; }

TEST_P(PreviewLayout, AreaGrowsWithTheScreenAndTheItemsFollowIt) {
  const Screen& screen = GetParam();
  const std::vector<Rect> small = previewtest::LaidOutItems(DOG_MODULE_RSRC, 640, 480);
  const std::vector<Rect> items = previewtest::LaidOutItems(DOG_MODULE_RSRC, screen.width, screen.height);
  ASSERT_EQ(items.size(), small.size());
  ASSERT_GE(items.size(), 25u);
  const Rect &area = items[2], &panH = items[3], &panV = items[4], &ok = items[0], &cancel = items[1];
  EXPECT_EQ(Width(area), screen.areaWidth);
  EXPECT_EQ(Height(area), screen.areaHeight);
  EXPECT_EQ(Width(small[2]), 320);
  EXPECT_EQ(Height(small[2]), 320);

  // The pan bars along the area's bottom and right edges, as long as it.
  EXPECT_EQ(panH.top, area.bottom);
  EXPECT_EQ(panH.left, area.left);
  EXPECT_EQ(panH.right, area.right);
  EXPECT_EQ(panV.left, area.right);
  EXPECT_EQ(panV.top, area.top);
  EXPECT_EQ(panV.bottom, area.bottom);

  // Every item keeps its size except the area, its bars and the text beside
  // it; the settings' column keeps its distance from the area's right edge.
  const int growWidth = Width(area) - 320, growHeight = Height(area) - 320;
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i + 1);
    if (i == 2 || i == 3 || i == 4 || i == 24) continue;
    EXPECT_EQ(Width(items[i]), Width(small[i]));
    EXPECT_EQ(Height(items[i]), Height(small[i]));
    const bool rightOfArea = small[i].left >= small[2].right, belowArea = small[i].top >= small[2].bottom;
    EXPECT_EQ(items[i].left - small[i].left, rightOfArea ? growWidth : 0);
    EXPECT_EQ(items[i].top - small[i].top, belowArea ? growHeight : 0);
  }

  // OK and Cancel in the bottom right corner, the window within the screen.
  EXPECT_EQ(ok.top, cancel.top);
  EXPECT_GT(ok.left, cancel.right);
  Rect extent = items[0];
  for (const Rect& r : items) UnionRect(&extent, &r, &extent);
  EXPECT_EQ(extent.right, ok.right);
  EXPECT_EQ(extent.bottom, ok.bottom);
  EXPECT_LE(extent.right + 12, screen.width);
  EXPECT_LE(extent.bottom + 12 + 20, screen.height);
}

INSTANTIATE_TEST_SUITE_P(Screens, PreviewLayout,
                         ::testing::Values(Screen{1920, 1080, 1152, 648}, Screen{1280, 1024, 768, 614},
                                           Screen{1024, 768, 544, 460}, Screen{800, 600, 320, 360},
                                           Screen{3840, 2160, 2304, 1296}));

// Laying the template out again (a second dialog in the same process) gives
// the same items.
TEST(PreviewLayoutAgain, SecondLayoutChangesNothing) {
  const std::vector<Rect> first = previewtest::LaidOutItems(DOG_MODULE_RSRC, 1920, 1080);
  const SInt16 file = PlatformOpenResFile(DOG_MODULE_RSRC);
  ASSERT_NE(file, kResFileNotOpened);
  FitPreviewTemplateToScreen(9998);
  FitPreviewTemplateToScreen(9998);
  DialogRef dialog = GetNewDialog(9998, nullptr, reinterpret_cast<WindowRef>(-1));
  ASSERT_NE(dialog, nullptr);
  for (DialogItemIndex n = 1; n <= CountDITL(dialog); ++n) {
    DialogItemType kind;
    Handle h;
    Rect r;
    GetDialogItem(dialog, n, &kind, &h, &r);
    EXPECT_EQ(r.left, first[n - 1].left);
    EXPECT_EQ(r.bottom, first[n - 1].bottom);
  }
  Rect bounds;
  GetWindowBounds(GetDialogWindow(dialog), kWindowContentRgn, &bounds);
  EXPECT_EQ(bounds.right - bounds.left, first[0].right + 12);
  DisposeDialog(dialog);
  CloseResFile(file);
}

}  // namespace
