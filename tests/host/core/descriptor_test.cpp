// The host's descriptors: their flat form, and the read and write procedures
// that a plug-in calls.
#include "host/core/descriptor.h"
#include "host/core/descriptor_suite.h"
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace hostcore {
namespace {

constexpr DescriptorKeyID K(const char* s) { return FOUR_CHAR_CODE(s); }

// Compares the key, the kind and only the fields that this kind uses. Floats are compared by their
// bytes, so a NaN matches itself and 0 differs from -0, which == would not give.
bool Same(const DescriptorValue& a, const DescriptorValue& b) {
  if (a.key != b.key || a.kind != b.kind) return false;
  switch (a.kind) {
    case ValueKind::Integer: return a.integer == b.integer;
    case ValueKind::Float: return std::memcmp(&a.real, &b.real, sizeof a.real) == 0;
    case ValueKind::Boolean: return a.boolean == b.boolean;
    case ValueKind::Text: return a.text == b.text;
    case ValueKind::Enumerated: return a.enumType == b.enumType && a.enumValue == b.enumValue;
  }
  // Reached only if kind holds none of the listed values; such a pair counts as different.
  return false;
}

// A failed ASSERT leaves only this helper, not the test that called it, but it keeps the loop from
// indexing past the shorter list.
void ExpectSame(const Descriptor& a, const Descriptor& b) {
  ASSERT_EQ(a.values.size(), b.values.size());
  for (size_t i = 0; i < a.values.size(); ++i) EXPECT_TRUE(Same(a.values[i], b.values[i])) << "value " << i;
}

// One value of every kind, with the awkward cases of each.
Descriptor EveryKind() {
  Descriptor d;
  // Written as a subtraction because 2147483648 does not fit an int, so its negative cannot be
  // written directly as one.
  d.values.push_back(IntegerValue(K("intg"), -2147483647 - 1));
  d.values.push_back(FloatValue(K("DOGa"), 1.0 / 3.0));
  d.values.push_back(FloatValue(K("nanf"), std::nan("")));
  d.values.push_back(BooleanValue(K("bool"), true));
  // The length is given because a string built from the bare literal would end at the NUL and hold
  // only "a".
  d.values.push_back(TextValue(K("Pth "), std::string("a\0b", 3)));
  d.values.push_back(TextValue(K("empt"), ""));
  // The top bit is set, so a detour through a signed type would show.
  d.values.push_back(EnumeratedValue(K("unCd"), K("UniT"), 0x80000001u));
  return d;
}

// Copies the flat form into a vector, where the tests can cut and alter it, and frees the handle.
// A handle points to a pointer, so *h is the start of the bytes, and their number comes from
// GetHandleSize.
std::vector<char> FlatBytes(const Descriptor& d) {
  Handle h = FlattenDescriptor(d);
  EXPECT_NE(h, nullptr);
  std::vector<char> bytes(*h, *h + GetHandleSize(h));
  DisposeHandle(h);
  return bytes;
}

// Puts bytes into a new handle that the caller must dispose of. The empty case skips memcpy
// because an empty vector may give a null data pointer; the prefix of 0 bytes takes this path.
Handle HandleOf(const std::vector<char>& bytes) {
  Handle h = NewHandle(Size(bytes.size()));
  if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

TEST(DescriptorFlatForm, EveryKindComesBackExactly) {
  Handle h = FlattenDescriptor(EveryKind());
  ASSERT_NE(h, nullptr);
  Descriptor back;
  ASSERT_TRUE(UnflattenDescriptor(h, &back));
  // The handle goes before the comparison, so the values read back must own their data.
  DisposeHandle(h);
  ExpectSame(back, EveryKind());
}

TEST(DescriptorFlatForm, RefusesTruncatedAlteredAndPaddedForms) {
  const std::vector<char> good = FlatBytes(EveryKind());
  // Tries each cut, from no bytes up to one byte short, so the form is also cut between two
  // values, where what remains could look complete.
  for (size_t n = 0; n < good.size(); ++n) {
    Handle h = HandleOf(std::vector<char>(good.begin(), good.begin() + long(n)));
    Descriptor d;
    EXPECT_FALSE(UnflattenDescriptor(h, &d)) << "prefix of " << n << " bytes";
    DisposeHandle(h);
  }
  // One byte too many is refused as well: the values must fill the handle exactly.
  std::vector<char> padded = good;
  padded.push_back(0);
  std::vector<char> badMagic = good;
  badMagic[0] ^= 1;
  std::vector<char> badType = good;
  badType[12] ^= 1;  // the first value's type code
  for (const auto& bytes : {padded, badMagic, badType}) {
    Handle h = HandleOf(bytes);
    Descriptor d;
    EXPECT_FALSE(UnflattenDescriptor(h, &d));
    DisposeHandle(h);
  }
  // A text length far beyond the handle must not be followed.
  std::vector<char> longText = FlatBytes([] {
    Descriptor d;
    d.values.push_back(TextValue(K("text"), "abc"));
    return d;
  }());
  // Close to the top of 32 bits on purpose. Added to an offset of 20 in 32-bit arithmetic it wraps
  // round to 4, which would pass a simple test against the handle's size.
  const UInt32 huge = 0xFFFFFFF0u;
  std::memcpy(longText.data() + 16, &huge, 4);
  Handle h = HandleOf(longText);
  Descriptor d;
  EXPECT_FALSE(UnflattenDescriptor(h, &d));
  DisposeHandle(h);
}

// Gives each test its own suite, already active, and short names for its tables. The order of the
// members matters: they are built from top to bottom, so the suite exists before the activation
// and the pointers that use it, and the activation ends before the suite is destroyed.
class DescriptorSuiteTest : public ::testing::Test {
 protected:
  DescriptorSuite suite;
  DescriptorSuite::Activation activation{&suite};
  PIDescriptorParameters* p = suite.parameters();
  ReadDescriptorProcs* rd = p->readDescriptorProcs;
  WriteDescriptorProcs* wd = p->writeDescriptorProcs;
};

TEST_F(DescriptorSuiteTest, TablesAnnounceTheCountsPlugInsCheck) {
  EXPECT_EQ(p->descriptorParametersVersion, 0);
  EXPECT_EQ(rd->readDescriptorProcsVersion, 0);
  EXPECT_EQ(rd->numReadDescriptorProcs, 18);
  EXPECT_EQ(wd->writeDescriptorProcsVersion, 0);
  EXPECT_EQ(wd->numWriteDescriptorProcs, 16);
}

TEST_F(DescriptorSuiteTest, PlaybackDeliversEveryValueInOrderWithItsType) {
  ASSERT_EQ(suite.Prepare(EveryKind(), plugInDialogSilent), noErr);
  EXPECT_EQ(p->playInfo, plugInDialogSilent);
  ASSERT_NE(p->descriptor, nullptr);
  // The list ends with 0. It names only DOGa, yet the loop below receives every key, so the list
  // does not filter what is delivered.
  const DescriptorKeyID wanted[] = {K("DOGa"), 0};
  PIReadDescriptor token = rd->openReadDescriptorProc(p->descriptor, wanted);
  ASSERT_NE(token, nullptr);

  // Before any key there is no current value.
  SInt32 integer = 0;
  EXPECT_EQ(rd->getIntegerProc(token, &integer), paramErr);

  const Descriptor expected = EveryKind();
  // getKeyProc moves to the next value and makes it current. The get procedures do not move on, so
  // one value can be read several times, also after a call refused for its type.
  for (const DescriptorValue& e : expected.values) {
    DescriptorKeyID key = 0;
    DescriptorTypeID type = 0;
    SInt32 flags = -1;
    ASSERT_TRUE(rd->getKeyProc(token, &key, &type, &flags));
    EXPECT_EQ(key, e.key);
    EXPECT_EQ(type, TypeOf(e.kind));
    switch (e.kind) {
      case ValueKind::Integer: {
        ASSERT_EQ(rd->getIntegerProc(token, &integer), noErr);
        EXPECT_EQ(integer, e.integer);
        double asFloat = 0;
        ASSERT_EQ(rd->getFloatProc(token, &asFloat), noErr);  // integers widen to float
        EXPECT_EQ(asFloat, double(e.integer));
        break;
      }
      case ValueKind::Float: {
        double v = 0;
        ASSERT_EQ(rd->getFloatProc(token, &v), noErr);
        EXPECT_EQ(std::memcmp(&v, &e.real, sizeof v), 0);
        // Widening goes one way only: an integer can be read as a float, but a float is not cut
        // down to an integer.
        EXPECT_EQ(rd->getIntegerProc(token, &integer), kErrWrongDataType);
        break;
      }
      case ValueKind::Boolean: {
        Boolean v = 0;
        ASSERT_EQ(rd->getBooleanProc(token, &v), noErr);
        EXPECT_EQ(v, 1);
        break;
      }
      case ValueKind::Text: {
        Handle text = nullptr;
        ASSERT_EQ(rd->getTextProc(token, &text), noErr);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(*text, size_t(GetHandleSize(text))), e.text);  // no NUL added
        DisposeHandle(text);  // as the plug-in does, with the Memory Manager
        DescriptorEnumID v = 0;
        EXPECT_EQ(rd->getEnumeratedProc(token, &v), kErrWrongDataType);
        break;
      }
      case ValueKind::Enumerated: {
        DescriptorEnumID v = 0;
        ASSERT_EQ(rd->getEnumeratedProc(token, &v), noErr);
        EXPECT_EQ(v, e.enumValue);
        Boolean b = 0;
        EXPECT_EQ(rd->getBooleanProc(token, &b), kErrWrongDataType);
        break;
      }
    }
  }
  DescriptorKeyID key = 0;
  // After the last value getKeyProc returns false. The type and flags pointers may be null when
  // the caller does not want them.
  EXPECT_FALSE(rd->getKeyProc(token, &key, nullptr, nullptr));
  EXPECT_EQ(rd->closeReadDescriptorProc(token), noErr);
  // A closed token is refused, not followed.
  EXPECT_FALSE(rd->getKeyProc(token, &key, nullptr, nullptr));
  EXPECT_EQ(rd->closeReadDescriptorProc(token), paramErr);
  // The refused second close is not counted, so opened and closed stay equal.
  EXPECT_EQ(suite.activity().readersOpened, 1);
  EXPECT_EQ(suite.activity().readersClosed, 1);
  // The played handle was not consumed: the suite frees it, it is no recording.
  EXPECT_FALSE(suite.TakeRecorded().has_value());
  EXPECT_EQ(p->descriptor, nullptr);
}

TEST_F(DescriptorSuiteTest, NoDescriptorGivesNoReader) {
  ASSERT_EQ(suite.Prepare(std::nullopt, plugInDialogDisplay), noErr);
  EXPECT_EQ(p->descriptor, nullptr);
  EXPECT_EQ(p->playInfo, plugInDialogDisplay);
  // A plug-in that opens the missing descriptor gets a null token instead of an empty reader.
  EXPECT_EQ(rd->openReadDescriptorProc(p->descriptor, nullptr), nullptr);
}

TEST_F(DescriptorSuiteTest, RecordingKeepsEveryKindAndCutsTextAtItsNul) {
  ASSERT_EQ(suite.Prepare(std::nullopt, plugInDialogDontDisplay), noErr);
  PIWriteDescriptor token = wd->openWriteDescriptorProc();
  ASSERT_NE(token, nullptr);
  const double real = 2.5;
  EXPECT_EQ(wd->putIntegerProc(token, K("intg"), -7), noErr);
  EXPECT_EQ(wd->putFloatProc(token, K("DOGb"), &real), noErr);
  EXPECT_EQ(wd->putBooleanProc(token, K("bool"), 1), noErr);
  EXPECT_EQ(wd->putEnumeratedProc(token, K("unCd"), K("UniT"), 6), noErr);
  Handle text = NewHandleClear(514);  // the plug-in's 514-byte text with bytes after the NUL
  std::strcpy(*text, "/tmp/record.txt");
  // The path has 15 characters, so its NUL is at byte 15 and the filler starts right after it.
  // Text cut at the handle's size instead of at the NUL would carry these bytes.
  std::memset(*text + 16, 'x', 20);
  EXPECT_EQ(wd->putTextProc(token, K("Pth "), text), noErr);
  // Disposed of before the writer is closed, so putTextProc must have copied the text by now.
  DisposeHandle(text);
  Handle bare = NewHandle(3);  // no NUL at all: the whole handle
  std::memcpy(*bare, "abc", 3);
  EXPECT_EQ(wd->putTextProc(token, K("bare"), bare), noErr);
  DisposeHandle(bare);
  Handle made = nullptr;
  ASSERT_EQ(wd->closeWriteDescriptorProc(token, &made), noErr);
  ASSERT_NE(made, nullptr);
  // The test plays the plug-in's part here: closing only hands over the new handle, and storing it
  // in the parameters is what lets TakeRecorded find it.
  p->descriptor = made;
  EXPECT_EQ(wd->putIntegerProc(token, K("late"), 1), paramErr);  // closed token

  const std::optional<Descriptor> recorded = suite.TakeRecorded();
  ASSERT_TRUE(recorded.has_value());
  Descriptor expected;
  expected.values = {IntegerValue(K("intg"), -7), FloatValue(K("DOGb"), 2.5), BooleanValue(K("bool"), true),
                     EnumeratedValue(K("unCd"), K("UniT"), 6), TextValue(K("Pth "), "/tmp/record.txt"),
                     TextValue(K("bare"), "abc")};
  ExpectSame(*recorded, expected);
  // Six puts succeeded; the one on the closed token is neither recorded nor counted.
  EXPECT_EQ(suite.activity().valuesWritten, 6);
}

TEST(DescriptorSuite, ProceduresRefuseWhenNoRunIsActive) {
  // No Activation is made here, unlike in the fixture. The open procedure takes no argument that
  // names a suite, so without an active one it has nowhere to record and returns null.
  DescriptorSuite suite;
  EXPECT_EQ(suite.parameters()->writeDescriptorProcs->openWriteDescriptorProc(), nullptr);
}

}  // namespace
}  // namespace hostcore
