// filterhost in a shell pipeline: INPUT - reads standard input, OUTPUT -
// writes standard output, and nothing but the image reaches standard output.
#include "filterhost_process.h"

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
