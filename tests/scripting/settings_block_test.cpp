// The settings block: slot layout, counts, values of each kind and the
// strings that the block owns.
#include "scripting/settings_block.h"

#include "platform/control.h"
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <set>
#include <string>

// The block releases the strings it owns; this program puts its own DisposePtr
// in front of the platform's to see which blocks are released.
namespace {
// Checks the settings block through its functions and through its raw memory, where each slot is
// six 32-bit words. The first two slots are the header, inputs start at slot 2 and outputs follow
// the last input. The DisposePtr defined here notes each released pointer in this set and passes
// it on to the platform, which shows when owned strings are given back. The fixture clears the set
// after setting up its block, so a test sees only releases of its own.
std::multiset<const void*> gReleased;
}  // namespace

// C linkage gives this function the same symbol name as the platform's, so calls made by the
// block's code arrive here. Null is passed on but not noted. The set keeps addresses only and
// nothing reads through them after the release.
extern "C" void DisposePtr(Ptr p) {
  using Dispose = void (*)(Ptr);
  // RTLD_NEXT finds the next definition after this program's own; a plain lookup could return this
  // function and recurse without end. The static keeps the result, so the search runs once.
  static Dispose platformDispose = reinterpret_cast<Dispose>(dlsym(RTLD_NEXT, "DisposePtr"));
  if (p) gReleased.insert(p);
  platformDispose(p);
}

namespace {

const OSType kW1 = FOUR_CHAR_CODE("DOGa");
const OSType kW2 = FOUR_CHAR_CODE("DOGb");
const OSType kGain = FOUR_CHAR_CODE("DOGc");

// Gives the bit pattern of a float, to compare with words read from a slot. memcpy avoids reading
// a float through an integer pointer, and comparing bits tells 0 from -0.
UInt32 Bits(float f) {
  UInt32 w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

class SettingsBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    block = _AllocateSPBlock(22);
    ASSERT_NE(block, nullptr);
    InitializeSPSettings(block, FOUR_CHAR_CODE("udef"), false, false);
    // An allocator may hand out an address again, so releases noted before the test could be
    // mistaken for its own.
    gReleased.clear();
  }
  // Null is accepted here, so a test that disposes of the block itself sets the member to null.
  void TearDown() override { _DisposeSPBlock(block); }

  // Slot s as six words, read straight from the block's memory.
  const UInt32* SlotWords(SInt32 slot) const { return reinterpret_cast<const UInt32*>(block) + 6 * slot; }

  SPSettings* block = nullptr;
};

TEST(SettingsBlockAllocation, ZeroFilledRoomForSlotsAndTheirStrings) {
  SPSettings* block = _AllocateSPBlock(22);
  ASSERT_NE(block, nullptr);
  // Each slot has 24 bytes plus room for one string pointer. With 8-byte pointers this is 22 * 32
  // = 704 bytes.
  EXPECT_EQ(GetPtrSize(reinterpret_cast<Ptr>(block)), 22 * (24 + Size(sizeof(char*))));
  const UInt8* bytes = reinterpret_cast<const UInt8*>(block);
  for (Size i = 0; i < GetPtrSize(reinterpret_cast<Ptr>(block)); ++i) ASSERT_EQ(bytes[i], 0) << i;
  _DisposeSPBlock(block);
  _DisposeSPBlock(nullptr);
}

TEST(SettingsBlockAllocation, NullWhenMemoryIsShortOrNoRoomForHeader) {
  PlatformFaultReset();
  PlatformFaultArm(kPlatformFaultAllocation, 1, false);
  EXPECT_EQ(_AllocateSPBlock(22), nullptr);
  PlatformFaultReset();
  // The header needs two slots, so a count of 1 is refused, and so is a negative one.
  EXPECT_EQ(_AllocateSPBlock(1), nullptr);
  EXPECT_EQ(_AllocateSPBlock(-4), nullptr);
}

TEST_F(SettingsBlock, InitializeStoresHeaderAndForgetsEntries) {
  AddSPInputSettingFloat(block, kW1, 0.0f, 10.0f, 2.0f);
  AddSPOutputSettingLong(block, FOUR_CHAR_CODE("cnt "), 0, 9, 3);
  // A second initialization resets the counts and the header values but does not clear the slots.
  InitializeSPSettings(block, FOUR_CHAR_CODE("Fdog"), true, false);
  EXPECT_EQ(CountSPInputs(block), 0);
  EXPECT_EQ(CountSPOutputs(block), 0);
  EXPECT_EQ(GetSPNORVSignature(block), FOUR_CHAR_CODE("Fdog"));
  EXPECT_TRUE(SPNeedsMaskImage(block));
  EXPECT_FALSE(SPSkipWritebackStatus(block));
  EXPECT_EQ(SlotWords(2)[0], kW1);  // the old entry is still in its slot

  InitializeSPSettings(block, FOUR_CHAR_CODE("Fdog"), false, true);
  EXPECT_FALSE(SPNeedsMaskImage(block));
  EXPECT_TRUE(SPSkipWritebackStatus(block));
  // Header fields in order, in the first two slots.
  const UInt32* header = SlotWords(0);
  EXPECT_EQ(header[0], 0u);
  EXPECT_EQ(header[1], 0u);
  // Signature, mask flag and skip flag are words 2, 3 and 4 of the header. The arguments false and
  // true appear as the full words 0 and 1.
  EXPECT_EQ(header[2], FOUR_CHAR_CODE("Fdog"));
  EXPECT_EQ(header[3], 0u);
  EXPECT_EQ(header[4], 1u);
}

TEST_F(SettingsBlock, FloatInputsTakeIndicesAndSlotsInOrder) {
  struct Input {
    OSType key;
    float min, max, value;
  } inputs[] = {{kW1, 0.0f, 100.0f, 1.5f}, {kW2, 0.0f, 200.0f, 4.25f}, {kGain, 0.0f, 100.0f, 99.5f}};
  for (SInt32 i = 0; i < 3; ++i)
    EXPECT_EQ(AddSPInputSettingFloat(block, inputs[i].key, inputs[i].min, inputs[i].max, inputs[i].value), i);
  EXPECT_EQ(CountSPInputs(block), 3);
  for (SInt32 i = 0; i < 3; ++i) {
    // The first input is in slot 2, so input i is in slot 2 + i. Key and kind come first; words 3
    // to 5 hold min, max and value as float bits.
    const UInt32* w = SlotWords(2 + i);
    EXPECT_EQ(SPInputEntry(block, i), reinterpret_cast<const SPSetting*>(w));
    EXPECT_EQ(w[0], inputs[i].key);
    EXPECT_EQ(w[1], kSPKindFloat);
    EXPECT_EQ(w[2], 1u);
    EXPECT_EQ(w[3], Bits(inputs[i].min));
    EXPECT_EQ(w[4], Bits(inputs[i].max));
    EXPECT_EQ(w[5], Bits(inputs[i].value));
    EXPECT_EQ(GetSPInputSettingFloat(block, i), inputs[i].value);
  }
}

TEST_F(SettingsBlock, FloatValueIsStoredWithoutClamping) {
  AddSPInputSettingFloat(block, kW1, 0.0f, 10.0f, 5.0f);
  // Setting a value does not test the bounds: -3 and 1e30 are kept although the range is 0 to 10.
  // Bits are compared because the value must come back unchanged.
  for (float value : {-3.0f, 10.0f, 1e30f, 0.1f}) {
    SetSPInputSettingFloat(block, 0, value);
    EXPECT_EQ(Bits(GetSPInputSettingFloat(block, 0)), Bits(value));
  }
}

TEST_F(SettingsBlock, BooleanIsTrueForAnyNonzeroWord) {
  AddSPInputSettingBoolean(block, FOUR_CHAR_CODE("flag"), false);
  EXPECT_FALSE(GetSPInputSettingBoolean(block, 0));
  struct Case {
    UInt32 word;
    bool truth;
  } cases[] = {{0, false}, {1, true}, {2, true}, {0x100, true}, {0x80000000u, true}, {0xFFFFFFFFu, true}};
  for (const Case& c : cases) {
    // The word is written directly, since the setter takes only a Boolean. 0x100 and 0x80000000
    // have a zero low byte and would read as false if the word were cut to one byte before the
    // test.
    SPInputEntry(block, 0)->value = c.word;
    EXPECT_EQ(bool(GetSPInputSettingBoolean(block, 0)), c.truth) << std::hex << c.word;
  }
  const UInt32* w = SlotWords(2);
  EXPECT_EQ(w[1], kSPKindBool);
  EXPECT_EQ(w[3], 0u);
  EXPECT_EQ(w[4], 1u);
}

TEST_F(SettingsBlock, LongAndRadioValuesReadAsWords) {
  // A radio setting has no fixed kind: the caller's code is stored as the kind word itself.
  const OSType radioKind = FOUR_CHAR_CODE("rBmd");
  AddSPInputSettingLong(block, FOUR_CHAR_CODE("cnt "), -100, 100, -42);
  AddSPInputSettingRadio(block, FOUR_CHAR_CODE("mode"), radioKind, FOUR_CHAR_CODE("aaaa"), FOUR_CHAR_CODE("zzzz"),
                         FOUR_CHAR_CODE("mmmm"));
  EXPECT_EQ(GetSPInputSettingLong(block, 0), -42);
  EXPECT_EQ(SInt32(SlotWords(2)[3]), -100);
  EXPECT_EQ(SlotWords(3)[1], radioKind);
  // The getter returns a signed long, so codes are converted back to unsigned before they are
  // compared.
  EXPECT_EQ(UInt32(GetSPInputSettingLong(block, 1)), FOUR_CHAR_CODE("mmmm"));
}

TEST_F(SettingsBlock, StringIsCopiedAndOwnedByTheBlock) {
  std::string text(1000, 'p');
  AddSPInputSettingCString(block, FOUR_CHAR_CODE("path"), text.c_str());
  char* held = GetSPInputSettingCString(block, 0);
  ASSERT_NE(held, nullptr);
  EXPECT_NE(held, text.c_str());
  EXPECT_EQ(std::string(held), text);
  EXPECT_EQ(SlotWords(2)[1], kSPKindPath);

  // Storing the held string itself keeps its text.
  SetSPInputSettingCString(block, 0, held);
  EXPECT_EQ(std::string(GetSPInputSettingCString(block, 0)), text);
  EXPECT_EQ(gReleased.count(held), 1u);
}

TEST_F(SettingsBlock, NullStringReplacesAndReleasesNothingLater) {
  AddSPInputSettingCString(block, FOUR_CHAR_CODE("path"), "first");
  char* first = GetSPInputSettingCString(block, 0);

  SetSPInputSettingCString(block, 0, nullptr);
  EXPECT_EQ(GetSPInputSettingCString(block, 0), nullptr);
  EXPECT_EQ(gReleased.count(first), 1u);

  gReleased.clear();
  SetSPInputSettingCString(block, 0, "second");
  // After a null was stored the slot owns nothing, so storing the next string has nothing to
  // release.
  EXPECT_TRUE(gReleased.empty());
  ASSERT_NE(GetSPInputSettingCString(block, 0), nullptr);
  EXPECT_STREQ(GetSPInputSettingCString(block, 0), "second");
}

TEST_F(SettingsBlock, DisposeReleasesEveryStringAlsoOfForgottenEntries) {
  AddSPInputSettingCString(block, FOUR_CHAR_CODE("pth1"), "forgotten");
  char* forgotten = GetSPInputSettingCString(block, 0);
  // Initializing forgets the entry but leaves its string owned by the slot. The next setting put
  // into slot 2 releases it, even though that setting is a float.
  InitializeSPSettings(block, FOUR_CHAR_CODE("Fdog"), false, false);
  AddSPInputSettingFloat(block, kW1, 0.0f, 1.0f, 0.5f);  // in slot 2 now; the old string goes
  EXPECT_EQ(gReleased.count(forgotten), 1u);

  AddSPInputSettingCString(block, FOUR_CHAR_CODE("pth2"), "kept");
  char* kept = GetSPInputSettingCString(block, 1);
  AddSPOutputSettingCString(block, FOUR_CHAR_CODE("pth3"), "output");
  char* output = GetSPOutputSettingCString(block, 0);
  // Both counts are zero again, so disposal can find the two strings only by going through the
  // slots and not by the counts.
  InitializeSPSettings(block, FOUR_CHAR_CODE("Fdog"), false, false);

  Ptr whole = reinterpret_cast<Ptr>(block);
  _DisposeSPBlock(block);
  // Keeps TearDown from disposing of the block a second time. Its address was saved in whole for
  // the check below.
  block = nullptr;
  EXPECT_EQ(gReleased.count(kept), 1u);
  EXPECT_EQ(gReleased.count(output), 1u);
  EXPECT_EQ(gReleased.count(whole), 1u);
}

TEST_F(SettingsBlock, OutputsFollowTheLastInput) {
  AddSPInputSettingFloat(block, kW1, 0.0f, 1.0f, 0.25f);
  AddSPInputSettingLong(block, FOUR_CHAR_CODE("unCd"), 0, 5, 2);
  EXPECT_EQ(AddSPOutputSettingLong(block, FOUR_CHAR_CODE("cnt "), 0, 1000, 777), 0);
  EXPECT_EQ(CountSPOutputs(block), 1);
  // With two inputs in slots 2 and 3, the first output is in slot 4.
  EXPECT_EQ(SPOutputEntry(block, 0), reinterpret_cast<const SPSetting*>(SlotWords(4)));
  EXPECT_EQ(SlotWords(4)[0], FOUR_CHAR_CODE("cnt "));
  EXPECT_EQ(GetSPOutputSettingLong(block, 0), 777);

  EXPECT_EQ(AddSPOutputSettingFloat(block, FOUR_CHAR_CODE("area"), 0.0f, 1.0f, 0.75f), 1);
  EXPECT_EQ(AddSPOutputSettingBoolean(block, FOUR_CHAR_CODE("done"), true), 2);
  EXPECT_EQ(AddSPOutputSettingCString(block, FOUR_CHAR_CODE("name"), "result"), 3);
  EXPECT_EQ(GetSPOutputSettingFloat(block, 1), 0.75f);
  EXPECT_TRUE(GetSPOutputSettingBoolean(block, 2));
  EXPECT_STREQ(GetSPOutputSettingCString(block, 3), "result");
  // Output 3 is in slot 2 + 2 + 3 = 7.
  EXPECT_EQ(SlotWords(7)[0], FOUR_CHAR_CODE("name"));

  // An input added after the outputs takes the first output's slot.
  AddSPInputSettingFloat(block, kGain, 0.0f, 1.0f, 0.5f);
  // The new input overwrites the first output, and output index 0 now means slot 5, where 'area'
  // was stored. Inputs therefore have to be added before the outputs.
  EXPECT_EQ(SlotWords(4)[0], kGain);
  EXPECT_EQ(SPOutputEntry(block, 0), reinterpret_cast<const SPSetting*>(SlotWords(5)));
}

TEST_F(SettingsBlock, TwentySettingsFillTheBlock) {
  // Adding i to the key changes its last character code, which gives each setting a key of its
  // own.
  for (SInt32 i = 0; i < 10; ++i) AddSPInputSettingCString(block, FOUR_CHAR_CODE("inpt") + i, "in");
  for (SInt32 j = 0; j < 10; ++j) AddSPOutputSettingCString(block, FOUR_CHAR_CODE("outp") + j, "out");
  EXPECT_STREQ(GetSPInputSettingCString(block, 9), "in");
  EXPECT_STREQ(GetSPOutputSettingCString(block, 9), "out");
  // Ten inputs fill slots 2 to 11 and ten outputs slots 12 to 21, the last of the 22.
  EXPECT_EQ(SlotWords(21)[0], FOUR_CHAR_CODE("outp") + 9);
}

}  // namespace
