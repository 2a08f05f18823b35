// The filter's hooks: the settings they name, the parameter handle, the
// values they filter with, and what a dialog request does.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "interface/run_context.h"
#include "filter/dog_filter.h"
#include "filter/dog_hooks.h"
#include "filter/dog_settings.h"
#include "imagestore/named_image.h"
#include "platform/control.h"
#include "platform/memory.h"
#include "scripting/settings_block.h"
#include "tests/imagestore/image_test_support.h"
#include "tests/random_images.h"

namespace {

// Settings entries keep their bounds as raw 32-bit words. Copying the bytes reads such a word as a
// float without a numeric conversion: 0x3F800000 gives 1.0, not 1065353216.
float FloatOf(UInt32 word) {
  float f;
  memcpy(&f, &word, 4);
  return f;
}

// Zeroing the whole context lets a test set just the fields it needs. The fixture owns the block
// and disposes of it when it goes out of scope, so it must not be copied: two copies would dispose
// of the same block.
struct Fixture {
  Fixture() {
    memset(&context, 0, sizeof(context));
    block = _AllocateSPBlock(22);
  }
  ~Fixture() { _DisposeSPBlock(block); }
  RunContext context;
  SPSettings* block;
};

// A random image in a named image.
NamedImage* RandomImage(SInt16 width, SInt16 height, SInt16 samples, SInt16 bps, unsigned seed) {
  NamedImage* image = nullptr;
  // MakeImage takes bytes per pixel, so three 16-bit samples give 6. A failure is recorded without
  // stopping the test, and the caller then gets null. Otherwise the caller owns the image and must
  // toss it.
  EXPECT_EQ(MakeImage(width, height, (SInt16)(samples * bps), &image), noErr);
  if (image != nullptr) imagetest::PutImageRows(image, fixtures::RandomImage(width, height, samples, bps, seed));
  return image;
}

std::vector<UInt8> Pixels(NamedImage* image) {
  NamedImageInfo info;
  GetImageData(image, &info);
  // The rows are packed without gaps, so two images of the same size compare equal exactly when
  // their pixels do. A 20 x 9 image of three 8-bit samples gives 540 bytes.
  std::vector<UInt8> all((size_t)info.width * info.height * info.bytesPerPixel);
  for (SInt32 y = 0; y < info.height; y++)
    GetLine(image, 0, y, info.width * info.bytesPerPixel, all.data() + (size_t)y * info.width * info.bytesPerPixel);
  return all;
}

// Goes through Pixels and PutLine into a newly made image, so filtering one leaves the other
// alone. The caller tosses both.
NamedImage* CopyOf(NamedImage* image) {
  NamedImageInfo info;
  GetImageData(image, &info);
  NamedImage* copy = nullptr;
  EXPECT_EQ(MakeImage(info.width, info.height, info.bytesPerPixel, &copy), noErr);
  std::vector<UInt8> all = Pixels(image);
  for (SInt32 y = 0; y < info.height; y++)
    PutLine(copy, 0, y, info.width * info.bytesPerPixel, all.data() + (size_t)y * info.width * info.bytesPerPixel);
  return copy;
}

TEST(HooksTest, DefaultSettingsAreTheLastUsedValuesWithTheHooksRanges) {
  Fixture f;
  // Three different values, so that a mix-up between settings would show. All are exact in binary,
  // which lets the test compare them with plain equality.
  SetPrefFloat(&f.context, kPrefLastW1, 1.5f);
  SetPrefFloat(&f.context, kPrefLastW2, 2.5f);
  SetPrefFloat(&f.context, kPrefLastGain, 250.0f);
  InitializeSPSettings(f.block, FOUR_CHAR_CODE("udef"), false, false);
  EXPECT_EQ(GetDefaultSettings(&f.context, f.block), 0);
  EXPECT_EQ(GetSPNORVSignature(f.block), FOUR_CHAR_CODE("Fdog"));
  EXPECT_EQ(CountSPInputs(f.block), 3);
  EXPECT_EQ(CountSPOutputs(f.block), 0);
  EXPECT_FALSE(SPNeedsMaskImage(f.block));
  EXPECT_FALSE(SPSkipWritebackStatus(f.block));
  struct Expected {
    const char* key;
    float value;
  } expected[] = {{"DOGa", 1.5f}, {"DOGb", 2.5f}, {"DOGc", 250.0f}};
  for (SInt32 i = 0; i < 3; i++) {
    SPSetting* entry = SPInputEntry(f.block, i);
    EXPECT_EQ(entry->key, FOUR_CHAR_CODE(expected[i].key));
    EXPECT_EQ(entry->kind, kSPKindFloat);
    // Bounds that take every number: the hooks hold played-back values to the range.
    EXPECT_EQ(FloatOf(entry->min), -HUGE_VALF);
    EXPECT_EQ(FloatOf(entry->max), HUGE_VALF);
    EXPECT_EQ(GetSPInputSettingFloat(f.block, i), expected[i].value);
  }
}

TEST(HooksTest, ParametersHandleHoldsZeroOrTheRunEndsWithMemoryFull) {
  Fixture f;
  Handle h = nullptr;
  EXPECT_EQ(GetParameters(nullptr, &f.context, &h, f.block, true), 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 2);
  EXPECT_EQ(*(SInt16*)*h, 0);
  DisposeHandle(h);

  // A marker that is not null and is never dereferenced. It shows that a failed call leaves the
  // caller's handle variable unwritten, which a null start value could not tell from a handle set
  // to null.
  Handle untouched = (Handle)0x1;
  PlatformFaultReset();
  PlatformFaultArm(kPlatformFaultAllocation, 1, false);
  EXPECT_EQ(GetParameters(nullptr, &f.context, &untouched, f.block, true), memFullErr);
  PlatformFaultReset();
  EXPECT_EQ(untouched, (Handle)0x1);
}

// The filter's three settings in the block, with the table's keys and ranges.
void AddDogSettings(SPSettings* block, float w1, float w2, float gain) {
  // The order must match the rows of kDogSettings, because value i is stored under the key and
  // range of row i.
  const float values[kDogSettingCount] = {w1, w2, gain};
  for (SInt32 i = 0; i < kDogSettingCount; i++)
    AddSPInputSettingFloat(block, kDogSettings[i].key, kDogSettings[i].minimum, kDogSettings[i].maximum, values[i]);
}

// Without the dialog the values are held to their ranges for the filter
// while the block keeps what it had.
TEST(HooksTest, ValuesOutsideTheirRangesAreHeldForTheFilter) {
  struct Case {
    float w1, w2, gain;     // in the block
    float fw1, fw2, fgain;  // what the filter gets
  };
  const DogSetting &w1 = kDogSettings[kDogIndexW1], &w2 = kDogSettings[kDogIndexW2], &g = kDogSettings[kDogIndexGain];
  // The cases cover values above, below and at neither end of the ranges, with infinities going to
  // the nearest bound. NaN compares false with both bounds, so it has its own replacement,
  // whenNotNumber.
  const Case cases[] = {
      {w1.maximum + 3, 4.0f, 100.0f, w1.maximum, 4.0f, 100.0f},
      {w1.minimum - 1, w2.maximum + 1, g.maximum + 50, w1.minimum, w2.maximum, g.maximum},
      {NAN, NAN, NAN, w1.whenNotNumber, w2.whenNotNumber, g.whenNotNumber},
      {1.0f, w2.minimum - 0.5f, g.minimum - 3, 1.0f, w2.minimum, g.minimum},
      {INFINITY, 2.0f, -INFINITY, w1.maximum, 2.0f, g.minimum},
  };
  for (const Case& c : cases) {
    for (SInt16 bps : {1, 2}) {
      Fixture f;
      AddDogSettings(f.block, c.w1, c.w2, c.gain);
      f.context.width = 20;
      f.context.height = 9;
      f.context.colourPlanes = 3;
      NamedImage* image = RandomImage(20, 9, 3, bps, 5);
      // The copy has to be taken before either call, since both filter their image in place.
      NamedImage* expected = CopyOf(image);
      // The expected pixels come from the filter itself, called directly with values already in
      // range. The hook gets the raw values through the block, so equal pixels mean it held them
      // to the same numbers.
      if (bps == 1)
        ASSERT_EQ(DOG8(expected, &f.context, c.fw1, c.fw2, c.fgain, 0), 0);
      else
        ASSERT_EQ(DOG16(expected, &f.context, c.fw1, c.fw2, c.fgain), 0);
      SInt32 err = bps == 1 ? ProcessImage(image, &f.context, nullptr, f.block, true)
                            : ProcessImage16_48(image, &f.context, nullptr, f.block, true);
      EXPECT_EQ(err, 0);
      EXPECT_EQ(Pixels(image), Pixels(expected)) << c.w1 << " " << c.w2 << " " << c.gain << " bps " << bps;
      float held[3] = {c.w1, c.w2, c.gain};
      for (SInt32 i = 0; i < 3; i++) {
        float now = GetSPInputSettingFloat(f.block, i);
        // NaN is unequal even to itself, so the case with three NaNs needs the second test to
        // count as unchanged.
        EXPECT_TRUE(now == held[i] || (isnan(now) && isnan(held[i])));
      }
      TossImage(image);
      TossImage(expected);
    }
  }
}

// A run that asks for the dialog where none can be made (this test opens no
// dialog resources) ends as a cancelled dialog would, with the image, the
// block and the last-used values as they were.
TEST(HooksTest, ARequestedDialogEndsAsCancelledAndChangesNothing) {
  // Each sample size has its own entry point, so both are run.
  for (SInt16 bps : {1, 2}) {
    Fixture f;
    AddDogSettings(f.block, 1.0f, 4.0f, 100.0f);
    f.context.width = 20;
    f.context.height = 4;
    f.context.colourPlanes = 1;
    // Differs from the 1.0 in the block, so copying either way would show: the block would read
    // 3.0, or the last-used value 1.0.
    SetPrefFloat(&f.context, kPrefLastW1, 3.0f);
    NamedImage* image = RandomImage(20, 4, 1, bps, 6);
    std::vector<UInt8> before = Pixels(image);
    SInt32 err = bps == 1 ? ProcessImage(image, &f.context, nullptr, f.block, false)
                          : ProcessImage16_48(image, &f.context, nullptr, f.block, false);
    EXPECT_EQ(err, userCanceledErr);
    EXPECT_EQ(Pixels(image), before);
    EXPECT_EQ(GetSPInputSettingFloat(f.block, 0), 1.0f);
    EXPECT_EQ(GetPrefFloat(&f.context, kPrefLastW1), 3.0f);
    TossImage(image);
  }
}

TEST(HooksTest, TheFiltersAnswerIsPassedOn) {
  Fixture f;
  AddDogSettings(f.block, 1.0f, 4.0f, 100.0f);
  f.context.width = 14;
  f.context.height = 3;
  f.context.colourPlanes = 3;
  // Width 14 is one short of the 15 columns the kernel spans, which the filter answers with
  // userCanceledErr. The last argument, true, asks for no dialog, so the code can't come from one.
  NamedImage* narrow = RandomImage(14, 3, 3, 1, 7);
  EXPECT_EQ(ProcessImage(narrow, &f.context, nullptr, f.block, true), userCanceledErr);
  TossImage(narrow);
}

}  // namespace
