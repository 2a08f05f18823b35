// Copies, conversions and joins of counted and zero-terminated strings, with
// the cutting rules at their limits.
#include "textio/strings.h"

#include "platform/control.h"
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

// DisposeCString overwrites a block just before it releases it. What it wrote
// can only be seen at the release itself, so this test program puts its own
// DisposePtr in front of the platform's: it copies the block's bytes and then
// passes the call on.
namespace {
// Every DisposePtr that reaches this program's definition passes the spy, so it records only while
// a test has armed it around one call.
bool gSpyArmed = false;
std::string gBytesAtRelease;
}  // namespace

// Needs C linkage and the platform's exact name and signature to take its place. The platform's
// own function must come from a shared library, since RTLD_NEXT looks for the next definition in
// load order.
extern "C" void DisposePtr(Ptr p) {
  using Dispose = void (*)(Ptr);
  // Looked up once, at the first release, and kept for all later ones.
  static Dispose platformDispose = reinterpret_cast<Dispose>(dlsym(RTLD_NEXT, "DisposePtr"));
  // The copy has to come before the call is passed on, because the block is gone afterwards. It
  // covers the whole block by its size and not just the text up to the NUL.
  if (gSpyArmed && p) gBytesAtRelease.assign(p, size_t(GetPtrSize(p)));
  platformDispose(p);
}

namespace {

std::string Repeat(char c, size_t n) { return std::string(n, c); }
// The alphabet repeats, so a shifted copy shows up. Letters(n) is also the start of any longer
// one, which makes Letters(513) the right result for Letters(600) cut to 513.
std::string Letters(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += char('a' + i % 26);
  return s;
}

// A counted string built from text, in a full 256-byte buffer.
std::vector<unsigned char> Counted(const std::string& text) {
  // The filler 0xEE is neither 0 nor a letter, so code that relies on a NUL behind the text or
  // copies too much is noticed. Text may have at most 255 characters, to fit the length byte and
  // the buffer.
  std::vector<unsigned char> p(256, 0xEE);
  p[0] = UInt8(text.size());
  std::memcpy(p.data() + 1, text.data(), text.size());
  return p;
}
std::string TextOf(const unsigned char* counted) { return std::string(reinterpret_cast<const char*>(counted + 1), counted[0]); }

TEST(AllocateCString, GivesZeroFilledBlockOfCapacity) {
  char* s = AllocateCString(514);
  ASSERT_NE(s, nullptr);
  // The capacity is the whole block, with the place for the NUL already in it.
  EXPECT_EQ(GetPtrSize(s), 514);
  EXPECT_EQ(std::string(s, 514), std::string(514, '\0'));
  DisposeCString(s);
}

TEST(AllocateCString, NullWhenMemoryIsShortOrCapacityHoldsNothing) {
  PlatformFaultReset();
  PlatformFaultArm(kPlatformFaultAllocation, 1, false);
  EXPECT_EQ(AllocateCString(514), nullptr);
  // The fault is cleared first, so that the null results below come from the capacities 0 and -5
  // alone.
  PlatformFaultReset();
  EXPECT_EQ(AllocateCString(0), nullptr);
  EXPECT_EQ(AllocateCString(-5), nullptr);
}

// "<deleted>" with its NUL takes 10 bytes. A block of 10 or more gets all of it, while one of 9 or
// fewer gets just a NUL in its first byte. The bytes behind what was written keep their 'x', 504
// of them in the block of 514.
TEST(DisposeCString, OverwritesBeforeRelease) {
  struct Case {
    Size blockSize;
    std::string seenAtRelease;  // the block's bytes when it is released
  } cases[] = {
      {514, "<deleted>" + std::string(1, '\0') + Repeat('x', 514 - 10)},
      {10, "<deleted>" + std::string(1, '\0')},
      {9, std::string(1, '\0') + Repeat('x', 8)},
      {6, std::string(1, '\0') + Repeat('x', 5)},
      {1, std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    char* s = AllocateCString(SInt32(c.blockSize));
    ASSERT_NE(s, nullptr);
    // A new block is all zeros, which would hide a missing NUL and the bytes left alone, so it is
    // filled with 'x' first.
    std::memset(s, 'x', size_t(c.blockSize));
    gSpyArmed = true;
    // A marker that none of the cases expects, so a release that never happens fails the
    // comparison.
    gBytesAtRelease = "not released";
    DisposeCString(s);
    gSpyArmed = false;
    EXPECT_EQ(gBytesAtRelease, c.seenAtRelease) << "block of " << c.blockSize;
  }
  gSpyArmed = true;
  gBytesAtRelease = "not released";
  DisposeCString(nullptr);
  gSpyArmed = false;
  // A null string releases no block, so the marker stays.
  EXPECT_EQ(gBytesAtRelease, "not released");
}

TEST(DuplicateCString, CutsToCapacityAndAlwaysEndsWithNul) {
  struct Case {
    std::string source;
    // Counts the NUL: capacity 3 keeps "ab" of "abc", and 4 is the first that holds it whole.
    SInt32 capacity;
    std::string result;
  } cases[] = {
      {Letters(600), 514, Letters(513)},
      {Letters(513), 514, Letters(513)},
      {Letters(514), 514, Letters(513)},
      {"abc", 1, ""},
      {"", 1, ""},
      {"abc", 3, "ab"},
      {"abc", 4, "abc"},
      {"abc", 10, "abc"},
  };
  for (const Case& c : cases) {
    // The 8 spare bytes lie beyond the capacity, and the loop below checks them together with the
    // unused part inside it.
    std::vector<char> destination(size_t(c.capacity) + 8, '#');
    DuplicateCString(c.source.c_str(), destination.data(), c.capacity);
    EXPECT_EQ(std::string(destination.data()), c.result) << c.source.size() << " into " << c.capacity;
    // Nothing is written after the NUL.
    for (size_t i = c.result.size() + 1; i < destination.size(); ++i)
      ASSERT_EQ(destination[i], '#') << c.source.size() << " into " << c.capacity << " at " << i;
  }
}

TEST(DuplicateCString, NullArgumentsAndNoCapacity) {
  char destination[8] = "zzzzzzz";
  DuplicateCString(nullptr, destination, 8);
  // A null source counts as an empty string, so the destination is emptied and not left as it was.
  EXPECT_STREQ(destination, "");

  std::memcpy(destination, "zzzzzzz", 8);
  DuplicateCString("abc", destination, 0);
  DuplicateCString("abc", destination, -1);
  // With no room even for the NUL, not a single byte is written.
  EXPECT_STREQ(destination, "zzzzzzz");
  DuplicateCString("abc", nullptr, 8);  // does nothing
}

TEST(DuplicatePString, CopiesLengthAndCharactersOnly) {
  for (const std::string& text : {std::string(), std::string("hello"), Letters(255)}) {
    std::vector<unsigned char> source = Counted(text);
    // Filled differently from the 0xEE behind the source text, so copying all 256 bytes would be
    // seen in the loop below.
    std::vector<unsigned char> destination(256, 0x55);
    DuplicatePString(source.data(), destination.data());
    EXPECT_EQ(TextOf(destination.data()), text);
    for (size_t i = text.size() + 1; i < 256; ++i) ASSERT_EQ(destination[i], 0x55) << i;
  }
  std::vector<unsigned char> source = Counted("abc");
  DuplicatePString(source.data(), nullptr);  // does nothing
}

TEST(ConvertCStringToPString, KeepsAtMost255Characters) {
  struct Case {
    std::string text;
    std::string counted;
  } cases[] = {
      {"", ""},
      {"hello", "hello"},
      {Letters(255), Letters(255)},
      {Letters(256), Letters(255)},
      {Letters(300), Letters(255)},
  };
  for (const Case& c : cases) {
    std::vector<char> buffer(c.text.begin(), c.text.end());
    // The conversion works in place: the characters move up one byte and the length takes the
    // first, so the room of the NUL is just enough and nothing may be written beyond it.
    buffer.push_back('\0');  // exactly the room the string had
    ConvertCStringToPString(buffer.data());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(buffer.data());
    EXPECT_EQ(TextOf(p), c.counted) << c.text.size() << " characters";
  }
  ConvertCStringToPString(nullptr);
}

TEST(ConvertPStringToCString, MovesCharactersAndAppendsNul) {
  for (const std::string& text : {std::string(), std::string("x"), Letters(255)}) {
    std::vector<unsigned char> p = Counted(text);
    ConvertPStringToCString(p.data());
    // Here the characters move down one byte. With 255 of them the NUL lands in the last byte of
    // the 256.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data())), text);
  }
  ConvertPStringToCString(nullptr);
}

TEST(ConvertStrings, LongTextSurvivesRoundTripCutTo255) {
  std::string text = Letters(300);
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  ConvertCStringToPString(buffer.data());
  ConvertPStringToCString(reinterpret_cast<unsigned char*>(buffer.data()));
  // The cut happens on the way to the counted string, and the way back loses nothing more. Its NUL
  // at index 255 hides the rest of the 301-byte buffer.
  EXPECT_EQ(std::string(buffer.data()), Letters(255));
}

// The first part is kept whole and the second gets the places left: after 200 characters there are
// 55, after 155 there are exactly the 100 needed, and after 255 there are none.
TEST(ConcatPStrings, CutsSecondPartAt255) {
  struct Case {
    std::string first, second, result;
  } cases[] = {
      {"abc", "defg", "abcdefg"},
      {"", "", ""},
      {Repeat('a', 200), Letters(100), Repeat('a', 200) + Letters(55)},
      {Repeat('a', 155), Letters(100), Repeat('a', 155) + Letters(100)},
      {Repeat('a', 255), "more", Repeat('a', 255)},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> first = Counted(c.first), second = Counted(c.second), result(256, 0);
    ConcatPStrings(first.data(), second.data(), result.data());
    EXPECT_EQ(TextOf(result.data()), c.result) << c.first.size() << " + " << c.second.size();
  }
}

TEST(ConcatPStrings, NullOperandsCountAsEmptyAndResultMayBeEitherOperand) {
  std::vector<unsigned char> text = Counted("abc"), result(256, 0);
  ConcatPStrings(nullptr, text.data(), result.data());
  EXPECT_EQ(TextOf(result.data()), "abc");
  ConcatPStrings(text.data(), nullptr, result.data());
  EXPECT_EQ(TextOf(result.data()), "abc");
  ConcatPStrings(text.data(), text.data(), nullptr);  // does nothing

  std::vector<unsigned char> growing = Counted(Repeat('a', 250)), tail = Counted("bcdefgh");
  ConcatPStrings(growing.data(), tail.data(), growing.data());
  // Appending in place: 250 characters leave 5 places, so "bcdefgh" is cut to "bcdef".
  EXPECT_EQ(TextOf(growing.data()), Repeat('a', 250) + "bcdef");

  std::vector<unsigned char> head = Counted("head-"), body = Counted("body");
  // The result is the second operand, so its characters must be moved out of the way before the
  // first operand is written over them.
  ConcatPStrings(head.data(), body.data(), body.data());
  EXPECT_EQ(TextOf(body.data()), "head-body");
}

// Capacity 10 means 9 characters and the NUL. The second string gives way first, so "ghij" after
// "abcdef" loses its last letter. Only a first string that is too long by itself is cut too, and
// then nothing of the second remains.
TEST(ConcatCStrings, CutsToCapacitySecondStringFirst) {
  struct Case {
    std::string first, second;
    SInt32 capacity;
    std::string result;
  } cases[] = {
      {"abcdef", "ghijkl", 10, "abcdefghi"},
      {"abcdef", "ghi", 10, "abcdefghi"},
      {"abcdef", "ghij", 10, "abcdefghi"},
      {"abcdef", "ghijkl", 100, "abcdefghijkl"},
      {"abcdefghi", "jkl", 10, "abcdefghi"},
      {"abcdefghijkl", "xyz", 10, "abcdefghi"},
      {"abc", "def", 1, ""},
      {"", "", 5, ""},
  };
  for (const Case& c : cases) {
    std::vector<char> result(size_t(c.capacity) + 8, '#');
    ConcatCStrings(c.first.c_str(), c.second.c_str(), result.data(), c.capacity);
    EXPECT_EQ(std::string(result.data()), c.result) << c.first << " + " << c.second << " in " << c.capacity;
    for (size_t i = c.result.size() + 1; i < result.size(); ++i) ASSERT_EQ(result[i], '#') << i;
  }
}

TEST(ConcatCStrings, NullOperandsCountAsEmptyAndResultMayBeEitherOperand) {
  char result[16];
  ConcatCStrings(nullptr, "abc", result, 16);
  EXPECT_STREQ(result, "abc");
  ConcatCStrings("abc", nullptr, result, 16);
  EXPECT_STREQ(result, "abc");
  ConcatCStrings(nullptr, nullptr, result, 16);
  EXPECT_STREQ(result, "");

  std::memcpy(result, "untouched", 10);
  ConcatCStrings("abc", "def", result, 0);
  ConcatCStrings("abc", "def", result, -3);
  // A capacity of 0 or less leaves the result as it was, without even a NUL.
  EXPECT_STREQ(result, "untouched");
  ConcatCStrings("abc", "def", nullptr, 16);  // does nothing

  char growing[10] = "abcde";
  // The buffer has exactly the stated capacity: 5 characters stay, 4 of "fghijk" are added, and
  // the NUL takes the tenth byte.
  ConcatCStrings(growing, "fghijk", growing, 10);
  EXPECT_STREQ(growing, "abcdefghi");

  char body[16] = "body";
  // As with counted strings, the second operand has to survive the first one being written in
  // front of it in the same buffer.
  ConcatCStrings("head-", body, body, 16);
  EXPECT_STREQ(body, "head-body");
}

}  // namespace
