// filterhost in a shell pipeline: INPUT - reads standard input, OUTPUT -
// writes standard output, and nothing but the image reaches standard output.
#include "tests/host/cli/filterhost_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace filterhost_process;

class FilterhostStreams : public FilterhostProcess {
 protected:
  // Runs the bash pipeline `line` in the test's folder, where $HOST stands
  // for filterhost over the probe module; pipefail keeps filterhost's status.
  ChildResult Pipeline(const std::string& line) {
    const std::string script = "set -o pipefail; HOST() { '" + kHost + "' --plugin '" + kProbe + "' \"$@\"; }; " + line;
    return RunChild("/bin/bash", {"-c", script}, env, dir);
  }
};

// Through real pipes on both sides (neither end can seek, which TIFF's
// writer needs): the bytes on standard output are exactly those that the
// same run writes to a named file, in the format --format names, else in
// the input's own.
TEST_F(FilterhostStreams, PipesCarryTheSameFileAsANamedOutput) {
  Write("in.png", Rgb8(23, 11, 4, 1));
  Write("in.tif", Rgb8(23, 11, 5));
  struct Case {
    const char* input;
    const char* format;  // empty: none given
    const char* namedOutput;
  };
  const Case cases[] = {
      {"in.png", "", "ref.png"},
      {"in.png", "tiff", "ref.tif"},
      {"in.tif", "", "ref2.tif"},
      {"in.tif", "jpeg", "ref.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " --format " + c.format);
    const std::string format = *c.format ? std::string(" --format ") + c.format : "";
    const ChildResult piped = Pipeline(std::string("cat ") + c.input + " | HOST" + format + " - - | cat > piped");
    ASSERT_TRUE(piped.exited);
    ASSERT_EQ(piped.status, 0) << piped.errors;
    EXPECT_EQ(piped.errors, "");
    ASSERT_EQ(Run({c.input, c.namedOutput}).status, 0);
    EXPECT_EQ(Slurp(Path("piped")), Slurp(Path(c.namedOutput)));
  }
  // And the result is the filtered image.
  ASSERT_EQ(Pipeline("HOST - - < in.png > out.png").status, 0);
  EXPECT_EQ(Read("out.png").samples8, Inverted8(Rgb8(23, 11, 4, 1)).samples8);
}

// With progress asked for, and with a failure, standard output still holds
// the image or nothing: messages and progress go to standard error.
TEST_F(FilterhostStreams, StandardOutputHoldsTheImageOrNothing) {
  Write("in.png", Rgb8(40, 30, 6));
  const ChildResult progress = Pipeline("HOST --progress - out.png < in.png && HOST --progress in.png - | cat > piped");
  ASSERT_EQ(progress.status, 0) << progress.errors;
  EXPECT_NE(progress.errors.find("100%"), std::string::npos) << progress.errors;
  EXPECT_EQ(Slurp(Path("piped")), Slurp(Path("out.png")));

  std::ofstream(Path("noise"), std::ios::binary) << std::string(300, 'x');
  const ChildResult bad = Pipeline("HOST - - < noise | cat > piped");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.errors.find("standard input: not a PNG, TIFF or JPEG file"), std::string::npos) << bad.errors;
  EXPECT_EQ(Slurp(Path("piped")), "");

  // With --strict, a format that cannot hold the image as it is refuses it
  // before anything is written.
  Document grey16;
  std::string why;
  ASSERT_TRUE(imageio::AllocateDocument(grey16, 8, 8, 16, Mode::grey, 1, 0, why));
  Write("in16.png", grey16);
  const ChildResult refused = Pipeline("HOST --strict --format jpeg - - < in16.png | cat > piped");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.errors.find("standard output: "), std::string::npos) << refused.errors;
  EXPECT_EQ(Slurp(Path("piped")), "");
}

}  // namespace

namespace {

using namespace filterhost_process;

// Standard input is known by its first bytes: /dev/zero is refused at once
// (it was buffered to 2 GiB and more, 16 GiB peak on a large machine, before
// "out of memory"); a TIFF is kept in a temporary file within the memory
// limit, PNG and JPEG are read as they come.
TEST_F(FilterhostStreams, StandardInputIsKnownByItsFirstBytes) {
  ChildProcess zero = StartChild(kHost, {"--plugin", kProbe, "-", "out.png"}, env, dir, -1, [] {
    const int fd = open("/dev/zero", O_RDONLY);
    return fd >= 0 && dup2(fd, STDIN_FILENO) == STDIN_FILENO;
  });
  const ChildResult refused = FinishChildWithin(&zero, 30);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.errors, "filterhost: standard input: not a PNG, TIFF or JPEG file\n");
  EXPECT_LT(refused.peakMib, 200);

  // Pages that fit the limit one by one, in a file that does not.
  std::vector<Document> pages;
  for (unsigned i = 0; i < 4; ++i) {
    pages.push_back(Rgb8(300, 200, i));
    pages.back().file.format = imageio::FileFormat::tiff;  // uncompressed
  }
  std::string why;
  ASSERT_TRUE(imageio::WriteImagePages(Path("pages.tif"), pages, why)) << why;
  const ChildResult spooled = Pipeline("cat pages.tif | HOST --max-memory 512K - out.tif");
  EXPECT_EQ(spooled.status, 2);
  EXPECT_NE(spooled.errors.find("standard input: a TIFF read from a stream is kept whole until it is read, and this one "
                                "is larger than the memory limit of 512 KiB"),
            std::string::npos)
      << spooled.errors;
  ASSERT_EQ(Pipeline("cat pages.tif | HOST --max-memory 1M - out.tif").status, 0);
  std::vector<Document> out;
  ASSERT_TRUE(imageio::ReadImagePages(Path("out.tif"), out, why)) << why;
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[3].samples8, Inverted8(pages[3]).samples8);
}

}  // namespace
