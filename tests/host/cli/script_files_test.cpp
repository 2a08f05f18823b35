// Script files and played values: the JSON form with its Mac OS Roman texts,
// and the checks of --param and --play against a module's description.
#include "host/cli/script_values.h"
#include "host/core/descriptor_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

using namespace hostcore;

// Builds the codes the tests compare with. A trailing space, as in "cnt " or "Pth ", is the fourth
// character of the code and must be kept.
constexpr DescriptorKeyID K(const char* s) { return FOUR_CHAR_CODE(s); }

TEST(ScriptJson, EveryKindRoundTripsThroughTheFileForm) {
  Descriptor d;
  // The values sit at the edges of their kinds. 0.1 has no exact binary form, so the text needs
  // enough digits to give back the same double. NaN and infinity have no number literal in JSON,
  // so they need another spelling. 4294967295 is above the signed 32-bit range and comes back
  // whole only if it is handled as unsigned.
  d.values = {IntegerValue(K("intg"), INT32_MIN), FloatValue(K("DOGa"), 0.1), FloatValue(K("nanv"), std::nan("")),
              FloatValue(K("infv"), -INFINITY), BooleanValue(K("bool"), false),
              TextValue(K("Pth "), "caf\x8E"),  // Mac OS Roman e-acute
              EnumeratedValue(K("unCd"), K("UniT"), 4294967295u)};
  const std::string json = DescriptorToJson(d);
  // The file's bytes are checked on their own, because a writer and a reader that both passed 0x8E
  // through unconverted would still agree with each other.
  EXPECT_NE(json.find("caf\xC3\xA9"), std::string::npos);  // UTF-8 in the file
  Descriptor back;
  std::string why;
  ASSERT_TRUE(DescriptorFromJson(json, &back, &why)) << why;
  // Stops the test here on a wrong count, since the lines below index the values directly and rely
  // on the order of the file being kept.
  ASSERT_EQ(back.values.size(), d.values.size());
  EXPECT_EQ(back.values[0].integer, INT32_MIN);
  // Exact equality is meant: a value that is merely close would show that digits were lost in the
  // text.
  EXPECT_EQ(back.values[1].real, 0.1);
  // NaN compares unequal even to itself, so only isnan can confirm it.
  EXPECT_TRUE(std::isnan(back.values[2].real));
  EXPECT_EQ(back.values[3].real, -INFINITY);
  EXPECT_FALSE(back.values[4].boolean);
  EXPECT_EQ(back.values[5].text, "caf\x8E");
  EXPECT_EQ(back.values[6].enumType, K("UniT"));
  EXPECT_EQ(back.values[6].enumValue, 4294967295u);
}

TEST(ScriptJson, HandWrittenFilesAreReadOrRefusedWithAReason) {
  struct Case {
    const char* json;
    bool ok;
    const char* reasonPart;
  };
  // Each row is a whole script. The accepted rows show that a whole number may stand for a float,
  // that an unknown member such as "note" is passed over, and that an empty list is valid. The
  // refused rows include near misses: 2147483648 is one above the largest signed 32-bit integer,
  // -1 is below the unsigned range of an enumerated value, and 1 does not stand for true.
  const Case cases[] = {
      {R"({"values":[{"key":"DOGa","type":"float","value":2}]})", true, ""},
      {R"({"values":[{"key":"unCd","type":"enumerated","enumType":"UniT","value":"inch"}], "note":"x"})", true, ""},
      {R"({"values":[]})", true, ""},
      {R"({"values":[{"key":"DOGa","type":"float","value":1.5},])", false, "not valid JSON"},
      {R"([1,2])", false, "no \"values\""},
      {R"({"values":[{"key":"DOG","type":"float","value":1}]})", false, "four-character"},
      {R"({"values":[{"key":"DOGa","value":1}]})", false, "needs a \"type\""},
      {R"({"values":[{"key":"DOGa","type":"double","value":1}]})", false, "unknown type"},
      {R"({"values":[{"key":"DOGa","type":"float","value":"big"}]})", false, "not a valid float"},
      {R"({"values":[{"key":"cnt ","type":"integer","value":2147483648}]})", false, "not a valid integer"},
      {R"({"values":[{"key":"cnt ","type":"integer","value":1.5}]})", false, "not a valid integer"},
      {R"({"values":[{"key":"unCd","type":"enumerated","value":6}]})", false, "enumType"},
      {R"({"values":[{"key":"unCd","type":"enumerated","enumType":"UniT","value":-1}]})", false, "not a valid"},
      {R"({"values":[{"key":"flag","type":"boolean","value":1}]})", false, "not a valid boolean"},
      // A member or a key given twice would let the last one win unseen.
      {R"({"values":[{"key":"DOGa","type":"float","value":1,"value":3}]})", false,
       "the member \"value\" is given twice"},
      {R"({"values":[{"key":"DOGa","type":"float","value":1}],"values":[]})", false, "\"values\" is given twice"},
      {R"({"values":[{"key":"DOGa","type":"float","value":1},{"key":"DOGa","type":"float","value":3}]})", false,
       "value 'DOGa' is given twice"},
  };
  // Descriptor and message are new for each row, so a reason left by an earlier row cannot satisfy
  // a later one.
  for (const Case& c : cases) {
    Descriptor d;
    std::string why;
    EXPECT_EQ(DescriptorFromJson(c.json, &d, &why), c.ok) << c.json;
    // The reason is looked up only for refused rows; the empty reasonPart of an accepted row is
    // not used.
    if (!c.ok) {
      EXPECT_NE(why.find(c.reasonPart), std::string::npos) << c.json << " -> " << why;
    }
  }
  Descriptor d;
  std::string why;
  ASSERT_TRUE(DescriptorFromJson(R"({"values":[{"key":"unCd","type":"enumerated","enumType":"UniT","value":"inch"}]})",
                                 &d, &why));
  // An enumerated value written as a four-character text becomes the packed code of those
  // characters, the same number that K gives.
  EXPECT_EQ(d.values[0].enumValue, K("inch"));
}

// The description that the --param and --play tests check against. In each entry the three numbers
// are minimum, maximum and default, then comes the unit: DOGa runs from 0 to 4 px^2 with default
// 1, and the help text expected in a refusal is built from these. Changing a range or a name here
// changes the messages that the tests search for.
ModuleDescription Described() {
  ModuleDescription d;
  d.name = "test";
  d.parameters = {{K("DOGa"), "First width", "", ValueKind::Float, 0, 4, 1, "px^2"},
                  {K("cnt "), "Count", "", ValueKind::Integer, -5, 5, 0, ""},
                  {K("flag"), "Flag", "", ValueKind::Boolean, 0, 1, 0, ""}};
  return d;
}

// Runs ParseParam on one "key=value" text per row. A parameter is found by its key or by its full
// name, and the name matches whatever its case and with its space dropped or written as a hyphen.
// Part of a name, such as "width", is not enough.
TEST(ParamValues, KeysNamesKindsAndRangesAsThePlugInWouldTakeThem) {
  const ModuleDescription d = Described();
  struct Case {
    const char* param;
    bool ok;
    DescriptorKeyID key;
    const char* reasonPart;
  };
  // The limits themselves are allowed, as 4, 0 and -5 show. Singles just above 4 lie about
  // 0.0000005 apart, so 4.00000001 narrows to exactly 4 and passes, while 4.001 stays above 4 and
  // is refused. 1e-400 is smaller than any double above zero; taken as 0 it would fall inside the
  // range, so it has to be refused by its text.
  const Case cases[] = {
      {"DOGa=1.5", true, K("DOGa"), ""},
      {"First width=4", true, K("DOGa"), ""},
      {"first-width=0", true, K("DOGa"), ""},
      {"FIRSTWIDTH=2", true, K("DOGa"), ""},
      // The plug-in narrows to single precision before its range test.
      {"DOGa=4.00000001", true, K("DOGa"), ""},
      {"DOGa=4.001", false, 0, "outside 0 to 4"},
      {"DOGa=-0.001", false, 0, "outside"},
      {"DOGa=1.5x", false, 0, "is not a float"},
      {"DOGa=", false, 0, "is not a float"},
      {"DOGa=nan", false, 0, "nan is not a number"},
      {"DOGa=0x1p1", false, 0, "'0x1p1' is not a number"},
      {"DOGa=1e-400", false, 0, "too close to zero"},
      {"cnt =-5", true, K("cnt "), ""},
      {"Count=6", false, 0, "outside -5 to 5"},
      {"Count=2.5", false, 0, "not an integer"},
      {"flag=yes", true, K("flag"), ""},
      {"flag=maybe", false, 0, "not a boolean"},
      {"DOGz=1", false, 0, "unknown key 'DOGz'"},
      {"width=1", false, 0, "unknown key"},
  };
  for (const Case& c : cases) {
    DescriptorValue v;
    std::string why;
    EXPECT_EQ(filterhost::ParseParam(c.param, &d, &v, &why), c.ok) << c.param;
    if (c.ok) {
      // An accepted row checks only which key was found, not the parsed value.
      EXPECT_EQ(v.key, c.key) << c.param;
    } else {
      EXPECT_NE(why.find(c.reasonPart), std::string::npos) << c.param << " -> " << why;
      // Every refusal lists what is valid.
      EXPECT_NE(why.find("DOGa  First width: float 0 to 4 px^2, default 1"), std::string::npos) << why;
    }
  }
}

// A module without a readable description takes no value: none could be
// checked (they were taken, their kind guessed from the text).
TEST(ParamValues, WithoutDescriptionNoValueIsTaken) {
  DescriptorValue v;
  std::string why;
  // The null pointer stands for a module without a description. Even a well-formed four-character
  // key is then refused.
  EXPECT_FALSE(filterhost::ParseParam("abcd=1", nullptr, &v, &why));
  EXPECT_NE(why.find("describes no keys, so 'abcd' cannot be checked"), std::string::npos) << why;
}

TEST(ParamValues, PlayedFilesAreCheckedAndParamsOverrideThem) {
  const ModuleDescription d = Described();
  const std::string path = testing::TempDir() + "/play.json";
  std::vector<std::string> notices;
  // Writes the script, then runs BuildPlayback on it together with the --param texts. Each call
  // overwrites the same file and empties the notices, so a count of notices belongs to one call.
  const auto play = [&](const std::string& json, std::vector<std::string> params, Descriptor* out, std::string* why) {
    // The stream is a temporary that ends with this statement, which flushes and closes the file
    // before BuildPlayback opens it.
    std::ofstream(path) << json;
    notices.clear();
    return filterhost::BuildPlayback(path, params, &d, out, why, &notices);
  };
  Descriptor out;
  std::string why;
  // The file gives DOGa as the integer 2 and the --param gives 3. The result still has two values
  // with DOGa first, so the override takes the place of the file's value instead of being added
  // after it, and it brings the described kind, Float.
  ASSERT_TRUE(play(R"({"values":[{"key":"DOGa","type":"integer","value":2},{"key":"flag","type":"boolean","value":true}]})",
                   {"DOGa=3"}, &out, &why))
      << why;
  ASSERT_EQ(out.values.size(), 2u);
  EXPECT_EQ(out.values[0].kind, ValueKind::Float);  // the --param replaced the file's value
  EXPECT_EQ(out.values[0].real, 3.0);
  // A file's value outside the range is played back with a notice (the
  // plug-in clamps it); the same value given with --param is refused.
  ASSERT_TRUE(play(R"({"values":[{"key":"DOGa","type":"float","value":9}]})", {}, &out, &why)) << why;
  // The descriptor keeps the recorded 9, not the 4 that the notice speaks of.
  EXPECT_EQ(out.values.at(0).real, 9.0);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("play.json: 9 is outside 0 to 4 for 'DOGa' (First width): played back, and the plug-in "
                            "holds it to 4, so this run differs from the one that recorded 9"),
            std::string::npos)
      << notices[0];
  // The file's own 1 is within range, so the refusal comes from the --param alone.
  EXPECT_FALSE(play(R"({"values":[{"key":"DOGa","type":"float","value":1}]})", {"DOGa=9"}, &out, &why));
  EXPECT_NE(why.find("9 is outside 0 to 4 for 'DOGa' (First width)"), std::string::npos) << why;
  // A wrong kind is refused even from a file, unlike a number out of range, which only earns a
  // notice.
  EXPECT_FALSE(play(R"({"values":[{"key":"flag","type":"text","value":"x"}]})", {}, &out, &why));
  EXPECT_NE(why.find("takes a boolean"), std::string::npos) << why;
  EXPECT_FALSE(play(R"({"values":[{"key":"zzzz","type":"text","value":"x"}]})", {}, &out, &why));
  EXPECT_NE(why.find("unknown key 'zzzz'"), std::string::npos) << why;
  // Nothing was written under this name, so a missing file has to give a reason too, not an empty
  // playback.
  EXPECT_FALSE(filterhost::BuildPlayback(path + ".missing", {}, &d, &out, &why, &notices));
  EXPECT_NE(why.find("cannot be read"), std::string::npos);
  std::remove(path.c_str());
}

// --param and --play take and refuse the same number texts, with the same
// reasons: the one grammar, and nan refused by both (the plug-in would keep
// its last-used value for it while a notice said otherwise).
TEST(ParamValues, ParamAndPlayShareOneNumberGrammar) {
  const ModuleDescription d = Described();
  const std::string path = testing::TempDir() + "/grammar.json";
  struct Case {
    const char* param;  // the --param text
    const char* json;   // the same value in a script
    bool ok;
    const char* reasonPart;
  };
  // Both columns hold the same text, except that nan and 0x1p1 are quoted in the script because
  // JSON has no such literals. -0 passes because it equals the minimum 0. 1e400 is beyond the
  // largest double, about 1.8e308. For 0x1p1 only the key is expected in both reasons, so the rest
  // of the wording may differ.
  const Case cases[] = {
      {"2", "2", true, ""},
      {"1.5e0", "1.5e0", true, ""},
      {"-0", "-0", true, ""},
      {"1e-400", "1e-400", false, "1e-400 is too close to zero for a number"},
      {"1e400", "1e400", false, "1e400 is too large for a number"},
      {"nan", "\"nan\"", false, "nan is not a number, and 'DOGa' (First width) takes one from 0 to 4"},
      {"0x1p1", "\"0x1p1\"", false, "DOGa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    DescriptorValue v;
    std::string paramWhy, playWhy;
    EXPECT_EQ(filterhost::ParseParam(std::string("DOGa=") + c.param, &d, &v, &paramWhy), c.ok) << paramWhy;
    // The number is pasted into the script as raw text, so the reader meets the same characters as
    // ParseParam does. Printing it from a double would lose cases such as 1e-400.
    std::ofstream(path) << R"({"values":[{"key":"DOGa","type":"float","value":)" << c.json << "}]}";
    Descriptor out;
    std::vector<std::string> notices;
    EXPECT_EQ(filterhost::BuildPlayback(path, {}, &d, &out, &playWhy, &notices), c.ok) << playWhy;
    // A notice belongs to a value that is played back changed; neither an in-range value nor a
    // refused one leaves any.
    EXPECT_TRUE(notices.empty());
    if (!c.ok) {
      EXPECT_NE(paramWhy.find(c.reasonPart), std::string::npos) << paramWhy;
      EXPECT_NE(playWhy.find(c.reasonPart), std::string::npos) << playWhy;
    }
  }
  // Infinity is a number outside every range: refused as a --param, played
  // back from a script with a notice of what the plug-in will use.
  DescriptorValue v;
  std::string why;
  EXPECT_FALSE(filterhost::ParseParam("DOGa=-inf", &d, &v, &why));
  EXPECT_NE(why.find("-inf is outside 0 to 4"), std::string::npos) << why;
  std::ofstream(path) << R"({"values":[{"key":"DOGa","type":"float","value":"-inf"}]})";
  Descriptor out;
  std::vector<std::string> notices;
  ASSERT_TRUE(filterhost::BuildPlayback(path, {}, &d, &out, &why, &notices)) << why;
  ASSERT_EQ(notices.size(), 1u);
  // The value is held to the nearer limit: 0 for minus infinity, as it was 4 for the 9 in the test
  // above.
  EXPECT_NE(notices[0].find("-inf is outside 0 to 4 for 'DOGa' (First width): played back, and the plug-in holds it "
                            "to 0"),
            std::string::npos)
      << notices[0];
  std::remove(path.c_str());
}

// A script is bounded (it took 14 times its size as a parsed document).
TEST(ParamValues, ScriptsLargerThanOneMebibyteAreRefused) {
  const std::string path = testing::TempDir() + "/big.json";
  {
    // The inner block closes the stream, so the whole file is on disk before it is read.
    std::ofstream out(path);
    // The filler alone is 2^20 bytes, so the JSON around it takes the file just past the limit.
    // The script is otherwise valid, which leaves its size as the only ground for refusing it.
    out << R"({"values":[], "note":")" << std::string(size_t(1) << 20, 'x') << "\"}";
  }
  Descriptor out;
  std::string why;
  std::vector<std::string> notices;
  EXPECT_FALSE(filterhost::BuildPlayback(path, {}, nullptr, &out, &why, &notices));
  EXPECT_NE(why.find("big.json: larger than 1 MiB"), std::string::npos) << why;
  std::remove(path.c_str());
}

}  // namespace
