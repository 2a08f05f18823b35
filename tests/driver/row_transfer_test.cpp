// Rows on their way into the images: what the working copy, the alpha image
// and the mask record hold after the import, and the selection that the
// processing step derives.
#include <gtest/gtest.h>
#include <string.h>

#include "interface/run_context.h"
#include "driver/run_driver.h"
#include "tests/driver/test_host.h"
#include "interface/plugin_globals.h"
#include "imagestore/named_image.h"
#include "platform/control.h"

using namespace testhost;

namespace {

// Imports every row of doc through the host without advanceState and stops
// before the processing step.
struct Imported {
  // One continue call takes in one row, so doc.height calls bring the run just up to the
  // processing step. The next continue call would start the filter.
  explicit Imported(const Document& doc) : host(doc, NoAdvance()) {
    EXPECT_EQ(host.Call(filterSelectorStart), noErr);
    for (SInt32 r = 0; r < doc.height; r++) {
      host.Deliver();
      EXPECT_EQ(host.Call(filterSelectorContinue), noErr);
      host.StoreOut();
    }
    EXPECT_EQ(host.Globals().phase, kPhaseProcessing);
  }
  // The finishing call ends the run while host still exists, since members are destroyed after
  // this body. It works on the globals in the host's handle, so a test that changes its own copy
  // must store it back first.
  ~Imported() { host.Call(filterSelectorFinish); }
  static Options NoAdvance() {
    Options o;
    o.advanceState = false;
    return o;
  }
  // Takes the row's length from the image itself, so the size of the result also shows how many
  // bytes per pixel the import chose.
  std::vector<UInt8> Row(NamedImage* image, SInt32 row) {
    NamedImageInfo info;
    GetImageData(image, &info);
    std::vector<UInt8> bytes((size_t)info.width * info.bytesPerPixel);
    GetLine(image, 0, row, (SInt32)bytes.size(), bytes.data());
    return bytes;
  }
  // Declared before host so that the folder is set up before the first call to the plug-in and
  // outlives the last one.
  PrefsFolder prefs;
  Host host;
};

template <typename T>
std::vector<T> As(const std::vector<UInt8>& bytes) {
  std::vector<T> values(bytes.size() / sizeof(T));
  memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
  return values;
}

// T must match the document's sample size, as each value is copied over one sample. Planes beyond
// the given samples keep their random content.
template <typename T>
void SetPixel(Document* doc, SInt32 x, SInt32 y, std::vector<T> samples) {
  for (size_t p = 0; p < samples.size(); p++) memcpy(doc->Sample(x, y, (SInt32)p), &samples[p], sizeof(T));
}

// Only the working copy turns white: 10, 20, 30 with alpha 0 becomes 255 three times, while the
// alpha image still holds the 0.
TEST(ImportTest, TransparentPixelBecomesWhiteAndItsAlphaIsKept) {
  Document doc = RandomDocument(plugInModeRGBColor, 8, 4, 3, 1, 1);
  SetPixel<UInt8>(&doc, 0, 0, {10, 20, 30, 0});
  SetPixel<UInt8>(&doc, 1, 0, {40, 50, 60, 255});
  SetPixel<UInt8>(&doc, 2, 0, {70, 80, 90, 255});
  Imported run(doc);
  PluginGlobals g = run.host.Globals();
  EXPECT_EQ(run.Row(g.workingImage, 0), (std::vector<UInt8>{255, 255, 255, 40, 50, 60, 70, 80, 90}));
  EXPECT_EQ(run.Row(g.alphaImage, 0), (std::vector<UInt8>{0, 255, 255}));
  EXPECT_EQ(g.transparencySeen, 1);
}

// The second extra plane is 0 throughout row 0, yet no transparency is recorded, because only the
// first one counts. Its values 1, 2 and 3 are nearly transparent but not 0, so those pixels keep
// their colours.
TEST(ImportTest, OpaqueRowsLeaveTransparencyUnseen) {
  Document doc = RandomDocument(plugInModeGray16, 16, 3, 2, 2, 1);
  SetPixel<UInt16>(&doc, 0, 0, {100, 1, 0});
  SetPixel<UInt16>(&doc, 1, 0, {200, 32768, 0});
  SetPixel<UInt16>(&doc, 0, 1, {300, 2, 5});
  SetPixel<UInt16>(&doc, 1, 1, {400, 3, 6});
  Imported run(doc);
  PluginGlobals g = run.host.Globals();
  EXPECT_EQ(g.transparencySeen, 0);
  EXPECT_EQ(As<UInt16>(run.Row(g.workingImage, 0)), (std::vector<UInt16>{100, 200}));
  // The extra samples of each pixel stay together.
  EXPECT_EQ(As<UInt16>(run.Row(g.alphaImage, 1)), (std::vector<UInt16>{2, 5, 3, 6}));
}

// White at 16 bits is 32768, the top of the sample range used here, and not 65535.
TEST(ImportTest, TransparentSixteenBitGreyBecomes32768) {
  Document doc = RandomDocument(plugInModeGray16, 16, 2, 2, 1, 1);
  SetPixel<UInt16>(&doc, 0, 0, {1234, 0});
  SetPixel<UInt16>(&doc, 1, 0, {4321, 0});
  Imported run(doc);
  EXPECT_EQ(As<UInt16>(run.Row(run.host.Globals().workingImage, 0)), (std::vector<UInt16>{32768, 32768}));
}

// The second pixel has alpha 0.0 and so becomes white, which is 255 on this scale. The extra plane
// is scaled too: 0.25 is held as 63.75.
TEST(ImportTest, FloatSamplesAreHeldTimes255) {
  Document doc = RandomDocument(plugInModeRGB96, 32, 4, 2, 1, 1);
  SetPixel<float>(&doc, 0, 0, {0.5f, 0.1f, 1.0f, 0.25f});
  SetPixel<float>(&doc, 1, 0, {0.2f, 0.3f, 0.4f, 0.0f});
  Imported run(doc);
  PluginGlobals g = run.host.Globals();
  EXPECT_EQ(As<float>(run.Row(g.workingImage, 0)),
            (std::vector<float>{0.5f * 255.0f, 0.1f * 255.0f, 255.0f, 255.0f, 255.0f, 255.0f}));
  EXPECT_EQ(As<float>(run.Row(g.alphaImage, 0)), (std::vector<float>{0.25f * 255.0f, 0.0f}));
}

TEST(ImportTest, CMYKIsHeldAsThreeSamplesAndMultichannelAsItCame) {
  Document cmyk = RandomDocument(plugInModeCMYKColor, 8, 4, 5, 1, 3);
  {
    Imported run(cmyk);
    // Five pixels of three samples make 15 bytes; the four CMYK samples would make 20.
    EXPECT_EQ(run.Row(run.host.Globals().workingImage, 0).size(), 15u);
  }
  Document multi = RandomDocument(plugInModeMultichannel, 8, 7, 5, 2, 3);
  Imported run(multi);
  // With a height of 2, everything after the first RowBytes() bytes is row 1.
  std::vector<UInt8> row1(multi.pixels.begin() + multi.RowBytes(), multi.pixels.end());
  EXPECT_EQ(run.Row(run.host.Globals().workingImage, 1), row1);
  // All seven planes count as colour, so nothing is left for an alpha image.
  EXPECT_EQ(run.host.Globals().alphaImage, nullptr);
}

TEST(ImportTest, MaskRowsAreStoredAndAndedTogether) {
  struct Case {
    UInt8 odd;
    UInt8 maskAnd;
    Boolean handedOn;
  } cases[] = {{255, 255, 0}, {128, 128, 0}, {127, 127, 1}, {0, 0, 1}};
  for (const Case& c : cases) {
    Document doc = RandomDocument(plugInModeGrayScale, 8, 1, 4, 3, 1);
    doc.mask.assign(12, 255);
    // Index 7 is the last pixel of row 1, as 4 * 1 + 3 = 7. The other eleven bytes are 255, so the
    // AND over all rows equals this byte.
    doc.mask[7] = c.odd;
    Imported run(doc);
    PluginGlobals g = run.host.Globals();
    EXPECT_EQ(g.maskAnd, c.maskAnd);
    EXPECT_EQ(run.Row(g.selectionImage, 1), (std::vector<UInt8>{255, 255, 255, c.odd}));
    // The processing step hands on only a mask that leaves something out.
    run.host.Deliver();
    // This call runs the processing step, which decides by the AND of the mask: 128 counts as
    // everything selected, 127 as something left out.
    run.host.Call(filterSelectorContinue);
    EXPECT_EQ(run.host.Globals().hostMaskUsed, c.handedOn) << (int)c.odd;
  }
}

// The selection that the processing step builds from the first extra plane,
// at each sample size; a host mask that selects something wins.
TEST(SelectionTest, TransparencyGivesTheSelection) {
  // Samples are scaled to 0..255 and cut off, not rounded: 16384 * 255 / 32768 is 127.5 and gives
  // 127, and 385 gives 2.996 and so 2. Float 0.999 gives 254.745 and so 254. Bytes are taken as
  // they are.
  struct Case {
    SInt32 depth;
    SInt16 mode;
    std::vector<double> alpha;  // first extra sample of each pixel
    std::vector<UInt8> selection;
  } cases[] = {
      {8, plugInModeGrayScale, {0, 1, 128, 255}, {0, 1, 128, 255}},
      {16, plugInModeGray16, {0, 16384, 32768, 385, 256}, {0, 127, 255, 2, 1}},
      {32, plugInModeGray32, {0.0, 0.5, 1.0, 0.999}, {0, 127, 255, 254}},
  };
  for (const Case& c : cases) {
    const SInt32 width = (SInt32)c.alpha.size();
    // Three planes in a grey mode mean one of colour and two extra ones. The second extra plane
    // stays random and must not affect the selection.
    Document doc = RandomDocument(c.mode, c.depth, 3, width, 2, 1);
    for (SInt32 y = 0; y < 2; y++)
      for (SInt32 x = 0; x < width; x++) {
        UInt8* at = doc.Sample(x, y, 1);
        if (c.depth == 8) *at = (UInt8)c.alpha[x];
        if (c.depth == 16) {
          UInt16 v = (UInt16)c.alpha[x];
          memcpy(at, &v, 2);
        }
        if (c.depth == 32) {
          float v = (float)c.alpha[x];
          memcpy(at, &v, 4);
        }
      }
    Imported run(doc);
    PluginGlobals g = run.host.Globals();
    // Globals() gives a copy. It is used here outside a host call, so it gets the host's record
    // before the layout is worked out.
    g.filterRecord = &run.host.record;
    ASSERT_EQ(g.transparencySeen, 1);
    RunLayout layout;
    ASSERT_EQ(GetRunLayout(&g, &layout), noErr);
    RunContext context;
    BuildRunContext(&g, &layout, &context);
    ASSERT_NE(context.selectionImage, nullptr) << c.depth;
    EXPECT_EQ(context.hostMaskUsed, 0);
    EXPECT_EQ(context.transparencySeen, 1);
    if (c.depth == 8) {
      // At 8 bits the alpha image itself serves as the selection and no new image is made. The
      // context then only borrows it, so it must not be disposed of a second time as a selection.
      EXPECT_EQ(context.selectionImage, g.alphaImage);
      EXPECT_EQ(g.selectionImage, nullptr);
    } else {
      // At the other depths a new image with one byte per pixel is made, and the globals own it.
      EXPECT_EQ(context.selectionImage, g.selectionImage);
      NamedImageInfo info;
      GetImageData(context.selectionImage, &info);
      EXPECT_EQ(info.bytesPerPixel, 1);
      EXPECT_EQ(run.Row(context.selectionImage, 1), c.selection) << c.depth;
    }
    // Only the first extra plane counts; the record keeps what it now owns.
    memcpy(*(Handle)run.host.data, &g, sizeof g);
  }
}

TEST(SelectionTest, HostMaskWinsAndNoTransparencyMeansNoSelection) {
  struct Case {
    const char* what;
    bool transparent;
    UInt8 maskByte;  // 0: no mask
    bool selection;
    bool fromMask;
  } cases[] = {{"opaque, no mask", false, 0, false, false},
               {"transparent, mask selecting some", true, 100, true, true},
               {"transparent, mask selecting all", true, 200, true, false}};
  for (const Case& c : cases) {
    Document doc = RandomDocument(plugInModeRGB48, 16, 4, 6, 2, 1);
    for (SInt32 x = 0; x < 6; x++)
      for (SInt32 y = 0; y < 2; y++) {
        // Column 2 is fully transparent in both rows and every other pixel is opaque, so a
        // selection made from it reads 255 except for one 0 per row.
        UInt16 alpha = c.transparent && x == 2 ? 0 : 32768;
        memcpy(doc.Sample(x, y, 3), &alpha, 2);
      }
    // A mask of 100 lies below 128 and leaves something out, so it wins. A mask of 200 counts as
    // selecting everything, and the transparency is used instead.
    if (c.maskByte != 0) doc.mask.assign(12, c.maskByte);
    Imported run(doc);
    PluginGlobals g = run.host.Globals();
    g.filterRecord = &run.host.record;
    // Kept from before the build, which can put another image into g.selectionImage, so that the
    // check below compares with the host's own mask.
    NamedImage* hostMask = g.selectionImage;
    RunLayout layout;
    ASSERT_EQ(GetRunLayout(&g, &layout), noErr);
    RunContext context;
    BuildRunContext(&g, &layout, &context);
    EXPECT_EQ(context.selectionImage != nullptr, c.selection) << c.what;
    if (c.fromMask) {
      EXPECT_EQ(context.selectionImage, hostMask) << c.what;
    }
    if (c.selection && !c.fromMask) {
      EXPECT_EQ(run.Row(context.selectionImage, 0), (std::vector<UInt8>{255, 255, 0, 255, 255, 255})) << c.what;
    }
    EXPECT_EQ(context.hostMaskUsed, c.fromMask ? 1 : 0) << c.what;
    // The build may have changed the images in this copy. Storing it in the host's handle lets the
    // finishing call in the destructor find the current ones.
    memcpy(*(Handle)run.host.data, &g, sizeof g);
  }
}

TEST(SelectionTest, SelectionImageThatCannotBeMadeLeavesNone) {
  Document doc = RandomDocument(plugInModeGray16, 16, 2, 6, 2, 1);
  UInt16 zero = 0;
  // One transparent pixel is enough to make the build want a selection image, so the failing
  // allocation is really reached.
  memcpy(doc.Sample(0, 0, 1), &zero, 2);
  Imported run(doc);
  PluginGlobals g = run.host.Globals();
  g.filterRecord = &run.host.record;
  RunLayout layout;
  ASSERT_EQ(GetRunLayout(&g, &layout), noErr);
  RunContext context;
  PlatformFaultReset();
  // The last argument makes the fault last, so the first allocation and those after it fail until
  // the reset.
  PlatformFaultArm(kPlatformFaultAllocation, 1, true);
  BuildRunContext(&g, &layout, &context);
  PlatformFaultReset();
  // A selection that cannot be made is no error: the context and the globals both hold null, and
  // the run can go on without one.
  EXPECT_EQ(context.selectionImage, nullptr);
  EXPECT_EQ(g.selectionImage, nullptr);
  memcpy(*(Handle)run.host.data, &g, sizeof g);
}

}  // namespace
