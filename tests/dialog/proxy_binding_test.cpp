// Proxy bindings: the table of bindings, the conversion of each pixel format
// into the item's buffer (filling it or centred with black borders), the
// zoomed copy onto the window, and the alerts for a missing buffer or
// binding.
#include "dialog/proxy_binding.h"
#include "imagestore/named_image.h"
#include "platform/memory.h"
#include "platform/quickdraw.h"
#include "tests/dialog/preview_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Binds images with known pixels to dialog items and reads the result back at two stages: the
// offscreen buffer that RedrawProxy converts an image into, and the window that _ProxyDraw copies
// the buffer to. The bindings live in the global gProxyDataArray, so teardown has to empty it
// between tests. Alerts raised on the way are caught by a modal observer and kept as text. The
// usual order is to make an image, bind it, redraw, then draw.
struct Pixel {
  UInt8 r, g, b;
  bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& out, const Pixel& p) {
  return out << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ")";
}

class ProxyBindingTest : public PreviewDialogTest {
 protected:
  void SetUp() override {
    alerts().clear();
    moduleFile_ = PlatformOpenResFile(DOG_MODULE_RSRC);  // the alert's template
    ASSERT_NE(moduleFile_, kResFileNotOpened);
    OpenDialog(801);
    PlatformSetModalObserver(WatchAlert, nullptr);
  }
  void TearDown() override {
    // Bindings hold pointers to the images, so they go before the images are tossed. The first
    // test has already disposed of them by now, so a second call with no table must work.
    DisposeAllDITLBindings();
    for (NamedImage* image : images_) TossImage(image);
    PreviewDialogTest::TearDown();
    CloseResFile(moduleFile_);
  }

  NamedImage* Image(SInt16 width, SInt16 height, SInt16 bpp) {
    NamedImage* image = nullptr;
    const std::string name = "Bound" + std::to_string(images_.size());
    Str255 pname;
    pname[0] = UInt8(name.size());
    std::memcpy(pname + 1, name.data(), name.size());
    EXPECT_EQ(MakeNamedImage(pname, 0, width, height, bpp, &image), noErr);
    images_.push_back(image);
    return image;
  }
  static Pixel BufferPixel(const DITLBinding& b, int x, int y) {
    // Four bytes a pixel: an unused one that stays 0, then red, green and blue. Rows are rowBytes
    // apart, which need not be width * 4.
    const UInt8* p = reinterpret_cast<const UInt8*>(b.pixelBase) + y * b.rowBytes + x * 4;
    EXPECT_EQ(p[0], 0);
    return Pixel{p[1], p[2], p[3]};
  }
  Pixel WindowPixel(int x, int y) const {
    PixMapHandle pm = GetPortPixMap(GetDialogPort(dialog_));
    const UInt8* p = reinterpret_cast<const UInt8*>((*pm)->baseAddr) + (y - (*pm)->bounds.top) * (*pm)->rowBytes +
                     (x - (*pm)->bounds.left) * 4;
    return Pixel{p[1], p[2], p[3]};
  }

  // WatchAlert is a plain callback without the fixture at hand, so the texts sit in a static. It
  // outlives a test, which is why SetUp clears it.
  static std::vector<std::string>& alerts() {
    static std::vector<std::string> texts;
    return texts;
  }
  // The message of every alert that comes up (item 2 of template 16000).
  static void WatchAlert(DialogRef dialog, void*) {
    if (CountDITL(dialog) == 2) alerts().push_back(ItemTextOf(dialog, 2));
  }

  SInt16 moduleFile_ = kResFileNotOpened;
  std::vector<NamedImage*> images_;
};

TEST_F(ProxyBindingTest, TableGrowsToTheHighestItemAndKeepsItsRecords) {
  NamedImage* a = Image(200, 150, 3);
  BindFrefToDITLitem(dialog_, 3, a, nullptr, nullptr);
  ASSERT_NE(gProxyDataArray, nullptr);
  // Record 0 is no item: its bound holds the highest item number, and record n belongs to item n.
  // Binding item 3 thus needs 3 + 1 = 4 records.
  EXPECT_EQ(gProxyDataArray[0].bound, 3);
  EXPECT_EQ(GetPtrSize(reinterpret_cast<Ptr>(gProxyDataArray)), Size(4 * sizeof(DITLBinding)));
  // A copy, not a reference: the next binding resizes the table and may move it.
  const DITLBinding first = gProxyDataArray[3];
  EXPECT_EQ(first.bound, 1);
  EXPECT_EQ(first.width, 200);
  EXPECT_EQ(first.height, 150);
  EXPECT_EQ(BufferPixel(first, 0, 0), (Pixel{0x80, 0x80, 0x80}));  // mid grey until redrawn

  BindFrefToDITLitem(dialog_, 7, Image(300, 200, 3), nullptr, nullptr);
  EXPECT_EQ(gProxyDataArray[0].bound, 7);
  EXPECT_EQ(GetPtrSize(reinterpret_cast<Ptr>(gProxyDataArray)), Size(8 * sizeof(DITLBinding)));
  EXPECT_EQ(gProxyDataArray[3].offscreen, first.offscreen);
  EXPECT_EQ(gProxyDataArray[3].image, a);
  EXPECT_EQ(gProxyDataArray[5].bound, 0);

  DisposeAllDITLBindings();
  EXPECT_EQ(gProxyDataArray, nullptr);
}

// Images of every format, filling the 200 x 150 item or centred in it.
struct RedrawCase {
  const char* what;
  // bpp counts bytes, not bits: 1, 2 and 4 are grey in 8-bit, 16-bit and float, 3, 6 and 12 the
  // same as RGB.
  SInt16 width, height, bpp;
  std::vector<UInt8> firstPixel;  // the bytes of image pixel (0, 0); the rest zero
  Pixel shown;                    // how it shows
  int left, top;                  // where image pixel (0, 0) lands in the buffer
};

std::vector<UInt8> Bytes16(std::vector<UInt16> v) {
  std::vector<UInt8> b(v.size() * 2);
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}
std::vector<UInt8> BytesFloat(std::vector<float> v) {
  std::vector<UInt8> b(v.size() * 4);
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}

TEST_F(ProxyBindingTest, RedrawConvertsEachFormatAndCentresSmallImages) {
  // A corner offset is half the room left over, rounded down: width 120 gives (200 - 120) / 2 =
  // 40, width 199 gives 0. 16-bit samples run from 0 to 32768, so 16384 becomes 16384 * 255 /
  // 32768 = 127.5, cut to 127. Floats are cut too, and clamped to 0 to 255.
  const RedrawCase cases[] = {
      {"rgb8 filling the item", 200, 150, 3, {10, 20, 30}, {10, 20, 30}, 0, 0},
      {"grey8 with 40-pixel bands", 120, 150, 1, {77}, {77, 77, 77}, 40, 0},
      {"grey16 middle value", 200, 100, 2, Bytes16({16384}), {127, 127, 127}, 0, 25},
      {"grey16 top", 200, 150, 2, Bytes16({32768}), {255, 255, 255}, 0, 0},
      {"rgb16", 199, 149, 6, Bytes16({32768, 16384, 0}), {255, 127, 0}, 0, 0},
      {"float grey", 100, 50, 4, BytesFloat({12.7f}), {12, 12, 12}, 50, 50},
      {"float rgb clamps", 200, 150, 12, BytesFloat({-3.0f, 300.0f, 254.9f}), {0, 255, 254}, 0, 0},
  };
  for (const RedrawCase& c : cases) {
    SCOPED_TRACE(c.what);
    NamedImage* image = Image(c.width, c.height, c.bpp);
    PutLine(image, 0, 0, SInt32(c.firstPixel.size()), c.firstPixel.data());
    // All bits set mean white in the 8-bit formats alone: a 16-bit sample would be 65535, above
    // the top of 32768, and a float would be NaN. Hence the last pixel is written and checked only
    // for bpp 1 and 3.
    std::vector<UInt8> last(size_t(c.bpp), 0xFF);
    if (c.bpp == 1 || c.bpp == 3) PutLine(image, (c.width - 1) * c.bpp, c.height - 1, c.bpp, last.data());
    BindFrefToDITLitem(dialog_, 3, image, nullptr, nullptr);
    RedrawProxy(dialog_, 3);
    const DITLBinding& b = gProxyDataArray[3];
    EXPECT_EQ(BufferPixel(b, c.left, c.top), c.shown);
    EXPECT_EQ(BufferPixel(b, c.left + 1, c.top), (Pixel{0, 0, 0}));
    if (c.bpp == 1 || c.bpp == 3) {
      EXPECT_EQ(BufferPixel(b, c.left + c.width - 1, c.top + c.height - 1), (Pixel{255, 255, 255}));
    }
    if (c.left > 0) {  // the borders are black
      EXPECT_EQ(BufferPixel(b, c.left - 1, c.top), (Pixel{0, 0, 0}));
      EXPECT_EQ(BufferPixel(b, c.left + c.width, c.top), (Pixel{0, 0, 0}));
    }
    if (c.top > 0) {
      EXPECT_EQ(BufferPixel(b, c.left, c.top - 1), (Pixel{0, 0, 0}));
    }
    if (c.width == 199) {
      EXPECT_EQ(BufferPixel(b, 199, 149), (Pixel{0, 0, 0}));
    }
  }
  EXPECT_TRUE(alerts().empty());
}

// Buffer pixel (x, y) of a 300 x 200 item holds (x & 255, x >> 8, y), so
// that the window shows which buffer pixel each of its pixels came from.
TEST_F(ProxyBindingTest, DrawEnlargesTheCentreByTheZoomFactor) {
  // The binding keeps the address, so a change of zoom counts at the next _ProxyDraw without
  // binding or redrawing again. The variable must live as long as draws can happen.
  SInt32 zoom = 1;
  NamedImage* image = Image(300, 200, 3);
  std::vector<UInt8> row(300 * 3);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x) {
      row[x * 3] = UInt8(x & 255);
      row[x * 3 + 1] = UInt8(x >> 8);
      row[x * 3 + 2] = UInt8(y);
    }
    PutLine(image, 0, y, SInt32(row.size()), row.data());
  }
  BindFrefToDITLitem(dialog_, 7, image, &zoom, nullptr);
  RedrawProxy(dialog_, 7);
  const Rect item = ItemRect(7);
  const auto source = [&](int x, int y) {
    const Pixel p = WindowPixel(item.left + x, item.top + y);
    return std::pair<int, int>(p.r + 256 * p.g, p.b);
  };
  struct ZoomCase {
    SInt32 zoom;
    int left, top, right, bottom;  // the buffer part shown, inclusive
  };
  // The part shown reaches from the centre (150, 100) by half the item divided by the zoom,
  // rounded down. For zoom 8 that is 150 / 8 = 18 and 100 / 8 = 12: columns 132 to 167, rows 88 to
  // 111.
  for (const ZoomCase& z : {ZoomCase{1, 0, 0, 299, 199}, ZoomCase{2, 75, 50, 224, 149},
                            ZoomCase{3, 100, 67, 199, 132}, ZoomCase{8, 132, 88, 167, 111}}) {
    SCOPED_TRACE(z.zoom);
    zoom = z.zoom;
    _ProxyDraw(dialog_, 7);
    EXPECT_EQ(source(0, 0), std::make_pair(z.left, z.top));
    EXPECT_EQ(source(299, 199), std::make_pair(z.right, z.bottom));
  }
  zoom = 2;  // each buffer pixel becomes 2 x 2
  _ProxyDraw(dialog_, 7);
  EXPECT_EQ(source(1, 1), std::make_pair(75, 50));
  EXPECT_EQ(source(2, 3), std::make_pair(76, 51));
  // Without a zoom variable the factor is 1.
  BindFrefToDITLitem(dialog_, 7, image, nullptr, nullptr);
  // zoom still holds 2 here, so a binding that kept the old pointer would show (224, 149) in the
  // corner instead.
  RedrawProxy(dialog_, 7);
  _ProxyDraw(dialog_, 7);
  EXPECT_EQ(source(299, 199), std::make_pair(299, 199));
}

TEST_F(ProxyBindingTest, UnboundItemsAlertOnRedrawAndDrawNothing) {
  // The table now ends at record 3, so item 4 has no record at all. RedrawProxy reports that,
  // while _ProxyDraw must raise no alert and leave the window as it was.
  BindFrefToDITLitem(dialog_, 3, Image(200, 150, 3), nullptr, nullptr);
  const Rect item = ItemRect(4);
  const Pixel before = WindowPixel(item.left, item.top);
  RedrawProxy(dialog_, 4);
  ASSERT_EQ(alerts(), std::vector<std::string>{"BindFrefToDITLitem() was never called for this item"});
  _ProxyDraw(dialog_, 4);
  _ProxyDraw(dialog_, 12);  // beyond the table
  EXPECT_EQ(alerts().size(), 1u);
  EXPECT_EQ(WindowPixel(item.left, item.top), before);
}

TEST_F(ProxyBindingTest, RefusedBufferAlertsAndLeavesTheItemUnbound) {
  PlatformSetTempMemoryLimit(0);
  BindFrefToDITLitem(dialog_, 3, Image(200, 150, 3), nullptr, nullptr);
  ASSERT_EQ(alerts(), std::vector<std::string>{"QD Error from allocating a NewGWorld"});
  // The table is made even though the buffer is refused, and the record stays unbound. Of the two
  // alerts counted below, one comes from the bind and one from RedrawProxy.
  ASSERT_NE(gProxyDataArray, nullptr);
  EXPECT_EQ(gProxyDataArray[3].bound, 0);
  _ProxyDraw(dialog_, 3);
  RedrawProxy(dialog_, 3);
  EXPECT_EQ(alerts().size(), 2u);
}

}  // namespace
