// The preferences file: reading into the context, writing back in place, and
// what whole runs leave in it.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "driver/preferences.h"
#include "interface/run_context.h"
#include "tests/driver/test_host.h"
#include "filter/dog_settings.h"
#include "platform/control.h"

using namespace testhost;

namespace {

// The layout is 52 blocks of 1024 bytes: one block of numbers, 48 blocks of text, then three more
// blocks of numbers.
const size_t kLayout = 53248;
// Start of the second numeric part, after the first block and the 48 string blocks: 49 * 1024 =
// 50176. Its 3072 bytes run up to kLayout and land in numericPrefs from index 1024 on.
const size_t kPart2 = 50176;

// A context as the processing step starts it: zero numbers, no texts.
struct Context {
  Context() { memset(&context, 0, sizeof(context)); }
  RunContext context;
};

// A fixed seed gives the same bytes in every run, so a failing comparison can be repeated. The
// cast keeps the low eight bits of each number.
std::vector<UInt8> RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<UInt8> bytes(size);
  for (UInt8& b : bytes) b = (UInt8)random();
  return bytes;
}

// Reads the file into a fresh context and writes it straight back.
void ReadAndWrite(RunContext* context) {
  // The handle carries what the read found, such as whether a file was open, over to the write.
  // Both calls must therefore get the same one.
  PrefsFile file;
  ReadPrefsFile(context, &file);
  WritePrefsFile(context, &file);
}

class PrefsTest : public ::testing::Test {
 protected:
  // Clears faults still armed from an earlier test in the same process, which would otherwise make
  // file or memory calls fail here.
  void SetUp() override { PlatformFaultReset(); }
  PrefsFolder prefs;
};

// A missing file is no error: the read leaves isOpen false and the context as it was, and the
// write then creates the file at full size.
TEST_F(PrefsTest, NoFileGivesZerosAndTheWriteMakesTheWholeLayout) {
  Context c;
  PrefsFile file;
  ReadPrefsFile(&c.context, &file);
  EXPECT_FALSE(file.isOpen);
  for (UInt8 b : c.context.numericPrefs) ASSERT_EQ(b, 0);
  for (char* s : c.context.stringPrefs) ASSERT_EQ(s, nullptr);
  // Setting the value by its preference constant and finding it by a plain byte offset ties
  // kPrefLastW1 to file position 500. A changed constant would fail here, and it would also lose
  // users' stored values.
  SetPrefFloat(&c.context, kPrefLastW1, 1.25f);
  WritePrefsFile(&c.context, &file);
  std::vector<UInt8> written = prefs.Read();
  ASSERT_EQ(written.size(), kLayout);
  EXPECT_EQ(FloatAt(written, 500), 1.25f);
}

TEST_F(PrefsTest, AMissingFolderIsMadeForTheFirstWrite) {
  // Two levels are missing here, so making only the last folder would not be enough.
  std::string nested = prefs.folder + "/not/yet";
  setenv("XDG_CONFIG_HOME", nested.c_str(), 1);
  Context c;
  ReadAndWrite(&c.context);
  struct stat st;
  ASSERT_EQ(stat((nested + "/NORVpref").c_str(), &st), 0);
  EXPECT_EQ((size_t)st.st_size, kLayout);
}

// With 1024 bytes only the first numeric block exists. The read must fill just that part, and the
// write must then extend the file with zeros.
TEST_F(PrefsTest, ShortFileGivesItsFirstBlockAndGetsTheFullLayout) {
  std::vector<UInt8> original = RandomBytes(1024, 1);
  prefs.Write(original);
  Context c;
  PrefsFile file;
  ReadPrefsFile(&c.context, &file);
  EXPECT_TRUE(file.isOpen);
  EXPECT_EQ(memcmp(c.context.numericPrefs, original.data(), 1024), 0);
  // These 3072 bytes belong to the second numeric part, at file offset 50176, which a file of 1024
  // bytes does not reach.
  for (size_t i = 1024; i < 4096; i++) ASSERT_EQ(c.context.numericPrefs[i], 0);
  for (char* s : c.context.stringPrefs) ASSERT_EQ(s, nullptr);
  WritePrefsFile(&c.context, &file);
  std::vector<UInt8> written = prefs.Read();
  ASSERT_EQ(written.size(), kLayout);
  EXPECT_TRUE(std::equal(original.begin(), original.end(), written.begin()));
  for (size_t i = 1024; i < kLayout; i++) ASSERT_EQ(written[i], 0) << i;
}

// The file ends inside the first block. The 600 bytes it has must still be taken over, so a
// partial read may not be treated as a failed one.
TEST_F(PrefsTest, AFileShorterThanTheFirstBlockGivesWhatItHas) {
  std::vector<UInt8> original = RandomBytes(600, 2);
  prefs.Write(original);
  Context c;
  ReadAndWrite(&c.context);
  std::vector<UInt8> written = prefs.Read();
  ASSERT_EQ(written.size(), kLayout);
  EXPECT_TRUE(std::equal(original.begin(), original.end(), written.begin()));
  for (size_t i = 600; i < kLayout; i++) ASSERT_EQ(written[i], 0) << i;
}

// Random bytes everywhere and a tail past the layout: the numeric blocks
// and the tail come back byte for byte, the string blocks as texts.
TEST_F(PrefsTest, LongFileKeepsItsNumbersAndItsTail) {
  std::vector<UInt8> original = RandomBytes(kLayout + 5000, 3);
  prefs.Write(original);
  Context c;
  ReadAndWrite(&c.context);
  std::vector<UInt8> written = prefs.Read();
  ASSERT_EQ(written.size(), original.size());
  EXPECT_TRUE(std::equal(original.begin(), original.begin() + 1024, written.begin()));
  // One comparison covers the three numeric blocks and the 5000 bytes past the layout, as both
  // follow kPart2 without a gap.
  EXPECT_TRUE(std::equal(original.begin() + kPart2, original.end(), written.begin() + kPart2));
  for (size_t i = 0; i < 48; i++) {
    const char* block = (const char*)original.data() + 1024 * (i + 1);
    // A text ends at its first zero byte or after 513 bytes, whichever comes first. The bounded
    // length matters because a random block may hold no zero at all.
    std::string text(block, strnlen(block, 513));
    const UInt8* back = written.data() + 1024 * (i + 1);
    EXPECT_EQ(std::string((const char*)back, strnlen((const char*)back, 1024)), text) << i;
    // The rest of each block must be zero, so bytes that stood behind the old text do not survive
    // the rewrite.
    for (size_t j = text.size(); j < 1024; j++) ASSERT_EQ(back[j], 0) << i;
  }
}

TEST_F(PrefsTest, StringBlocksBecomeTextsByTheirFirstByte) {
  std::vector<UInt8> file(kLayout, 0);
  // The + 1 skips the numeric block at the front: string block 0 starts at byte 1024 and block 47
  // at byte 49152.
  auto block = [&file](int i) { return (char*)file.data() + 1024 * (i + 1); };
  strcpy(block(0), "first");
  // A zero first byte makes the block count as empty, whatever follows it, so the pointer must
  // stay null.
  block(1)[0] = 0;
  strcpy(block(1) + 1, "hidden");
  // All 1024 bytes are filled with no terminator, so the text has to be cut at 513 characters and
  // terminated by the reader.
  memset(block(2), 'x', 1024);
  strcpy(block(47), "/Users/someone/record.txt");
  memset(file.data() + kPart2, 7, 3072);
  prefs.Write(file);
  Context c;
  PrefsFile handle;
  ReadPrefsFile(&c.context, &handle);
  ASSERT_NE(c.context.stringPrefs[0], nullptr);
  EXPECT_STREQ(c.context.stringPrefs[0], "first");
  EXPECT_EQ(c.context.stringPrefs[1], nullptr);
  ASSERT_NE(c.context.stringPrefs[2], nullptr);
  EXPECT_EQ(std::string(c.context.stringPrefs[2]), std::string(513, 'x'));
  EXPECT_STREQ(c.context.stringPrefs[47], "/Users/someone/record.txt");
  for (int i = 3; i < 47; i++) EXPECT_EQ(c.context.stringPrefs[i], nullptr) << i;
  EXPECT_EQ(c.context.numericPrefs[1024], 7);
  EXPECT_EQ(c.context.numericPrefs[4095], 7);
  WritePrefsFile(&c.context, &handle);
  // The write also clears the text pointers, so a text must be used before the file is written
  // back.
  for (char* s : c.context.stringPrefs) EXPECT_EQ(s, nullptr);
  std::vector<UInt8> written = prefs.Read();
  EXPECT_EQ(std::string((const char*)written.data() + 1024), "first");
  EXPECT_EQ(written[1024 * 2 + 1], 0);  // the hidden text is gone
  EXPECT_EQ(std::string((const char*)written.data() + 1024 * 3), std::string(513, 'x'));
  EXPECT_EQ(std::string((const char*)written.data() + 1024 * 48), "/Users/someone/record.txt");
}

// ---- Whole runs ----

Options Played(std::vector<DescriptorItem> items) {
  Options o;
  // An empty list means a run without playback, which takes its values from the preferences.
  o.playback = !items.empty();
  o.items = items;
  return o;
}

TEST_F(PrefsTest, FirstRunWritesInchesAndOneSeventySecond) {
  Host host(RandomDocument(plugInModeRGBColor, 8, 3, 20, 4, 1),
            Played({FloatItem("DOGa", 1), FloatItem("DOGb", 4), FloatItem("DOGc", 100)}));
  ASSERT_EQ(host.Run(), noErr);
  std::vector<UInt8> written = prefs.Read();
  ASSERT_EQ(written.size(), kLayout);
  EXPECT_EQ(FloatAt(written, 8), 6.0f);
  EXPECT_EQ(FloatAt(written, 12), 1.0f / 72.0f);
  // The last-used values start at the settings' defaults (a played-back run
  // leaves them there); every other byte is 0.
  EXPECT_EQ(FloatAt(written, 500), 1.0f);
  EXPECT_EQ(FloatAt(written, 504), 4.0f);
  EXPECT_EQ(FloatAt(written, 508), 100.0f);
  // Skips the two floats at 8 to 15 and the three at 500 to 511, which were checked above.
  for (size_t i = 0; i < kLayout; i++)
    if (i < 8 || (i >= 16 && i < 500) || i >= 512) {
      ASSERT_EQ(written[i], 0) << i;
    }
}

// The two floats are replaced as a pair: code 0 with 5.0 becomes 6 and 1/72, while code 3 keeps
// its own 0.5. Minus zero compares equal to zero and so is replaced, whereas NaN compares equal to
// nothing and needs its own check in the driver.
TEST_F(PrefsTest, UnitsCodeIsReplacedOnlyWhenZeroOrNotANumber) {
  struct Case {
    float code, perPixel;
    float codeAfter, perPixelAfter;
  } cases[] = {{0.0f, 5.0f, 6.0f, 1.0f / 72.0f},
               {NAN, 5.0f, 6.0f, 1.0f / 72.0f},
               {3.0f, 0.5f, 3.0f, 0.5f},
               {-0.0f, 2.0f, 6.0f, 1.0f / 72.0f}};
  for (const Case& c : cases) {
    std::vector<UInt8> file(kLayout, 0);
    PutFloat(file, 8, c.code);
    PutFloat(file, 12, c.perPixel);
    prefs.Write(file);
    Host host(RandomDocument(plugInModeGrayScale, 8, 1, 20, 2, 1), Played({FloatItem("DOGa", 1)}));
    ASSERT_EQ(host.Run(), noErr);
    std::vector<UInt8> written = prefs.Read();
    EXPECT_EQ(FloatAt(written, 8), c.codeAfter);
    EXPECT_EQ(FloatAt(written, 12), c.perPixelAfter);
  }
}

// The last-used values are the defaults; played-back values do not replace
// them (only a confirmed dialog does).
TEST_F(PrefsTest, LastUsedValuesFilterARunWithoutPlaybackAndStayPut) {
  Document doc = RandomDocument(plugInModeRGBColor, 8, 3, 24, 8, 4);
  Host reference(doc, Played({FloatItem("DOGa", 1), FloatItem("DOGb", 4), FloatItem("DOGc", 100)}));
  ASSERT_EQ(reference.Run(), noErr);

  std::vector<UInt8> file(kLayout, 0);
  PutFloat(file, 500, 1.0f);
  PutFloat(file, 504, 4.0f);
  PutFloat(file, 508, 100.0f);
  // Overwrites the file that the reference run left, so the next run reads exactly the three
  // values set here.
  prefs.Write(file);
  Host fromPrefs(doc, Played({}));
  ASSERT_EQ(fromPrefs.Run(), noErr);
  EXPECT_EQ(fromPrefs.document.pixels, reference.document.pixels);

  Host played(doc, Played({FloatItem("DOGa", 2), FloatItem("DOGb", 1), FloatItem("DOGc", 10)}));
  ASSERT_EQ(played.Run(), noErr);
  // Shows that the played values really reached the filter. Without this, a run that ignored them
  // would also leave the stored values unchanged and pass.
  EXPECT_NE(played.document.pixels, reference.document.pixels);
  std::vector<UInt8> written = prefs.Read();
  EXPECT_EQ(FloatAt(written, 500), 1.0f);
  EXPECT_EQ(FloatAt(written, 504), 4.0f);
  EXPECT_EQ(FloatAt(written, 508), 100.0f);
}

// Takes the key apart from the high byte down, so 0x444F4761 gives "DOGa" whatever the machine's
// byte order.
std::string KeyText(OSType key) {
  return {char(key >> 24), char(key >> 16), char(key >> 8), char(key)};
}

// Played-back values: the settings' defaults, with some replaced.
std::vector<DescriptorItem> DefaultsWith(const std::vector<DescriptorItem>& replaced) {
  // Walks the settings table, so the list is complete and in table order. A replacement whose key
  // is not in the table is dropped, and of two with the same key the later one wins.
  std::vector<DescriptorItem> items;
  for (const DogSetting& setting : kDogSettings) {
    DescriptorItem item = FloatItem(KeyText(setting.key).c_str(), setting.defaultValue);
    for (const DescriptorItem& r : replaced)
      if (r.key == item.key) item = r;
    items.push_back(item);
  }
  return items;
}

// Without a preferences file the last-used values start at the settings'
// defaults (not at 0, a plain stretch that looks like the input): a run
// without values, and one with only some, filter as if the defaults had been
// given, and the first file written holds them.
TEST_F(PrefsTest, AFirstRunStartsAtTheSettingsDefaults) {
  Document doc = RandomDocument(plugInModeRGBColor, 8, 3, 40, 20, 5);
  struct Case {
    const char* name;
    std::vector<DescriptorItem> played;
  };
  const Case cases[] = {{"no values", {}}, {"only w1", {FloatItem("DOGa", 2)}}, {"only G", {FloatItem("DOGc", 50)}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each run writes a preferences file, so it is removed before both runs. Otherwise the second
    // would read what the first stored and would no longer be a first run.
    prefs.Remove();
    Host expected(doc, Played(DefaultsWith(c.played)));
    ASSERT_EQ(expected.Run(), noErr);
    prefs.Remove();
    Host firstRun(doc, Played(c.played));
    ASSERT_EQ(firstRun.Run(), noErr);
    EXPECT_EQ(firstRun.document.pixels, expected.document.pixels);
    std::vector<UInt8> written = prefs.Read();
    ASSERT_EQ(written.size(), kLayout);
    // The file must hold the defaults even in the cases that play a value: with DOGa played as 2,
    // the stored w1 is still its default.
    for (const DogSetting& setting : kDogSettings)
      EXPECT_EQ(FloatAt(written, (size_t)setting.lastUsedPref), setting.defaultValue) << KeyText(setting.key);
  }
  // The defaults are a real filter, not the input stretched.
  Host zeros(doc, Played({FloatItem("DOGa", 0), FloatItem("DOGb", 0), FloatItem("DOGc", 0)}));
  ASSERT_EQ(zeros.Run(), noErr);
  // The run with zeros has just written a file, which must go before the next run can count as a
  // first one.
  prefs.Remove();
  Host firstRun(doc, Played({}));
  ASSERT_EQ(firstRun.Run(), noErr);
  EXPECT_NE(firstRun.document.pixels, zeros.document.pixels);
}

TEST_F(PrefsTest, RandomPreferencesNeverStopARun) {
  // The sizes hit the edges: an empty file, a single byte, one byte short of the first block, an
  // end inside the first string block, the exact layout, and a tail of 77 bytes.
  for (size_t size : {0ul, 1ul, 1023ul, 1500ul, kLayout, kLayout + 77}) {
    std::vector<UInt8> original = RandomBytes(size, (unsigned)size);
    prefs.Write(original);
    Host host(RandomDocument(plugInModeRGB48, 16, 3, 20, 3, 1),
              Played({FloatItem("DOGa", 1), FloatItem("DOGb", 4), FloatItem("DOGc", 100)}));
    ASSERT_EQ(host.Run(), noErr) << size;
    std::vector<UInt8> written = prefs.Read();
    // A short file grows to the layout, but a longer one is never cut down to it.
    ASSERT_EQ(written.size(), std::max(size, kLayout));
    // Bytes the run does not use come back as they were.
    for (size_t i = 16; i < std::min(size, (size_t)1024); i++) ASSERT_EQ(written[i], original[i]) << size;
    // Shorter files have no second numeric part to compare. The string blocks are left out, since
    // random bytes in them come back cut at the first zero and padded.
    if (size >= kLayout) {
      EXPECT_TRUE(std::equal(original.begin() + kPart2, original.end(), written.begin() + kPart2)) << size;
    }
  }
}

}  // namespace
