// Playback and recording of settings through the host's descriptor suite,
// for every kind of setting, with the range tests and the suite checks.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>

#include "tests/driver/test_host.h"
#include "interface/plugin_globals.h"
#include "platform/control.h"
#include "platform/memory.h"
#include "scripting/descriptor_exchange.h"
#include "scripting/settings_block.h"

using namespace testhost;

namespace {

// Plays descriptors into a settings block and records blocks into descriptors, against a simulated
// host. A test chooses its Options, builds an Exchange from them, adds settings to the block and
// then calls Read or Write. Playback results are read back from the block, recording results from
// the items the host collected, and the host's flags and counters show what was opened, closed or
// disposed. Options must be complete before the Exchange is built, because the host is constructed
// from them; the host's record and procedure tables can still be altered until Read or Write runs.
#define K(s) FOUR_CHAR_CODE(s)

// Sets only key and type. The typed helpers below add the one value member that belongs to their
// type code, such as real for 'doub' or enumValue for 'enum'.
DescriptorItem Item(const char* key, const char* type) {
  DescriptorItem item;
  item.key = K(key);
  item.type = K(type);
  return item;
}
DescriptorItem Real(const char* key, double v) {
  DescriptorItem item = Item(key, "doub");
  item.real = v;
  return item;
}
DescriptorItem Integer(const char* key, SInt32 v) {
  DescriptorItem item = Item(key, "long");
  item.integer = v;
  return item;
}
DescriptorItem Enumerated(const char* key, DescriptorEnumID v) {
  DescriptorItem item = Item(key, "enum");
  item.enumValue = v;
  return item;
}
DescriptorItem Flag(const char* key, Boolean v) {
  DescriptorItem item = Item(key, "bool");
  item.flag = v;
  return item;
}
DescriptorItem Text(const char* key, std::string v) {
  DescriptorItem item = Item(key, "TEXT");
  item.text = v;
  return item;
}

// A host with the suite and a block; the plug-in's record points at it.
struct Exchange {
  explicit Exchange(Options o = Options()) : host(RandomDocument(plugInModeGrayScale, 8, 1, 1, 1, 1), o) {
    // The record pointer has to be stored after the clearing, which would otherwise wipe it.
    memset(&globals, 0, sizeof(globals));
    globals.filterRecord = &host.record;
    // Two of the 22 slots hold the block's header, so a test can add up to 20 settings.
    block = _AllocateSPBlock(22);
    InitializeSPSettings(block, K("test"), false, false);
  }
  // Releases the block together with the strings it owns, so tests need no cleanup of their own.
  ~Exchange() { _DisposeSPBlock(block); }
  Boolean Read() { return _ReadScriptParamFromPS(&globals, block); }
  SInt16 Write() { return _WriteScriptParamToPS(&globals, block); }
  Host host;
  PluginGlobals globals;
  SPSettings* block;
};

// Options for a host that has a descriptor to play. The default playInfo asks for no dialog; tests
// of the dialog answer pass their own.
Options Playing(std::vector<DescriptorItem> items, SInt16 playInfo = plugInDialogDontDisplay) {
  Options o;
  o.playback = true;
  o.items = items;
  o.playInfo = playInfo;
  return o;
}

// ---- The suite ----

TEST(DescriptorSuiteTest, AvailableOnlyWhenCompleteAndOfVersionZero) {
  // The suite needs version 0, both tables, at least 18 read procedures and at least 16 write
  // procedures; larger counts are accepted. A count of -1 is taken as unsigned 65535 and so
  // passes. Only a version above 0 is reported as newer: -1 makes the suite unavailable without
  // setting that answer.
  struct Case {
    const char* what;
    SInt16 version;
    SInt16 readCount, writeCount;
    bool readTable, writeTable;
    Boolean available, newer;
  } cases[] = {
      {"current", 0, 18, 16, true, true, true, false},
      {"more procedures", 0, 30, 20, true, true, true, false},
      {"counts read unsigned", 0, -1, -1, true, true, true, false},
      {"too few read procedures", 0, 17, 16, true, true, false, false},
      {"too few write procedures", 0, 18, 15, true, true, false, false},
      {"no read table", 0, 18, 16, false, true, false, false},
      {"no write table", 0, 18, 16, true, false, false, false},
      {"newer parameters", 1, 18, 16, true, true, false, true},
      {"negative version", -1, 18, 16, true, true, false, false},
  };
  for (const Case& c : cases) {
    Exchange x;
    PIDescriptorParameters* p = &x.host.descriptorParameters;
    p->descriptorParametersVersion = c.version;
    x.host.readProcs.numReadDescriptorProcs = c.readCount;
    x.host.writeProcs.numWriteDescriptorProcs = c.writeCount;
    if (!c.readTable) p->readDescriptorProcs = nullptr;
    if (!c.writeTable) p->writeDescriptorProcs = nullptr;
    // 7 is neither true nor false, so the comparison with c.newer also shows that the call stored
    // an answer, even where the answer is false.
    Boolean newer = 7;
    EXPECT_EQ(HostDescriptorAvailable(p, &newer), c.available) << c.what;
    EXPECT_EQ(newer, c.newer) << c.what;
    // The second argument is optional; the result must be the same without it.
    EXPECT_EQ(HostDescriptorAvailable(p, nullptr), c.available) << c.what;
  }
  Boolean newer = 7;
  // A missing parameter record counts as an unavailable suite, and the newer answer is still
  // cleared.
  EXPECT_FALSE(HostDescriptorAvailable(nullptr, &newer));
  EXPECT_EQ(newer, 0);
}

TEST(DescriptorSuiteTest, PlayedDescriptorIsReleasedThroughCompleteHandleProcedures) {
  // The host's own dispose procedure is used only if the handle suite has version 1, at least four
  // procedures and none of them missing. One flaw is enough to rule it out, as each case after the
  // first shows.
  struct Case {
    const char* what;
    SInt16 version, count;
    bool nullSetSize, noProcs;
    SInt32 hostDisposals;
  } cases[] = {{"complete", 1, 4, false, false, 1}, {"version 2", 2, 4, false, false, 0},
               {"three procedures", 1, 3, false, false, 0}, {"a missing procedure", 1, 4, true, false, 0},
               {"no handle procedures", 1, 4, false, true, 0}};
  for (const Case& c : cases) {
    Exchange x(Playing({Real("DOGa", 1.0)}));
    x.host.handles.handleProcsVersion = c.version;
    x.host.handles.numHandleProcs = c.count;
    if (c.nullSetSize) x.host.handles.setSizeProc = nullptr;
    if (c.noProcs) x.host.record.handleProcs = nullptr;
    AddSPInputSettingFloat(x.block, K("DOGa"), 0, 4, 2);
    x.Read();
    EXPECT_TRUE(x.host.readClosed) << c.what;
    // The record lets go of the played descriptor in every case, and reading is closed; only the
    // count of disposals made through the host differs.
    EXPECT_EQ(x.host.descriptorParameters.descriptor, nullptr) << c.what;
    EXPECT_EQ(x.host.hostDisposals, c.hostDisposals) << c.what;
  }
}

// ---- Playback ----

TEST(PlaybackTest, FloatsAreTakenWithinTheirBoundsAfterNarrowing) {
  const float max = 4.0f;
  // A played double is narrowed to float first and then compared with the bounds, both inclusive.
  // Floats just above 4 are about 4.8e-7 apart, so 4.0 + 1e-12 narrows to exactly 4 and is taken,
  // while the next float after 4 is refused. -1e-6 stays negative when narrowed and is refused.
  // NAN fails every ordered comparison, so the default stays.
  struct Case {
    double played;
    float expected;  // 2.0 is the default
  } cases[] = {
      {0.0, 0.0f},
      {4.0, 4.0f},
      {-1e-6, 2.0f},                                 // just below min
      {nextafter(0.0, -1.0), 0.0f},                  // narrows to -0, which is in range
      {(double)nextafterf(max, 5.0f), 2.0f},         // just beyond max
      {4.0 + 1e-12, 4.0f},                           // fits only once narrowed
      {1.1, (float)1.1},                             // taken as the narrowed value
      {NAN, 2.0f},
      {-INFINITY, 2.0f},
  };
  for (const Case& c : cases) {
    Exchange x(Playing({Real("DOGa", c.played)}));
    AddSPInputSettingFloat(x.block, K("DOGa"), 0.0f, max, 2.0f);
    x.Read();
    // Compared by value, so the -0 that the smallest negative double narrows to equals the
    // expected 0.
    EXPECT_EQ(GetSPInputSettingFloat(x.block, 0), c.expected) << c.played;
  }
}

// Integers compare signed; enumerations (radio settings and the units key)
// compare unsigned.
TEST(PlaybackTest, IntegersCompareSignedAndEnumerationsUnsigned) {
  // As a signed number this is -2147483647, as an unsigned one 2147483649. The radio case with max
  // 0xFFFFFFF0 accepts it only when compared unsigned. The integer -10 within -10 to 10 needs the
  // signed comparison: unsigned it would be 4294967286, far beyond 10.
  const UInt32 big = 0x80000001u;
  struct Case {
    const char* what;
    int kind;  // 0 integer, 1 radio, 2 units
    SInt32 min, max;
    DescriptorItem played;
    SInt32 expected;  // 5 is the default
  } cases[] = {
      {"integer in range", 0, -10, 10, Integer("int ", -10), -10},
      {"integer at max", 0, -10, 10, Integer("int ", 10), 10},
      {"integer beyond", 0, -10, 10, Integer("int ", 11), 5},
      {"integer, high bit set", 0, 0, 0x7FFFFFFF, Integer("int ", (SInt32)big), 5},
      {"radio, high bit set", 1, 0, (SInt32)0xFFFFFFF0u, Enumerated("rad ", big), (SInt32)big},
      {"radio beyond", 1, 0, 100, Enumerated("rad ", 101), 5},
      {"units", 2, 0, 10, Enumerated("unCd", 7), 7},
      {"units, high bit set", 2, 0, 10, Enumerated("unCd", big), 5},
  };
  for (const Case& c : cases) {
    Exchange x(Playing({c.played}));
    if (c.kind == 0) AddSPInputSettingLong(x.block, K("int "), c.min, c.max, 5);
    if (c.kind == 1) AddSPInputSettingRadio(x.block, K("rad "), K("rBxy"), (OSType)c.min, (OSType)c.max, 5);
    // The units setting is added as a plain long. Its key 'unCd' alone makes playback expect an
    // enumeration, as the played item shows.
    if (c.kind == 2) AddSPInputSettingLong(x.block, K("unCd"), c.min, c.max, 5);
    x.Read();
    EXPECT_EQ(GetSPInputSettingLong(x.block, 0), c.expected) << c.what;
  }
}

TEST(PlaybackTest, BooleansAndTexts) {
  // Longer than the 513 characters that recording keeps, to show that playback does not shorten a
  // text.
  std::string longText(700, 'q');
  struct Case {
    const char* what;
    DescriptorItem played;
    bool isText;
    Boolean flag;
    const char* text;
  } cases[] = {
      {"true", Flag("flag", 1), false, 1, nullptr},
      {"false", Flag("flag", 0), false, 0, nullptr},
      {"text", Text("path", "/a/b.txt"), true, 0, "/a/b.txt"},
      {"text up to its NUL", Text("path", std::string("ab\0cd", 5)), true, 0, "ab"},
      {"text to the handle's end", Text("path", "xyz"), true, 0, "xyz"},
      {"empty text", Text("path", ""), true, 0, ""},
  };
  for (const Case& c : cases) {
    Exchange x(Playing({c.played}));
    // The flag starts as the opposite of the expected value, so a boolean that was not read cannot
    // pass. The string likewise starts as "old".
    AddSPInputSettingBoolean(x.block, K("flag"), !c.flag);
    AddSPInputSettingCString(x.block, K("path"), "old");
    x.Read();
    if (c.isText) {
      // Both settings are added in each case: the flag has index 0 and the string index 1.
      ASSERT_NE(GetSPInputSettingCString(x.block, 1), nullptr) << c.what;
      EXPECT_STREQ(GetSPInputSettingCString(x.block, 1), c.text) << c.what;
    } else {
      EXPECT_EQ(GetSPInputSettingLong(x.block, 0), c.flag) << c.what;
    }
  }
  // This block holds only the string, so its index is 0 here.
  Exchange x(Playing({Text("path", longText)}));
  AddSPInputSettingCString(x.block, K("path"), "old");
  x.Read();
  EXPECT_EQ(std::string(GetSPInputSettingCString(x.block, 0)), longText);
}

// Keys the block does not know, values the host could not deliver and kinds
// that are not read leave the settings alone; every input of a key reads.
TEST(PlaybackTest, OnlyKnownKeysDeliveredWithoutErrorAreTaken) {
  DescriptorItem failed = Real("DOGb", 3.0);
  // 3.0 lies within the 0 to 10 of 'DOGb' and would be taken; only the error keeps the default 2.
  failed.error = paramErr;
  Exchange x(Playing({Real("zzzz", 1.0), Real("DOGa", 1.0), failed, Integer("othr", 9), Real("DOGc", 7.0)}));
  AddSPInputSettingFloat(x.block, K("DOGa"), 0, 4, 2);
  AddSPInputSettingFloat(x.block, K("DOGb"), 0, 10, 2);
  AddSPInputSettingFloat(x.block, K("DOGc"), 0, 200, 2);
  AddSPInputSettingFloat(x.block, K("DOGc"), 0, 5, 2);
  AddSPInputSettingRadio(x.block, K("othr"), K("xyzw"), 0, 100, 1);  // a kind that is not read
  EXPECT_TRUE(x.Read());
  // The list of wanted keys follows the inputs in block order, not the order of the played items.
  // 'DOGc' appears twice because two inputs use it, and the unknown 'zzzz' is absent.
  EXPECT_EQ(x.host.keyListSeen,
            (std::vector<DescriptorKeyID>{K("DOGa"), K("DOGb"), K("DOGc"), K("DOGc"), K("othr")}));
  EXPECT_EQ(GetSPInputSettingFloat(x.block, 0), 1.0f);
  EXPECT_EQ(GetSPInputSettingFloat(x.block, 1), 2.0f);
  // One played 7.0 is tested against each input's own bounds: it fits 0 to 200 here but not 0 to 5
  // in the next input.
  EXPECT_EQ(GetSPInputSettingFloat(x.block, 2), 7.0f);
  EXPECT_EQ(GetSPInputSettingFloat(x.block, 3), 2.0f);  // 7 is beyond its max
  EXPECT_EQ(GetSPInputSettingLong(x.block, 4), 1);
}

TEST(PlaybackTest, TheDialogQuestionFollowsPlayInfo) {
  // Read returns true to skip the dialog. That takes a present suite and a playInfo other than
  // display. Missing inputs or a missing token do not change the answer, although no value is read
  // then.
  struct Case {
    const char* what;
    bool suite;
    bool inputs;
    bool noToken;
    SInt16 playInfo;
    Boolean skip;
  } cases[] = {
      {"don't display", true, true, false, plugInDialogDontDisplay, true},
      {"display", true, true, false, plugInDialogDisplay, false},
      {"silent", true, true, false, plugInDialogSilent, true},
      {"no suite", false, true, false, plugInDialogDontDisplay, false},
      {"no inputs", true, false, false, plugInDialogSilent, true},
      {"no inputs, display", true, false, false, plugInDialogDisplay, false},
      {"no inputs, no suite", false, false, false, plugInDialogDontDisplay, false},
      {"no token", true, true, true, plugInDialogDontDisplay, true},
      {"no token, display", true, true, true, plugInDialogDisplay, false},
  };
  for (const Case& c : cases) {
    // The options are changed before the Exchange is built, since the host takes them at
    // construction.
    Options o = Playing({Real("DOGa", 1.0)}, c.playInfo);
    o.descriptorSuite = c.suite;
    o.readTokenNull = c.noToken;
    Exchange x(o);
    if (c.inputs) AddSPInputSettingFloat(x.block, K("DOGa"), 0, 4, 2);
    EXPECT_EQ(x.Read(), c.skip) << c.what;
    // Without a token nothing is read and the descriptor stays the host's.
    bool consumed = c.suite && c.inputs && !c.noToken;
    // A descriptor that was read is also released, so a null descriptor and the played value 1 go
    // together; otherwise the default 2 remains.
    EXPECT_EQ(x.host.descriptorParameters.descriptor == nullptr, consumed) << c.what;
    if (c.inputs) {
      EXPECT_EQ(GetSPInputSettingFloat(x.block, 0), consumed ? 1.0f : 2.0f) << c.what;
    }
  }
}

// ---- Recording ----

TEST(RecordingTest, EverySettingIsRecordedByItsKind) {
  // Text is recorded in a fixed 514 bytes, 513 characters and a NUL, so these 600 characters are
  // cut.
  std::string longText(600, 'w');
  Exchange x;
  AddSPInputSettingFloat(x.block, K("DOGa"), 0, 4, 1.1f);
  AddSPInputSettingLong(x.block, K("int "), -5, 5, -3);
  AddSPInputSettingLong(x.block, K("unCd"), 0, 10, 6);
  AddSPInputSettingBoolean(x.block, K("flag"), 1);
  AddSPInputSettingCString(x.block, K("path"), "/x/y");
  AddSPInputSettingCString(x.block, K("none"), nullptr);
  AddSPInputSettingCString(x.block, K("long"), longText.c_str());
  AddSPInputSettingRadio(x.block, K("rad "), K("rBab"), 0, 0xFFFFFFFF, 0x80000000u);
  // A kind that is neither a built-in one nor of the 'rB' form is still recorded as an
  // enumeration, with the kind itself as its enumeration type.
  AddSPInputSettingRadio(x.block, K("odd "), K("what"), 0, 9, 4);
  AddSPOutputSettingLong(x.block, K("out "), 0, 100, 42);
  AddSPOutputSettingFloat(x.block, K("outf"), 0, 1, 0.5f);
  // Given a value beforehand, so that the last check sees what Write stored on success.
  x.host.descriptorParameters.recordInfo = 1;
  EXPECT_EQ(x.Write(), 0);

  const std::vector<DescriptorItem>& r = x.host.recorded;
  // Nine inputs and two outputs, recorded in block order with the inputs first.
  ASSERT_EQ(r.size(), 11u);
  EXPECT_EQ(r[0].type, K("doub"));
  // The stored float is widened without rounding, so the recorded value is the double of 1.1f, not
  // the double 1.1.
  EXPECT_EQ(r[0].real, (double)1.1f);
  EXPECT_EQ(r[1].type, K("long"));
  EXPECT_EQ(r[1].integer, -3);
  EXPECT_EQ(r[2].type, K("enum"));
  EXPECT_EQ(r[2].key, K("unCd"));
  // The units key is recorded as an enumeration of its own type, though the setting was added as a
  // long.
  EXPECT_EQ(r[2].enumType, K("UniT"));
  EXPECT_EQ(r[2].enumValue, 6u);
  EXPECT_EQ(r[3].type, K("bool"));
  EXPECT_EQ(r[3].flag, 1);
  EXPECT_EQ(r[4].type, K("TEXT"));
  // The size is the same 514 whatever the string's length; the text proper ends at the first NUL.
  EXPECT_EQ(r[4].text.size(), 514u);
  EXPECT_STREQ(r[4].text.c_str(), "/x/y");
  // A null string is recorded as empty text and not left out, which keeps the later items at their
  // indices.
  EXPECT_STREQ(r[5].text.c_str(), "");
  EXPECT_EQ(std::string(r[6].text.c_str()), longText.substr(0, 513));
  EXPECT_EQ(r[7].type, K("enum"));
  EXPECT_EQ(r[7].enumType, K("rBab"));
  EXPECT_EQ(r[7].enumValue, 0x80000000u);
  EXPECT_EQ(r[8].type, K("enum"));
  EXPECT_EQ(r[8].enumType, K("what"));
  EXPECT_EQ(r[8].enumValue, 4u);
  EXPECT_EQ(r[9].key, K("out "));
  EXPECT_EQ(r[9].integer, 42);
  EXPECT_EQ(r[10].key, K("outf"));
  EXPECT_EQ(r[10].real, 0.5);
  for (size_t i = 0; i < r.size(); i++) EXPECT_NE(r[i].key, 0u) << i;

  EXPECT_TRUE(x.host.writeClosed);
  EXPECT_NE(x.host.descriptorParameters.descriptor, nullptr);
  EXPECT_EQ(x.host.descriptorParameters.recordInfo, plugInDialogOptional);
}

TEST(RecordingTest, WritingReplacesTheHostsDescriptor) {
  // An empty item list still gives the host a descriptor, which Write has to dispose of before it
  // stores the new one.
  Exchange x(Playing({}));
  Handle played = x.host.descriptorParameters.descriptor;
  ASSERT_NE(played, nullptr);
  AddSPInputSettingFloat(x.block, K("DOGa"), 0, 4, 1);
  x.Write();
  EXPECT_EQ(x.host.hostDisposals, 1);
  EXPECT_NE(x.host.descriptorParameters.descriptor, nullptr);
}

TEST(RecordingTest, NothingIsWrittenWithoutSettingsSuiteOrToken) {
  // With settings and a suite, writing is opened even in the last case; the null token then stops
  // it before anything is recorded. In all three cases descriptor and recordInfo stay as they
  // were, and the result is still 0.
  struct Case {
    const char* what;
    bool settings, suite, noToken;
  } cases[] = {{"no settings", false, true, false}, {"no suite", true, false, false}, {"no token", true, true, true}};
  for (const Case& c : cases) {
    Options o;
    o.descriptorSuite = c.suite;
    o.writeTokenNull = c.noToken;
    Exchange x(o);
    if (c.settings) AddSPInputSettingFloat(x.block, K("DOGa"), 0, 4, 1);
    x.host.descriptorParameters.recordInfo = 1;
    EXPECT_EQ(x.Write(), 0) << c.what;
    EXPECT_TRUE(x.host.recorded.empty()) << c.what;
    EXPECT_EQ(x.host.writeOpened, c.settings && c.suite) << c.what;
    EXPECT_EQ(x.host.descriptorParameters.descriptor, nullptr) << c.what;
    EXPECT_EQ(x.host.descriptorParameters.recordInfo, 1) << c.what;
  }
}

TEST(RecordingTest, AStringWithoutItsTextHandleIsLeftOut) {
  Exchange x;
  AddSPInputSettingCString(x.block, K("path"), "/x");
  AddSPInputSettingFloat(x.block, K("DOGa"), 0, 4, 1);
  PlatformFaultReset();
  // Armed only after the settings are added: copying the string into the block also allocates and
  // would use up the fault. The first allocation inside Write now fails.
  PlatformFaultArm(kPlatformFaultAllocation, 1, false);
  x.Write();
  PlatformFaultReset();
  // The setting after the failed string is still recorded, so one lost text does not end the
  // recording.
  ASSERT_EQ(x.host.recorded.size(), 1u);
  EXPECT_EQ(x.host.recorded[0].key, K("DOGa"));
}

// A recorded run plays back to the same settings.
TEST(RecordingTest, ARecordingPlaysBack) {
  Exchange recorder;
  AddSPInputSettingFloat(recorder.block, K("DOGa"), 0, 4, 3.5f);
  AddSPInputSettingLong(recorder.block, K("int "), -5, 5, -4);
  AddSPInputSettingBoolean(recorder.block, K("flag"), 1);
  AddSPInputSettingCString(recorder.block, K("path"), "/r");
  recorder.Write();
  // The recorded items are played as they are. The text arrives as 514 bytes and is read up to its
  // NUL, which gives "/r" again. The player starts from other values, so each match must come from
  // playback.
  Exchange player(Playing(recorder.host.recorded));
  AddSPInputSettingFloat(player.block, K("DOGa"), 0, 4, 0);
  AddSPInputSettingLong(player.block, K("int "), -5, 5, 0);
  AddSPInputSettingBoolean(player.block, K("flag"), 0);
  AddSPInputSettingCString(player.block, K("path"), "");
  player.Read();
  EXPECT_EQ(GetSPInputSettingFloat(player.block, 0), 3.5f);
  EXPECT_EQ(GetSPInputSettingLong(player.block, 1), -4);
  EXPECT_EQ(GetSPInputSettingLong(player.block, 2), 1);
  EXPECT_STREQ(GetSPInputSettingCString(player.block, 3), "/r");
}

}  // namespace
