// filterhost's command line: what is accepted, what is refused and why.
#include "tests/std_regex.h"  // first: the standard headers it quiets come in through it

#include "host/cli/batch.h"
#include "host/cli/command_line.h"
#include "host/cli/manual_page.h"
#include "host/cli/options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using filterhost::CommandLine;

// Checks the parser by its results and its refusals, and holds the texts about the options against
// each other. Parse puts a program name before the arguments and passes pointers into its own copy
// of them, so the tests can write plain lists. Accepted lines are judged by the fields they fill,
// refused ones by a part of the reason. The help text, README, manual page and completion are
// searched for what the option table holds, with blanks evened out where the wrapping may differ.
// The last test covers how batch outputs are named.
bool Parse(std::vector<std::string> args, CommandLine* line, std::string* why) {
  std::vector<char*> argv;
  static char name[] = "filterhost";
  argv.push_back(name);
  for (std::string& a : args) argv.push_back(a.data());
  return filterhost::ParseCommandLine(int(argv.size()), argv.data(), line, why);
}

TEST(CommandLine, AcceptsEveryOptionInBothForms) {
  CommandLine line;
  std::string why;
  // Both spellings are mixed on purpose. In --param=Gain=100 only the first '=' ends the option's
  // name; the rest, with its own '=', is the value.
  ASSERT_TRUE(Parse({"--plugin", "m.so", "--param", "DOGa=1", "--param=Gain=100", "--mask=m.png", "--rect", "1,2,3,4",
                     "--threads", "2", "--compression=9", "--quality", "80", "--quiet", "--record", "r.json", "--play",
                     "p.json", "--no-advance-state", "in.png", "out.tif"},
                    &line, &why))
      << why;
  EXPECT_EQ(line.plugin, "m.so");
  EXPECT_EQ(line.params, (std::vector<std::string>{"DOGa=1", "Gain=100"}));
  EXPECT_EQ(line.maskFile, "m.png");
  EXPECT_EQ(*line.rect, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(*line.threads, 2);
  EXPECT_EQ(*line.compression, 9);
  EXPECT_EQ(*line.quality, 80);
  EXPECT_TRUE(line.quiet);
  EXPECT_TRUE(line.noAdvanceState);
  EXPECT_EQ(line.files, (std::vector<std::string>{"in.png", "out.tif"}));

  // The same line object is parsed into again, so the exact file list below also shows that in.png
  // and out.tif do not linger. After -- an argument that looks like an option is a file, and JPG
  // is stored as jpeg.
  ASSERT_TRUE(Parse({"--out-dir", "dir", "--format", "JPG", "a.png", "b.tif", "--", "--odd.png"}, &line, &why));
  EXPECT_EQ(line.format, "jpeg");
  EXPECT_EQ(line.files, (std::vector<std::string>{"a.png", "b.tif", "--odd.png"}));
  ASSERT_TRUE(Parse({"--info"}, &line, &why));
  // Help is accepted even with an argument that would not do as a full command line.
  ASSERT_TRUE(Parse({"--help", "whatever"}, &line, &why));
}

TEST(CommandLine, RefusesWithAReason) {
  struct Case {
    std::vector<std::string> args;
    const char* reasonPart;
  };
  // Several rows sit just outside a limit: a rectangle of width 0, a start of -1, compression 10
  // where 9 is accepted above, and quality 0.
  const Case cases[] = {
      {{}, "an INPUT and an OUTPUT"},
      {{"in.png"}, "an INPUT and an OUTPUT"},
      {{"a", "b", "c"}, "too many files"},
      {{"--bogus", "a", "b"}, "unknown option '--bogus'"},
      {{"-x", "a", "b"}, "unknown option '-x'"},
      {{"--param", "DOGa", "a", "b"}, "KEY=VALUE"},
      {{"a", "b", "--param"}, "needs a value"},
      {{"--rect", "1,2,3", "a", "b"}, "X,Y,W,H"},
      {{"--rect", "1,2,0,4", "a", "b"}, "X,Y,W,H"},
      {{"--rect", "-1,2,3,4", "a", "b"}, "X,Y,W,H"},
      {{"--threads", "many", "a", "b"}, "number of threads"},
      {{"--compression", "10", "a", "b"}, "compression level"},
      {{"--quality", "0", "a", "b"}, "JPEG quality"},
      {{"--format", "png", "a", "b"}, "--format goes with --out-dir"},
      {{"--out-dir", "d", "--format", "gif", "a"}, "png, tiff or jpeg"},
      {{"--out-dir", "d"}, "at least one INPUT"},
      {{"--out-dir", "d", "a.png", "-"}, "standard input (-) cannot be part of a batch"},
      {{"--format", "png", "-", "out.png"}, "--format goes with --out-dir or OUTPUT -"},
      {{"--info", "a"}, "--info takes no files"},
      {{"--quiet=yes", "a", "b"}, "takes no value"},
  };
  for (const Case& c : cases) {
    CommandLine line;
    std::string why;
    EXPECT_FALSE(Parse(c.args, &line, &why)) << testing::PrintToString(c.args);
    // Only a part of the message is compared, so its wording may change around that part. It also
    // shows that the line was refused for the intended reason and not for another mistake in it.
    EXPECT_NE(why.find(c.reasonPart), std::string::npos) << testing::PrintToString(c.args) << " -> " << why;
  }
}

// Every option that --help names is accepted and described in the manual.
TEST(CommandLine, HelpAndManualDescribeEveryOption) {
  std::ifstream in(std::string(DOG_SOURCE_DIR) + "/README.md");
  std::stringstream manual;
  manual << in.rdbuf();
  const std::string help = filterhost::UsageText();
  // At least two characters must follow the dashes, so a bare -- or a short option such as -x is
  // not picked up.
  const std::regex option("--[a-z][a-z-]+");
  int seen = 0;
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it, ++seen) {
    const std::string name = it->str();
    // The closing backtick is left out because an argument may follow the name inside the quotes.
    EXPECT_NE(manual.str().find("`" + name), std::string::npos) << name << " is not in the manual";
    CommandLine line;
    std::string why;
    // The result is ignored: x is no valid value for some options, and those may be refused for
    // that. Only an unknown option counts as a failure here.
    Parse({name, "x", "a", "b"}, &line, &why);
    EXPECT_EQ(why.find("unknown option"), std::string::npos) << name;
  }
  // Without a lower bound the loop would pass on a help text in which nothing matched. Mentions
  // are counted, so an option named twice counts twice.
  EXPECT_GE(seen, 17);
}

// Runs of blanks and line ends as one blank, for texts wrapped differently.
std::string Squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n';
    // A blank is dropped at the start or after another blank: "  a \n b " becomes "a b " here, and
    // the step after the loop takes off the last blank.
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The README's manual, the manual page and the completion say what the table
// says: each option's paragraph word for word, each exit status's meaning,
// and every option offered for completion.
TEST(CommandLine, ReadmeManualPageAndCompletionAgreeWithTheTable) {
  std::ifstream in(std::string(DOG_SOURCE_DIR) + "/README.md");
  std::stringstream readme;
  readme << in.rdbuf();
  const std::string manual = Squeezed(readme.str());
  const std::string page = filterhost::ManualPage();
  const std::string completion = filterhost::BashCompletion();
  for (const filterhost::OptionInfo& o : filterhost::Options()) {
    // An option without an argument has a null pointer there, so its head is the quoted name
    // alone.
    const std::string head = std::string("`") + o.name + (o.argument ? std::string(" ") + o.argument : "") + "`";
    // Squeezing turns the line end before a definition's colon into a blank, which is why " : "
    // matches.
    EXPECT_NE(manual.find(head + " : " + Squeezed(o.manual)), std::string::npos)
        << "the README's paragraph of " << o.name << " differs from the table's:\n" << o.manual;
    std::string roffName;
    // The manual page writes hyphens escaped, so --quiet is searched for as \-\-quiet.
    for (const char* c = o.name; *c; ++c) roffName += *c == '-' ? std::string("\\-") : std::string(1, *c);
    EXPECT_NE(page.find(".TP\n\\fB" + roffName + "\\fR"), std::string::npos) << o.name;
    EXPECT_NE(completion.find(o.name), std::string::npos) << o.name;
  }
  for (const filterhost::ExitMeaning& e : filterhost::ExitMeanings()) {
    EXPECT_NE(manual.find("| " + std::to_string(e.status) + " | " + Squeezed(e.manual) + " |"), std::string::npos)
        << "exit status " << e.status;
    // The line end belongs to the search, or status 1 would also be found in a longer number such
    // as 12.
    EXPECT_NE(page.find(".B " + std::to_string(e.status) + "\n"), std::string::npos) << e.status;
  }
}

// An empty format keeps the input's extension, otherwise only the last one is replaced: a.b.png as
// tiff gives a.b.tif. The dot that starts .hidden does not begin an extension, so .jpg is
// appended, and a folder given with a slash gets no second one.
TEST(Batch, OutputsKeepTheNameAndTakeTheFormatsExtension) {
  EXPECT_EQ(filterhost::BatchOutputPath("out", "in/a.png", ""), "out/a.png");
  EXPECT_EQ(filterhost::BatchOutputPath("out/", "a.b.png", "tiff"), "out/a.b.tif");
  EXPECT_EQ(filterhost::BatchOutputPath("out", "/x/.hidden", "jpeg"), "out/.hidden.jpg");
  EXPECT_EQ(filterhost::BatchOutputPath("out", "noext", "png"), "out/noext.png");
}

}  // namespace
