// Success means delivered: standard streams closed at the start are never
// taken by a file of the run, OUTPUT - on a closed standard output and a
// reader that went away are failures with one line and exit status 2.
#include "tests/host/cli/filterhost_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace filterhost_process;

// Descriptor 1 closed: OUTPUT - is refused (it went into a temporary file
// that took the number, with exit status 0); descriptor 2 closed: progress
// lines cannot land in the output file that took its number.
TEST_F(FilterhostProcess, ClosedStandardStreamsAreNeverTakenByFilesOfTheRun) {
  Write("in.png", Rgb8(40, 30, 8));
  ChildProcess noStdout = StartChild(kHost, {"--plugin", kProbe, "in.png", "-"}, env, dir, -1, [] {
    close(STDOUT_FILENO);
    return true;
  });
  const ChildResult refused = FinishChildWithin(&noStdout, 30);
  EXPECT_EQ(refused.status, 2) << refused.errors;
  EXPECT_NE(refused.errors.find("filterhost: standard output is closed, so OUTPUT - cannot be written"),
            std::string::npos)
      << refused.errors;

  ChildProcess noStderr =
      StartChild(kHost, {"--plugin", kProbe, "--progress", "in.png", "out.png"}, env, dir, -1, [] {
        close(STDERR_FILENO);
        return true;
      });
  const ChildResult written = FinishChildWithin(&noStderr, 30);
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(Read("out.png").samples8, Inverted8(Rgb8(40, 30, 8)).samples8);
}

// Standard output a pipe whose reader is gone: one line, exit status 2
// (it was the silent end of SIGPIPE, status 141 in a shell).
TEST_F(FilterhostProcess, ABrokenPipeEndsTheRunWithOneLine) {
  Write("in.png", Rgb8(40, 30, 9));
  ChildProcess child = StartChild(kHost, {"--plugin", kProbe, "in.png", "-"}, env, dir, -1, [] {
    int ends[2];
    if (pipe(ends) != 0) return false;
    close(ends[0]);
    return dup2(ends[1], STDOUT_FILENO) == STDOUT_FILENO;
  });
  const ChildResult r = FinishChildWithin(&child, 30);
  ASSERT_TRUE(r.exited) << "ended by signal " << r.signal;
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.errors, "filterhost: standard output: cannot write: the reader of the pipe has gone (broken pipe)\n");
}

}  // namespace
