// Off-screen worlds, erasing and CopyBits onto a window's backing buffer.
#include <array>

#include "platform/quickdraw.h"
#include "tests/platform/ui/ui_fixture.h"

namespace {

// Draws into a small window and off-screen worlds, then reads single pixels back to check erasing,
// scaling, clipping and the state each port keeps; failures are checked by error code. PixelOf
// serves both kinds of port by going through the port's pixel map: it steps y rows of the map's
// row bytes, then x pixels of four bytes, of which the last three are red, green and blue. The
// position must lie inside the port.
std::array<UInt8, 4> PixelOf(CGrafPtr port, int x, int y) {
  PixMapHandle pm = GetPortPixMap(port);
  const UInt8* p = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm) + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

class QuickDrawTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Rect bounds{50, 50, 70, 90};  // 40 x 20
    window_ = NewCWindow(nullptr, &bounds, nullptr, true, plainDBox, reinterpret_cast<WindowRef>(-1), false, 0);
  }
  void TearDown() override {
    DisposeWindow(window_);
    // Clears any armed allocation fault so that it cannot reach the next test.
    PlatformFaultReset();
    UiTest::TearDown();
  }
  WindowRef window_ = nullptr;
};

TEST_F(QuickDrawTest, EraseUsesTheBackgroundColourInPixelOrder) {
  GWorldPtr world = nullptr;
  Rect r{0, 0, 3, 5};
  ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, useTempMem | keepLocal | pixelsLocked), noErr);
  PixMapHandle pm = GetGWorldPixMap(world);
  EXPECT_TRUE(LockPixels(pm));
  // Rows may be padded, so 5 pixels of 4 bytes give only a lower bound of 20; the mask keeps the
  // low 14 bits.
  EXPECT_GE(GetPixRowBytes(pm) & 0x3FFF, 5 * 4);
  CGrafPtr savedPort;
  GDHandle savedDevice;
  GetGWorld(&savedPort, &savedDevice);
  // Colour and erase calls act on the current port, so the world is made current and the saved one
  // put back before the checks.
  SetGWorld(world, nullptr);
  RGBColor grey{0x8000, 0x8000, 0x8000}, blue{0x0000, 0x1200, 0xFFFF};
  RGBBackColor(&grey);
  EraseRect(&r);
  Rect corner{1, 3, 3, 5};
  RGBBackColor(&blue);
  EraseRect(&corner);
  SetGWorld(savedPort, savedDevice);
  // A 16-bit colour component is stored as its high byte: 0x8000 becomes 0x80 and 0x1200 becomes
  // 0x12.
  EXPECT_EQ(PixelOf(world, 0, 0), (std::array<UInt8, 4>{0, 0x80, 0x80, 0x80}));
  EXPECT_EQ(PixelOf(world, 4, 2), (std::array<UInt8, 4>{0, 0x00, 0x12, 0xFF}));
  // Column 2 is just left of the corner rectangle, which covers columns 3 and 4, so it must still
  // be grey.
  EXPECT_EQ(PixelOf(world, 2, 2), (std::array<UInt8, 4>{0, 0x80, 0x80, 0x80}));
  DisposeGWorld(world);
}

TEST_F(QuickDrawTest, CopyBitsReplicatesWhenEnlargingAndClips) {
  GWorldPtr world = nullptr;
  Rect r{0, 0, 2, 2};
  ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
  UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(GetGWorldPixMap(world)));
  SInt32 rowBytes = GetPixRowBytes(GetGWorldPixMap(world));
  // Only the red byte is set, giving 10 and 20 in the top row and 30 and 40 in the bottom one, so
  // each source pixel can be told apart.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) base[y * rowBytes + x * 4 + 1] = UInt8(10 * (y * 2 + x + 1));  // red 10..40

  // 2 x 2 onto 4 x 4 at (30, 10): each source pixel covers 2 x 2; the window
  // is 40 wide, so the copy onto columns 38 ... 41 keeps only 38 and 39.
  Rect dst{10, 30, 14, 34};
  CopyBits(GetPortBitMapForCopyBits(world), GetPortBitMapForCopyBits(GetWindowPort(window_)), &r, &dst, srcCopy,
           nullptr);
  ASSERT_EQ(QDError(), noErr);
  CGrafPtr port = GetWindowPort(window_);
  const int expected[4][4] = {{10, 10, 20, 20}, {10, 10, 20, 20}, {30, 30, 40, 40}, {30, 30, 40, 40}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelOf(port, 30 + x, 10 + y)[1], expected[y][x]) << x << "," << y;
  EXPECT_EQ(PixelOf(port, 29, 10)[1], 0xFF);  // untouched white
  // Scaling follows the whole 4 x 4 target, not the visible part: columns 38 and 39 both show
  // source column 0, so red is 10 in the upper rows and 30 in the lower.
  Rect clipped{0, 38, 4, 42};
  CopyBits(GetPortBitMapForCopyBits(world), GetPortBitMapForCopyBits(port), &r, &clipped, srcCopy, nullptr);
  EXPECT_EQ(PixelOf(port, 38, 0)[1], 10);
  EXPECT_EQ(PixelOf(port, 39, 3)[1], 30);
  // Only source copy is offered.
  CopyBits(GetPortBitMapForCopyBits(world), GetPortBitMapForCopyBits(port), &r, &dst, srcXor, nullptr);
  EXPECT_EQ(QDError(), paramErr);
  DisposeGWorld(world);
}

TEST_F(QuickDrawTest, NewGWorldReportsMemoryFull) {
  // Starting from a non-null value shows that a failed call sets the pointer to null itself.
  GWorldPtr world = reinterpret_cast<GWorldPtr>(1);
  Rect r{0, 0, 100, 100};
  // One arming fails both calls that follow, with useTempMem and without, until the reset.
  PlatformFaultArm(kPlatformFaultAllocation, 1, true);
  EXPECT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, useTempMem), memFullErr);
  EXPECT_EQ(world, nullptr);
  EXPECT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), memFullErr);
  PlatformFaultReset();
  // 100 x 100 pixels of 4 bytes need 40000 bytes, far over this limit; -1 lifts it again.
  PlatformSetTempMemoryLimit(1000);
  EXPECT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, useTempMem), memFullErr);
  PlatformSetTempMemoryLimit(-1);
  // With the fault and the limit gone, the depth of 16 alone causes this error.
  EXPECT_EQ(NewGWorld(&world, 16, &r, nullptr, nullptr, 0), cDepthErr);
}

TEST_F(QuickDrawTest, PortsKeepTheirOwnColoursAndPen) {
  GrafPtr saved;
  GetPort(&saved);
  SetPort(GetWindowPort(window_));
  RGBColor red{0xFFFF, 0, 0}, got;
  RGBForeColor(&red);
  PenState pen;
  GetPenState(&pen);
  pen.pnSize = Point{3, 3};
  SetPenState(&pen);
  GetPenState(&pen);
  EXPECT_EQ(pen.pnSize.h, 3);
  GetForeColor(&got);
  EXPECT_EQ(got.red, 0xFFFF);
  Point p{5, 7};
  // The window's content starts at (50, 50), so local v 5 and h 7 become 55 and 57.
  LocalToGlobal(&p);
  EXPECT_EQ(p.v, 55);
  EXPECT_EQ(p.h, 57);
  SetPort(saved);
}

}  // namespace
