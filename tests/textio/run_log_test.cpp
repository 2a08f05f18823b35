// The HTML run log: where it lives, its head and tail, entries and escaping.
#include "textio/run_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "interface/run_context.h"
#include "tests/textio/log_page.h"
#include "tests/whole_files.h"

namespace {

// The length is passed separately, so a text may be longer than 255 bytes. The result is a counted
// string and is read back by its length byte, which caps it at 255 characters.
std::string Escaped(const std::string& text) {
  Str255 escaped;
  EscapeForHTML(reinterpret_cast<const unsigned char*>(text.data()), SInt32(text.size()), escaped);
  return std::string(reinterpret_cast<const char*>(escaped + 1), escaped[0]);
}

// Builds a counted string: a length byte, then the characters. The text may have at most 255
// characters, or the length byte wraps.
std::string P(const std::string& text) { return std::string(1, char(text.size())) + text; }
// The pointer is only good while the string lives. In U(P("...")) that is until the end of the
// full expression, which is enough for a call argument but not for keeping it.
const unsigned char* U(const std::string& counted) { return reinterpret_cast<const unsigned char*>(counted.data()); }

// Gives each test its own folder, context and record path. The open log is the global HTMLlogfref,
// which the tests share, so it is reset before and closed after each one.
class RunLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Zeroing leaves the record path null. NoRecordPathLogsNothing depends on this; the other
    // tests call SetRecordPath first.
    std::memset(&context_, 0, sizeof context_);
    HTMLlogfref = 0;
  }
  void TearDown() override {
    // Closes a log that a test left open, for example after a failed ASSERT. This runs before
    // folder_ is destroyed, so the page is closed before its folder is removed.
    if (HTMLlogfref) _CloseIndexHTML();
  }
  void SetRecordPath(const std::string& path) {
    record_ = path;
    // The context holds a bare pointer into record_. Assigning record_ may move its characters, so
    // the two must be set together, in this order.
    context_.stringPrefs[kStringPrefRecordPath] = record_.data();
  }

  dogtest::TempFolder folder_;
  RunContext context_;
  std::string record_;
};

// An extension on the last name is removed to give the folder; without one, "+HTML" is appended.
// Only the last name counts, so the '.' in "Set.A" is no extension, and only the last extension
// goes: "a.b.c" gives "a.b".
TEST(LogLocation, FolderIsNamedAfterTheRecordFile) {
  const struct {
    const char* record;
    const char* folder;
    const char* file;
  } cases[] = {
      {"/Disk/Logs/run.txt", "/Disk/Logs/run/", "/Disk/Logs/run/index.html"},
      {"/Disk/Logs/", "/Disk/Logs/+HTML/", "/Disk/Logs/+HTML/index.html"},
      {"/Disk/Set.A/run", "/Disk/Set.A/run+HTML/", "/Disk/Set.A/run+HTML/index.html"},
      {"/Disk/a.b.c", "/Disk/a.b/", "/Disk/a.b/index.html"},
      // A last name whose only '.' is its first character has no extension.
      {".log", ".log+HTML/", ".log+HTML/index.html"},
      {"/Disk/.log", "/Disk/.log+HTML/", "/Disk/.log+HTML/index.html"},
      {"/Disk/.log.txt", "/Disk/.log/", "/Disk/.log/index.html"},
      {"run.txt", "run/", "run/index.html"},
      {"", "+HTML/", "+HTML/index.html"},
  };
  for (const auto& c : cases) {
    char folder[kLogPathCapacity];
    char file[kLogPathCapacity];
    LogPathsForRecordPath(c.record, folder, file);
    EXPECT_STREQ(folder, c.folder) << c.record;
    EXPECT_STREQ(file, c.file) << c.record;
  }
}

TEST(LogLocation, PathsAreCutAt513Characters) {
  std::string record = "/" + std::string(520, 'x');
  char folder[kLogPathCapacity];
  char file[kLogPathCapacity];
  LogPathsForRecordPath(record.c_str(), folder, file);
  EXPECT_EQ(std::strlen(folder), 513u);
  EXPECT_EQ(std::strlen(file), 513u);
  // The record has 521 characters, so the cut falls inside the record's own name, and neither
  // "+HTML/" nor "index.html" finds any room. Folder and file come out equally long.
  EXPECT_EQ(std::string(folder), record.substr(0, 513));
}

TEST(Escaping, ReplacesReservedCharactersAndMacRomanLetters) {
  EXPECT_EQ(Escaped("a<b"), "a&lt;b");
  EXPECT_EQ(Escaped("\"&<>\\"), "&quot;&amp;&lt;&gt;&#92;");
  // Different bytes may share an entity: 0xA5 and 0xE1 both become "&middot;".
  EXPECT_EQ(Escaped("\x80\x8E\xA5\xE1\xD0\xB5\xFC"), "&Auml;&eacute;&middot;&middot;&shy;&micro;&cedil;");
  // Bytes without an entry, the trademark sign 0xAA among them, stay raw.
  const unsigned char raw[] = {0xA0, 0xAA, 0xAD, 0xB0, 0xB2, 0xB3, 0xB6, 0xBA, 0xBD, 0xC3, 0xC6, 0xC9, 0xCE,
                               0xCF, 0xD1, 0xD5, 0xD7, 0xD9, 0xE0, 0xE2, 0xE4, 0xF0, 0xF5, 0xF7, 0xF9, 0xFB,
                               0xFD, 0xFF, 'A', 'z', ' ', '\'', '_', 0x7F, 0x09};
  std::string rawText(reinterpret_cast<const char*>(raw), sizeof raw);
  EXPECT_EQ(Escaped(rawText), rawText);
}

TEST(Escaping, EntityTableHas87Entries) {
  int withEntity = 0;
  // Tries every single byte but 0. One that comes back changed has an entity, so the total counts
  // bytes and not distinct entities.
  for (int b = 1; b < 256; ++b) {
    std::string e = Escaped(std::string(1, char(b)));
    if (e != std::string(1, char(b))) {
      ++withEntity;
      EXPECT_EQ(e.front(), '&') << b;
      EXPECT_EQ(e.back(), ';') << b;
    }
  }
  EXPECT_EQ(withEntity, 87);
}

TEST(Escaping, CutsAt255EvenInsideAnEntity) {
  EXPECT_EQ(Escaped(std::string(200, 'p')), std::string(200, 'p'));
  EXPECT_EQ(Escaped(std::string(300, 'p')), std::string(255, 'p'));
  std::string quotes;
  for (int i = 0; i < 42; ++i) quotes += "&quot;";
  // 42 whole entities of 6 characters take 252, and the 3 places left hold "&qu". The cut goes by
  // characters and does not drop a partial entity.
  EXPECT_EQ(Escaped(std::string(100, '"')), quotes + "&qu");
  EXPECT_EQ(Escaped(""), "");
}

TEST_F(RunLogTest, FirstRunMakesTheFolderAndPage) {
  SetRecordPath(folder_ / "run.txt");
  // Nothing opens the log beforehand: the first entry makes the folder and the page, and leaves
  // the file open for the entries after it.
  EXPECT_EQ(LogCString(&context_, "a<b"), noErr);
  EXPECT_NE(HTMLlogfref, 0);
  // The two label calls lay out their entry differently. After a whole number a '\r' stands before
  // the unit, after a real number the unit follows directly. Null label and unit therefore give
  // "-3\r\r" here but "0.50000\r" there.
  EXPECT_EQ(LogLabelVal(&context_, U(P("Width ")), 12, U(P("(px)"))), noErr);
  EXPECT_EQ(LogLabelReal(&context_, U(P("Width ")), 2.5f, U(P("(px)"))), noErr);
  EXPECT_EQ(LogLabelVal(&context_, nullptr, -3, nullptr), noErr);
  EXPECT_EQ(LogLabelReal(&context_, nullptr, 0.5f, nullptr), noErr);
  EXPECT_EQ(_CloseIndexHTML(), noErr);
  EXPECT_EQ(HTMLlogfref, 0);

  const std::string run1 =
      "a&lt;b\r<br>\r"
      "Width 12\r(px)\r<br>\r"
      "Width 2.50000(px)\r<br>\r"
      "-3\r\r<br>\r"
      "0.50000\r<br>\r";
  EXPECT_EQ(ReadWholeFile(folder_ / "run/index.html"), kLogHead + run1 + kLogTail);
  EXPECT_EQ(std::string(kLogHead).substr(0, std::string(kLogHead).find('\r')).size(), 102u);
  // The tail is 5 + 8 + 8 characters. A later run overwrites the last 16, "</body>\r</html>\r",
  // and keeps the "<hr>\r", which then separates the runs.
  EXPECT_EQ(std::string(kLogTail).size(), 21u);

  // The second run replaces the old tail's last two lines and closes again.
  EXPECT_EQ(LogCString(&context_, "second"), noErr);
  EXPECT_EQ(_CloseIndexHTML(), noErr);
  EXPECT_EQ(ReadWholeFile(folder_ / "run/index.html"), kLogHead + run1 + "<hr>\r" + "second\r<br>\r" + kLogTail);
}

TEST_F(RunLogTest, RunWithoutEntriesLeavesThePageAlone) {
  SetRecordPath(folder_ / "run.txt");
  // Closing a log that was never opened succeeds and makes neither folder nor page.
  EXPECT_EQ(_CloseIndexHTML(), noErr);
  EXPECT_FALSE(Exists(folder_ / "run"));
  ASSERT_EQ(LogCString(&context_, "one"), noErr);
  ASSERT_EQ(_CloseIndexHTML(), noErr);
  std::string page = ReadWholeFile(folder_ / "run/index.html");
  EXPECT_EQ(_CloseIndexHTML(), noErr);
  // The second close finds no open log and must not write another tail.
  EXPECT_EQ(ReadWholeFile(folder_ / "run/index.html"), page);
}

TEST_F(RunLogTest, FolderRulesOnDisk) {
  const struct {
    std::string record;
    std::string page;
  } cases[] = {
      {folder_ / "Logs/", folder_ / "Logs/+HTML/index.html"},
      {folder_ / "Set.A/run", folder_ / "Set.A/run+HTML/index.html"},
      {folder_ / ".log", folder_ / ".log+HTML/index.html"},
  };
  // The log makes only its own folder, so the folders above it have to exist first.
  ASSERT_EQ(mkdir((folder_ / "Logs").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((folder_ / "Set.A").c_str(), 0700), 0);
  for (const auto& c : cases) {
    SetRecordPath(c.record);
    EXPECT_EQ(LogCString(&context_, "entry"), noErr) << c.record;
    EXPECT_EQ(_CloseIndexHTML(), noErr);
    EXPECT_EQ(ReadWholeFile(c.page), kLogHead + std::string("entry\r<br>\r") + kLogTail) << c.record;
  }
}

TEST_F(RunLogTest, EntriesOfAnyLengthUpTo255) {
  SetRecordPath(folder_ / "long.txt");
  EXPECT_EQ(LogCString(&context_, std::string(200, 'p').c_str()), noErr);
  EXPECT_EQ(LogCString(&context_, std::string(300, 'q').c_str()), noErr);
  EXPECT_EQ(LogCString(&context_, std::string(100, '"').c_str()), noErr);
  // An empty and a null text each still make an entry, an empty line followed by "<br>", which
  // accounts for the two bare "\r<br>\r" in the expected page.
  EXPECT_EQ(LogCString(&context_, ""), noErr);
  EXPECT_EQ(LogCString(&context_, nullptr), noErr);
  _CloseIndexHTML();
  std::string quotes;
  for (int i = 0; i < 42; ++i) quotes += "&quot;";
  EXPECT_EQ(ReadWholeFile(folder_ / "long/index.html"),
            kLogHead + std::string(200, 'p') + "\r<br>\r" + std::string(255, 'q') + "\r<br>\r" + quotes + "&qu\r<br>\r" +
                "\r<br>\r\r<br>\r" + kLogTail);
}

TEST_F(RunLogTest, NoRecordPathLogsNothing) {
  EXPECT_EQ(_OpenAndAppendIndexHTML(&context_), fnfErr);
  EXPECT_EQ(LogCString(&context_, "x"), fnfErr);
  EXPECT_EQ(LogLabelVal(&context_, nullptr, 1, nullptr), fnfErr);
  EXPECT_EQ(LogLabelReal(&context_, nullptr, 1.0f, nullptr), fnfErr);
  EXPECT_EQ(HTMLlogfref, 0);
}

// A folder of the name without its index file, or a missing folder above it:
// the entry is dropped, and the next entry tries again.
TEST_F(RunLogTest, FolderThatCannotBeMadeDropsTheEntry) {
  SetRecordPath(folder_ / "stale.txt");
  ASSERT_EQ(mkdir((folder_ / "stale").c_str(), 0700), 0);
  // The error of making the folder reaches the caller, and the log stays closed, so that the next
  // entry starts over.
  EXPECT_EQ(LogCString(&context_, "lost"), dupFNErr);
  EXPECT_EQ(HTMLlogfref, 0);
  EXPECT_FALSE(Exists(folder_ / "stale/index.html"));
  // rmdir takes only an empty folder, so its success also shows that the failed attempt left
  // nothing inside.
  ASSERT_EQ(rmdir((folder_ / "stale").c_str()), 0);
  EXPECT_EQ(LogCString(&context_, "kept"), noErr);
  _CloseIndexHTML();
  EXPECT_EQ(ReadWholeFile(folder_ / "stale/index.html"), kLogHead + std::string("kept\r<br>\r") + kLogTail);

  SetRecordPath(folder_ / "missing/run.txt");
  // With the folder above missing, the error is dirNFErr, and that folder is not made on the way.
  EXPECT_EQ(LogCString(&context_, "lost"), dirNFErr);
  EXPECT_EQ(HTMLlogfref, 0);
  EXPECT_FALSE(Exists(folder_ / "missing"));
}

}  // namespace
