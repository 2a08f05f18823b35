// The interrupt handler once an output is delivered: a late SIGTERM is only
// noted, instead of ending the process as killed while the file is there.
#include "host/cli/interrupt.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Runs body in a child with the handler installed; how the child ended.
int EndOfChild(void (*body)()) {
  const pid_t pid = fork();
  if (pid == 0) {
    filterhost::InstallInterruptHandler();
    body();
    std::raise(SIGTERM);
    _exit(filterhost::Interrupted() ? 7 : 8);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(Interrupt, ASignalAfterDeliveryIsOnlyNoted) {
  const int delivered = EndOfChild([] { filterhost::NoteOutputDelivered(); });
  ASSERT_TRUE(WIFEXITED(delivered));
  EXPECT_EQ(WEXITSTATUS(delivered), 7);
  // Before anything was delivered, outside cancellable work, SIGTERM ends
  // the process at once.
  const int idle = EndOfChild([] {});
  ASSERT_TRUE(WIFSIGNALED(idle));
  EXPECT_EQ(WTERMSIG(idle), SIGTERM);
}

}  // namespace
