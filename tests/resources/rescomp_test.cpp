// The resource compiler: the key-name record layout that the lookup reads,
// text conversion, and the mistakes it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/memory.h"
#include "platform/resources.h"

namespace {

// Runs the resource compiler as a child process on small sources and checks what it writes and
// what it refuses. Compile stores the source, sends the compiler's error output to a log and
// returns exit status and log text. One test then opens the compiled file as a resource file and
// checks its 64-byte records byte by byte; the other expects exit status 1 and a message with the
// line of the mistake. A reused name overwrites the files of the earlier run.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compiles source; returns the exit status and leaves messages in *messages.
int Compile(const std::string& name, const std::string& source, std::string* messages) {
  std::string dir = DOG_TEST_TMP;
  std::string src = dir + "/" + name + ".rtext", out = dir + "/" + name + ".rsrc", log = dir + "/" + name + ".log";
  // The unnamed stream is destroyed at the end of this statement, so the source is flushed and
  // closed before the compiler starts.
  std::ofstream(src, std::ios::binary) << source;
  std::string command = std::string(DOG_RESCOMP) + " -o " + out + " " + src + " 2>" + log;
  int status = std::system(command.c_str());
  *messages = Slurp(log);
  // A run that did not exit normally gives -1, which matches neither the 0 nor the 1 that the
  // tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ResourceCompiler, KeyNameRecordsAndMacRomanText) {
  std::string messages;
  ASSERT_EQ(Compile("keys",
                    "resource TEXT 9999\n"
                    "  heading \"Key Label Units\"\n"
                    "  key OUTa \"Area\" \"cur2\"   # a row\n"
                    "  key OUTb \"Size \xC2\xB5\" \"\"\n"
                    "end\n",
                    &messages),
            0)
      << messages;
  SInt16 f = PlatformOpenResFile((std::string(DOG_TEST_TMP) + "/keys.rsrc").c_str());
  ASSERT_NE(f, kResFileNotOpened);
  Handle h = Get1Resource(FOUR_CHAR_CODE("TEXT"), 9999);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(GetHandleSize(h), 3 * 64);
  std::string t(*h, 3 * 64);
  EXPECT_EQ(t.substr(0, 15), "Key Label Units");
  EXPECT_EQ(t[63], '\r');
  std::string row = t.substr(64, 64);
  EXPECT_EQ(row.substr(0, 4), "OUTa");
  EXPECT_EQ(row.substr(5, 4), "Area");
  // The label field is bytes 5 to 47. "Area" takes 5 to 8, so 39 fill characters remain before the
  // units at byte 48.
  EXPECT_EQ(row.substr(9, 48 - 9), std::string(39, '_'));
  EXPECT_EQ(row.substr(48, 4), "cur2");
  EXPECT_EQ(row.substr(52, 11), std::string(11, '_'));
  EXPECT_EQ(row[63], '\r');
  std::string second = t.substr(128, 64);
  EXPECT_EQ(second.substr(5, 6), "Size \xB5");  // µ is 0xB5 in Mac OS Roman
  EXPECT_EQ(second.substr(48, 15), std::string(15, '_'));
  CloseResFile(f);
}

TEST(ResourceCompiler, RefusesMistakesWithTheirLine) {
  // The long label has 43 characters, which would fill bytes 5 to 47 and leave no '_' to end it.
  struct Case {
    const char* name;
    const char* source;
    const char* message;
  } cases[] = {
      {"unterminated", "resource TEXT 1\n  text \"abc\nend\n", ":2: unterminated"},
      {"numbering", "resource DITL 1\n  item 1 button enabled 0 0 10 10 \"a\"\n  item 3 user disabled 0 0 1 1\nend\n",
       ":3: items must be numbered"},
      {"underscore", "resource TEXT 2\n  key ABCD \"a_b\" \"\"\nend\n", ":2: label"},
      {"long label", "resource TEXT 3\n  key ABCD \"0123456789012345678901234567890123456789012\" \"\"\nend\n",
       ":2: label"},
      {"no end", "resource vers 2\n  version 1.0\n", ":1: resource without end"},
      {"twice", "resource TEXT 4\nend\nresource TEXT 4\nend\n", ":3: resource defined twice"},
      {"bad rect", "resource DLOG 5\n  bounds 10 10 5 20\nend\n", ":2: rectangle ends"},
      {"bad key", "resource mdsc 1\n  key DOGa \"w\" float 0 4 9 \"\"\nend\n", ":2: expected: key"},
  };
  for (const Case& c : cases) {
    std::string messages;
    EXPECT_EQ(Compile("bad", c.source, &messages), 1) << c.name;
    EXPECT_NE(messages.find(c.message), std::string::npos) << c.name << ": " << messages;
  }
}

}  // namespace
