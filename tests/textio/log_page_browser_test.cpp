// A run-log page loaded by a real browser (headless Chromium): the page parses
// as the document it claims to be and shows every entry's text in order.
#include "tests/std_regex.h"  // first: the standard headers it quiets come in through it

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "interface/run_context.h"
#include "tests/whole_files.h"
#include "textio/run_log.h"

namespace {

std::string P(const std::string& text) { return std::string(1, char(text.size())) + text; }
const unsigned char* U(const std::string& counted) { return reinterpret_cast<const unsigned char*>(counted.data()); }

// The DOM of a page after loading, as Chromium serializes it.
std::string RenderedDom(const std::string& page, const dogtest::TempFolder& scratch) {
  std::string profile = scratch / "profile";
  std::string command = "timeout 120 chromium --headless --disable-gpu --no-first-run --disable-background-networking "
                        "--disable-component-update --disable-sync ";
  if (geteuid() == 0) command += "--no-sandbox ";
  command += "--user-data-dir='" + profile + "' --dump-dom 'file://" + page + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::string();
  std::string dom;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) dom.append(buffer, got);
  pclose(pipe);
  return dom;
}

// The body as a list of texts (blanks and line ends folded into one blank,
// trimmed) and the "<br>" and "<hr>" elements between them.
std::vector<std::string> BodyPieces(const std::string& dom) {
  std::vector<std::string> pieces;
  size_t start = dom.find("<body>");
  size_t end = dom.find("</body>");
  if (start == std::string::npos || end == std::string::npos) return pieces;
  std::string body = dom.substr(start + 6, end - start - 6);
  std::regex element("<(br|hr)>");
  auto fold = [&](const std::string& text) {
    std::string folded = std::regex_replace(text, std::regex("\\s+"), " ");
    folded = std::regex_replace(folded, std::regex("^ | $"), "");
    if (!folded.empty()) pieces.push_back(folded);
  };
  size_t at = 0;
  for (std::sregex_iterator it(body.begin(), body.end(), element), none; it != none; ++it) {
    fold(body.substr(at, size_t(it->position()) - at));
    pieces.push_back(it->str());
    at = size_t(it->position() + it->length());
  }
  fold(body.substr(at));
  return pieces;
}

TEST(LogPageInABrowser, ShowsEveryEntryOfEveryRun) {
  if (system("command -v chromium >/dev/null 2>&1") != 0) FAIL() << "chromium is not installed (scripts/packages.txt)";
  dogtest::TempFolder folder;
  RunContext context;
  std::memset(&context, 0, sizeof context);
  std::string recordPath = folder / "record.txt";
  context.stringPrefs[kStringPrefRecordPath] = recordPath.data();
  HTMLlogfref = 0;

  ASSERT_EQ(LogCString(&context, "<not_saved>"), noErr);
  ASSERT_EQ(LogLabelVal(&context, U(P("Count ")), 42, U(P("(px)"))), noErr);
  ASSERT_EQ(LogLabelReal(&context, U(P("Mean <value> ")), 2.5f, U(P("(mm)"))), noErr);
  ASSERT_EQ(LogCString(&context, "Flag  TRUE"), noErr);
  ASSERT_EQ(_CloseIndexHTML(), noErr);
  ASSERT_EQ(LogCString(&context, "\"A&B\" \\ \x80pfel caf\x8E \xA5 x\xCAy"), noErr);
  ASSERT_EQ(LogLabelVal(&context, nullptr, -7, nullptr), noErr);
  ASSERT_EQ(_CloseIndexHTML(), noErr);

  std::string dom = RenderedDom(folder / "record/index.html", folder);
  ASSERT_FALSE(dom.empty()) << "no DOM from chromium";
  EXPECT_EQ(dom.rfind("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                      "\"http://www.w3.org/TR/html4/loose.dtd\">",
                      0),
            0u)
      << dom;
  const std::vector<std::string> expected = {
      "&lt;not_saved&gt;", "<br>", "Count 42 (px)", "<br>", "Mean &lt;value&gt; 2.50000(mm)", "<br>",
      "Flag TRUE",         "<br>", "<hr>",
      // Serialized back: '&' and the no-break space as entities, the
      // letters as UTF-8.
      "\"A&amp;B\" \\ \xC3\x84pfel caf\xC3\xA9 \xC2\xB7 x&nbsp;y", "<br>", "-7", "<br>", "<hr>",
  };
  EXPECT_EQ(BodyPieces(dom), expected) << dom;
}

}  // namespace
