// Labels and units texts of setting keys from a key-name table.
#include "scripting/key_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "platform/text_utils.h"
#include "tests/scripting/key_name_table.h"

namespace {

// Looks up setting keys in key-name tables written for each test and checks the error, the label
// and the units text. A table is a heading row followed by 64-byte rows; KeyNameTableFile writes
// it and opens it as the current resource file, which is where the lookup searches. Find converts
// a four-character key, calls the lookup with prefilled buffers and returns all three results. The
// table object must outlive the lookups, because its destructor closes the file.
constexpr OSType Code(const char (&s)[5]) { return FOUR_CHAR_CODE(s); }

// The search passes over the first record, so every table starts with this row; otherwise its
// first real key would not be found.
const std::string kHeading = KeyNameRow("KEYS", "label", "units");

struct Lookup {
  OSErr err;
  std::string label;
  std::string units;
};

Lookup Find(const char (&key)[5], SInt32 unitIndex) {
  // The prefilled text shows whether a lookup wrote to the buffers at all.
  char label[514] = "untouched";
  char units[514] = "untouched";
  Lookup result;
  result.err = _LookupParamKeyName(Code(key), label, units, unitIndex);
  result.label = label;
  result.units = units;
  return result;
}

TEST(CStringToOSType, PacksTheFirstFourBytesFirstMostSignificant) {
  EXPECT_EQ(CStringToOSType("Pth "), 0x50746820u);
  EXPECT_EQ(CStringToOSType("crlf and more"), Code("crlf"));
  const char shortText[4] = {'a', 'b', '\0', 'z'};
  // Exactly four bytes are packed, and a NUL does not end them: 'a', 'b', 0, 'z' give 0x6162007A.
  EXPECT_EQ(CStringToOSType(shortText), 0x61620000u | 'z');
  // The hex escape ends at 'm', which is no hex digit, so the bytes are B5 6D 78 78.
  EXPECT_EQ(CStringToOSType("\xB5mxx"), 0xB56D7878u);
}

TEST(LookupParamKeyName, UnitsCodesByTheUsersLengthUnit) {
  KeyNameTableFile table(kHeading + KeyNameRow("area", "Area", "cur2") + KeyNameRow("freq", "Frequency", "cur-") +
                         KeyNameRow("widt", "Width", "cur1") + KeyNameRow("volu", "Volume", "cur3"));
  ASSERT_TRUE(table.opened());
  const struct {
    const char key[5];
    SInt32 unitIndex;
    const char* label;
    const char* units;
  } cases[] = {
      {"area", 2, "Area", "(mm^2)"},   {"freq", 6, "Frequency", "(in^-1)"}, {"widt", 0, "Width", "(px)"},
      {"widt", 1, "Width", "(\xB5m)"}, {"widt", 4, "Width", "(m )"},       {"area", 4, "Area", "(m ^2)"},
      {"volu", 4, "Volume", "(m ^3)"}, {"freq", 4, "Frequency", "(m ^-1)"}, {"volu", 10, "Volume", "(nm^3)"},
      {"widt", 5, "Width", "(km)"},    {"widt", 7, "Width", "(ft)"},       {"widt", 8, "Width", "(mi)"},
      {"widt", 9, "Width", "(th)"},    {"widt", 3, "Width", "(cm)"},       {"widt", 11, "Width", "(\?\?)"},
  };
  for (const auto& c : cases) {
    Lookup found = Find(c.key, c.unitIndex);
    EXPECT_EQ(found.err, noErr) << c.key;
    EXPECT_EQ(found.label, c.label) << c.key;
    EXPECT_EQ(found.units, c.units) << c.key << " unit " << c.unitIndex;
  }
}

TEST(LookupParamKeyName, UnitsFieldsThatAreNotCodes) {
  KeyNameTableFile table(kHeading + KeyNameRow("empt", "Empty units", "") + KeyNameRow("none", "None", "nonexyz") +
                         KeyNameRow("blan", "Blank", "blan") + KeyNameRow("shor", "Short", "cur") +
                         KeyNameRow("mass", "Mass", "kg/m") + KeyNameRow("spac", "With blanks", " g cm ") +
                         KeyNameRow("a_b_", "Odd key", "x"));
  ASSERT_TRUE(table.opened());
  // "nonexyz" gives empty units, so the first four characters decide. "cur" without a fourth
  // character is no code and stays as text, and blanks within a field are kept.
  const struct {
    const char key[5];
    const char* label;
    const char* units;
  } cases[] = {
      {"empt", "Empty units", ""}, {"none", "None", ""},      {"blan", "Blank", ""},
      {"shor", "Short", "cur"},    {"mass", "Mass", "kg/m"}, {"spac", "With blanks", " g cm "},
      // The table is not changed by a lookup: a key with '_' is found again.
      {"a_b_", "Odd key", "x"},    {"a_b_", "Odd key", "x"},
  };
  for (const auto& c : cases) {
    Lookup found = Find(c.key, 6);
    EXPECT_EQ(found.err, noErr) << c.key;
    EXPECT_EQ(found.label, c.label) << c.key;
    EXPECT_EQ(found.units, c.units) << c.key;
  }
}

TEST(LookupParamKeyName, LabelRunsIntoTheUnitsFieldWithoutItsEnd) {
  // With 43 characters the label fills bytes 5 to 47 and has no '_' after it. Reading goes on
  // through "unitsxyz" and stops at the '_' in byte 56.
  std::string longLabel(43, 'L');
  std::string row = "long " + longLabel + "unitsxyz_______\r";
  ASSERT_EQ(row.size(), 64u);
  KeyNameTableFile table(kHeading + row);
  ASSERT_TRUE(table.opened());
  Lookup found = Find("long", 6);
  EXPECT_EQ(found.err, noErr);
  EXPECT_EQ(found.label, longLabel + "unitsxyz");
  EXPECT_EQ(found.units, "unitsxyz");
  // Neither field ended: byte 63 ends both, 58 and 15 characters.
  KeyNameTableFile full(kHeading + "full " + std::string(58, 'F') + "\r");
  // The file opened last is the current one, so the next lookup searches this table while the
  // first is still open.
  ASSERT_TRUE(full.opened());
  found = Find("full", 6);
  EXPECT_EQ(found.label, std::string(58, 'F'));
  EXPECT_EQ(found.units, std::string(15, 'F'));
}

TEST(LookupParamKeyName, MissingKeysAndOmittedOnes) {
  KeyNameTableFile table(kHeading + KeyNameRow("omit", "Hidden", "omit") + KeyNameRow("here", "Here", "px"));
  ASSERT_TRUE(table.opened());
  EXPECT_EQ(Find("KEYS", 6).err, fnfErr);  // only in the heading record
  EXPECT_EQ(Find("gone", 6).err, fnfErr);
  EXPECT_EQ(Find("gone", 6).label, "untouched");
  Lookup omitted = Find("omit", 6);
  EXPECT_EQ(omitted.err, fnfErr);
  EXPECT_EQ(omitted.label, "Hidden");  // the buffers keep what was copied
  EXPECT_EQ(omitted.units, "omit");
  char units[514];
  // The label buffer may be null when only the units are wanted.
  EXPECT_EQ(_LookupParamKeyName(Code("here"), nullptr, units, 6), noErr);
  EXPECT_STREQ(units, "px");
}

TEST(LookupParamKeyName, ShortLastRecordReadsAsNul) {
  // The last record has 10 bytes instead of 64. The absent bytes count as NUL, which ends the
  // label after "Short" and leaves the units empty.
  KeyNameTableFile table(kHeading + KeyNameRow("full", "Full", "px") + "shrt Short");
  ASSERT_TRUE(table.opened());
  Lookup found = Find("shrt", 6);
  EXPECT_EQ(found.err, noErr);
  EXPECT_EQ(found.label, "Short");
  EXPECT_EQ(found.units, "");
}

TEST(LookupParamKeyName, OnlyTheCurrentResourceFileCounts) {
  KeyNameTableFile table(kHeading + KeyNameRow("here", "Here", "px"));
  ASSERT_TRUE(table.opened());
  EXPECT_EQ(Find("here", 6).err, noErr);
  {
    dogtest::TempFolder folder;
    // This file has a 'TEXT' resource but not number 9999. While it is current the lookup fails
    // and does not fall back to the table opened earlier.
    WriteResourceFile(folder / "other.rsrc", {{kTextType, 128, "other"}});
    SInt16 other = PlatformOpenResFile((folder / "other.rsrc").c_str());
    ASSERT_NE(other, kResFileNotOpened);
    EXPECT_EQ(Find("here", 6).err, fnfErr);
    CloseResFile(other);
  }
  EXPECT_EQ(Find("here", 6).err, noErr);
}

// 'crlf': the label becomes the date and time of the clock.
TEST(LookupParamKeyName, LineEndCodeGivesDateAndTime) {
  KeyNameTableFile table(kHeading + KeyNameRow("crlf", "ignored", "crlf"));
  ASSERT_TRUE(table.opened());
  setenv("LC_ALL", "C", 1);
  setenv("TZ", "UTC0", 1);
  tzset();
  // Time zone and clock are fixed so the label can be compared: 1700000000 seconds is 14 November
  // 2023, 22:13:20 UTC.
  PlatformSetFixedClock(1700000000);
  Lookup found = Find("crlf", 6);
  PlatformSetFixedClock(-1);
  EXPECT_EQ(found.err, noErr);
  EXPECT_EQ(found.label, "11/14/23 22:13:20");
  EXPECT_EQ(found.units, "crlf");
  char units[514];
  // The date goes into the label, so this checks that a null label is accepted for this code too.
  EXPECT_EQ(_LookupParamKeyName(Code("crlf"), nullptr, units, 6), noErr);
}

}  // namespace
