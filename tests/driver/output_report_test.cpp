// The report of output settings to the parameter record and the run log.
#include "driver/output_report.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "interface/run_context.h"
#include "interface/host_interface.h"
#include "platform/text_utils.h"
#include "tests/scripting/key_name_table.h"
#include "tests/textio/log_page.h"
#include "scripting/settings_block.h"
#include "textio/file_paths.h"
#include "textio/run_log.h"

namespace {

constexpr OSType Code(const char (&s)[5]) { return FOUR_CHAR_CODE(s); }
const char kNow[] = "11/14/23 22:13:20";  // the fixed clock in the C locale


class OutputReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(table_.opened());
    // The date is formatted by locale and time zone; with C and UTC the fixed time 1700000000
    // reads as kNow.
    setenv("LC_ALL", "C", 1);
    setenv("TZ", "UTC0", 1);
    tzset();
    PlatformSetFixedClock(1700000000);
    HTMLlogfref = 0;
    std::memset(&context_, 0, sizeof context_);
    std::memset(&record_, 0, sizeof record_);
    context_.filterRecord = &record_;
    SetPrefFloat(&context_, kPrefUnitsCode, 2.0f);  // millimetres
    SetPrefFloat(&context_, kPrefUnitsPerPixel, 0.25f);
    block_ = _AllocateSPBlock(22);
    ASSERT_NE(block_, nullptr);
    InitializeSPSettings(block_, Code("test"), false, false);
    // An input must not be reported: with this one alone, the block counts as having no outputs.
    AddSPInputSettingFloat(block_, Code("DOGa"), 0.0f, 10.0f, 1.0f);
  }
  void TearDown() override {
    PlatformSetFixedClock(-1);
    // A test that ends early can leave its log open, and the next SetUp would zero HTMLlogfref and
    // lose the file.
    if (HTMLlogfref) _CloseIndexHTML();
    _DisposeSPBlock(block_);
  }

  void SetRecordPath(const std::string& path) {
    // The context keeps only a pointer, so the text must live in the fixture, and the pointer is
    // set again because the assignment may move it. An empty path is still a non-null pointer,
    // which the report treats differently from nullptr.
    recordPath_ = path;
    context_.stringPrefs[kStringPrefRecordPath] = recordPath_.data();
  }
  void SetDocument(const std::string& path) {
    CStringToFSSpec(path.c_str(), &documentFile_);
    documentInfo_.fileSpec = &documentFile_;
    record_.documentInfo = &documentInfo_;
  }
  // Outputs of every kind, one of them omitted by the table and one missing
  // from it, ended by the date and time.
  void AddEveryKindOfOutput() {
    AddSPOutputSettingLong(block_, Code("cnt "), 0, 100, 42);
    AddSPOutputSettingFloat(block_, Code("mean"), 0.0f, 10.0f, 2.5f);
    SInt32 flag = AddSPOutputSettingBoolean(block_, Code("flag"), true);
    SPOutputEntry(block_, flag)->value = 7;  // any word but 0 is true
    AddSPOutputSettingCString(block_, Code("outf"), "/tmp/x/a&b.tif");
    AddSPOutputSettingCString(block_, Code("nopa"), nullptr);
    AddSPOutputSettingLong(block_, Code("hide"), 0, 9, 5);
    AddSPOutputSettingLong(block_, Code("miss"), 0, 9, 9);
    AddSPOutputSettingLong(block_, Code("size"), 0, 9000, 640);
    // This key prints no value of its own: it stands for the document path, the time and, in the
    // record, the line end. Without it a record ends in a tab.
    AddSPOutputSettingLong(block_, Code("crlf"), 0, 0, 0);
  }
  std::string RecordLine(const std::string& documentPath) {
    return "Count\t42\tMean <value>\t2.50000\t(mm)\tFlag\tTRUE\tOutput file\t/tmp/x/a&b.tif\tNo path\tNULL\t"
           "Size\t640\tpixels\t" +
           documentPath + "\t" + kNow + "\r";
  }
  std::string LogEntries(const std::string& escapedDocumentPath) {
    // An integer is followed by a \r and then its units, so 42 without units gives two in a row
    // while 640 has "pixels" between them. A float has its units straight after the number. The
    // caller passes the path already escaped.
    return "Count 42\r\r<br>\r"
           "Mean &lt;value&gt; 2.50000(mm)\r<br>\r"
           "Flag  TRUE\r<br>\r"
           "Output file  /tmp/x/a&amp;b.tif\r<br>\r"
           "No path  NULL\r<br>\r"
           "Size 640\rpixels\r<br>\r" +
           escapedDocumentPath + "\r<br>\r" + kNow + " \r<br>\r";
  }

  // The module's own key-name table, with the rows these tests use.
  OpenResourceFile table_{DOG_MODULE_RESOURCES};
  dogtest::TempFolder folder_;
  RunContext context_;
  FilterRecord record_;
  DocumentInfo documentInfo_;
  FSSpec documentFile_;
  SPSettings* block_ = nullptr;
  std::string recordPath_;
};

TEST_F(OutputReportTest, EveryKindToRecordAndLogThenASecondRunAppends) {
  ASSERT_EQ(mkdir((folder_ / "Pictures").c_str(), 0700), 0);
  std::string document = folder_ / "Pictures/photo <1>.tif";
  WriteWholeFile(document, "image");
  SetDocument(document);
  SetRecordPath(folder_ / "record.txt");
  AddEveryKindOfOutput();

  ReportOutputSettings(&context_, block_);
  EXPECT_EQ(HTMLlogfref, 0);
  const std::string firstLine = RecordLine(document);
  const std::string firstEntries = LogEntries(folder_ / "Pictures/photo &lt;1&gt;.tif");
  EXPECT_EQ(ReadWholeFile(folder_ / "record.txt"), firstLine);
  EXPECT_EQ(ReadWholeFile(folder_ / "record/index.html"), kLogHead + firstEntries + kLogTail);

  // A document never saved.
  record_.documentInfo = nullptr;
  // The same block again. The record grows by a line; in the log the first run's tail is gone, a
  // rule separates the runs and one tail closes the file.
  ReportOutputSettings(&context_, block_);
  EXPECT_EQ(ReadWholeFile(folder_ / "record.txt"), firstLine + RecordLine("<not_saved>"));
  EXPECT_EQ(ReadWholeFile(folder_ / "record/index.html"),
            kLogHead + firstEntries + "<hr>\r" + LogEntries("&lt;not_saved&gt;") + kLogTail);
}

TEST_F(OutputReportTest, IntegerThenLineEndForADocumentNeverSaved) {
  SetRecordPath(folder_ / "count.txt");
  AddSPOutputSettingLong(block_, Code("cnt "), 0, 100, 42);
  AddSPOutputSettingLong(block_, Code("crlf"), 0, 0, 0);
  // The other way to have no file: the document info exists but its fileSpec is null. The test
  // above covers a null documentInfo.
  DocumentInfo noFile = {nullptr};
  record_.documentInfo = &noFile;
  ReportOutputSettings(&context_, block_);
  EXPECT_EQ(ReadWholeFile(folder_ / "count.txt"), std::string("Count\t42\t<not_saved>\t") + kNow + "\r");
}

TEST_F(OutputReportTest, UnitIndexFromThePreferences) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The code is cut to a whole number, so 2.9 counts as 2, millimetres, and 0.5 as 0, inches. A
  // scale of 0 or NaN gives inches even with code 2.
  const struct {
    float code;
    float perPixel;
    const char* units;
  } cases[] = {
      {2.0f, 0.25f, "(mm^2)"}, {2.9f, 0.25f, "(mm^2)"}, {10.0f, 1.0f, "(nm^2)"}, {1.0f, 1.0f, "(\xB5m^2)"},
      {2.0f, 0.0f, "(in^2)"},  {2.0f, nan, "(in^2)"},   {0.0f, 1.0f, "(in^2)"},  {0.5f, 1.0f, "(in^2)"},
  };
  AddSPOutputSettingFloat(block_, Code("area"), 0.0f, 10.0f, 0.5f);
  for (const auto& c : cases) {
    SetRecordPath(folder_ / "units.txt");
    SetPrefFloat(&context_, kPrefUnitsCode, c.code);
    SetPrefFloat(&context_, kPrefUnitsPerPixel, c.perPixel);
    // Reports append, so the record of the previous case must go. On the first pass there is none
    // and the failed unlink is ignored.
    unlink((folder_ / "units.txt").c_str());
    ReportOutputSettings(&context_, block_);
    EXPECT_EQ(ReadWholeFile(folder_ / "units.txt"), std::string("Area \xB5\t0.50000\t") + c.units + "\t")
        << "code " << c.code << " per pixel " << c.perPixel;
  }
}

TEST_F(OutputReportTest, NoOutputsOnlyClosesALogLeftOpen) {
  SetRecordPath(folder_ / "run.txt");
  // Opens the log and leaves it open. The path must be set first, since the log's folder is
  // derived from it.
  ASSERT_EQ(LogCString(&context_, "left open"), noErr);
  ReportOutputSettings(&context_, block_);
  EXPECT_EQ(HTMLlogfref, 0);
  EXPECT_FALSE(Exists(folder_ / "run.txt"));
  EXPECT_EQ(ReadWholeFile(folder_ / "run/index.html"), kLogHead + std::string("left open\r<br>\r") + kLogTail);
  // Nothing open and nothing to report: nothing is made.
  SetRecordPath(folder_ / "quiet.txt");
  ReportOutputSettings(&context_, block_);
  EXPECT_FALSE(Exists(folder_ / "quiet"));
}

TEST_F(OutputReportTest, NoRecordPathLeavesTheLogAlone) {
  AddSPOutputSettingLong(block_, Code("cnt "), 0, 100, 42);
  SetRecordPath(folder_ / "run.txt");
  ASSERT_EQ(LogCString(&context_, "open"), noErr);
  SInt16 open = HTMLlogfref;
  // Cleared only after the log is open, as the log took its place from the path. The report then
  // adds nothing, so the test closes the log itself and finds no Count entry in it.
  context_.stringPrefs[kStringPrefRecordPath] = nullptr;
  ReportOutputSettings(&context_, block_);
  EXPECT_EQ(HTMLlogfref, open);
  EXPECT_EQ(_CloseIndexHTML(), noErr);
  EXPECT_EQ(ReadWholeFile(folder_ / "run/index.html"), kLogHead + std::string("open\r<br>\r") + kLogTail);
}

// An empty record path names no record file, but the log is written: its
// folder "+HTML" is taken from the working directory.
TEST_F(OutputReportTest, EmptyRecordPathStillLogs) {
  AddSPOutputSettingLong(block_, Code("cnt "), 0, 100, 42);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(folder_.path().c_str()), 0);
  SetRecordPath("");
  ReportOutputSettings(&context_, block_);
  // Back before any check can end the test: the working directory belongs to the whole process,
  // and later tests would inherit it.
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(HTMLlogfref, 0);
  EXPECT_EQ(ReadWholeFile(folder_ / "+HTML/index.html"), kLogHead + std::string("Count 42\r\r<br>\r") + kLogTail);
}

TEST_F(OutputReportTest, RecordInAMissingFolderIsSkipped) {
  AddEveryKindOfOutput();
  SetRecordPath(folder_ / "missing/record.txt");
  ReportOutputSettings(&context_, block_);
  EXPECT_EQ(HTMLlogfref, 0);
  // Neither the record nor the log may create the missing parent folder.
  EXPECT_FALSE(Exists(folder_ / "missing"));
}

// A record path that opens as missing but cannot be created (a link to
// nowhere) is cleared and created once more.
TEST_F(OutputReportTest, RecordInTheWayIsReplaced) {
  AddSPOutputSettingLong(block_, Code("cnt "), 0, 100, 42);
  ASSERT_EQ(symlink((folder_ / "nowhere/x").c_str(), (folder_ / "record.txt").c_str()), 0);
  SetRecordPath(folder_ / "record.txt");
  ReportOutputSettings(&context_, block_);
  EXPECT_EQ(ReadWholeFile(folder_ / "record.txt"), "Count\t42\t");
}

// A folder at the record path is never deleted to make room for the record.
TEST_F(OutputReportTest, FolderAtTheRecordPathIsKept) {
  AddSPOutputSettingLong(block_, Code("cnt "), 0, 100, 42);
  // The path with and without a closing slash. The folder is removed with whatever it holds by
  // then, since mkdir must succeed in the next pass.
  for (const std::string name : {"Logs", "Logs/"}) {
    ASSERT_EQ(mkdir((folder_ / "Logs").c_str(), 0700), 0) << name;
    SetRecordPath(folder_ / name);
    ReportOutputSettings(&context_, block_);
    struct stat st;
    ASSERT_EQ(stat((folder_ / "Logs").c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << name;
    std::filesystem::remove_all(folder_ / "Logs");
  }
}

TEST_F(OutputReportTest, LongDocumentPathIsEscapedAndLoggedInFull) {
  // The file name has 150 + 10 = 160 characters and grows to 150 + 10 * 5 = 200 in the log, on top
  // of the folder's path; nothing may be cut.
  std::string name(150, 'n');
  name += "&&&&&&&&&&";  // 10 ampersands, 50 characters escaped
  std::string document = folder_ / name;
  WriteWholeFile(document, "x");
  SetDocument(document);
  SetRecordPath(folder_ / "long.txt");
  AddSPOutputSettingLong(block_, Code("crlf"), 0, 0, 0);
  ReportOutputSettings(&context_, block_);
  // The folder's own path goes in unescaped, so it must hold none of the characters that the log
  // escapes.
  std::string escaped = folder_ / (std::string(150, 'n'));
  for (int i = 0; i < 10; ++i) escaped += "&amp;";
  EXPECT_EQ(ReadWholeFile(folder_ / "long/index.html"),
            kLogHead + escaped + "\r<br>\r" + kNow + " \r<br>\r" + kLogTail);
}

}  // namespace
