// Displays that do not answer and SIGTERM, with real processes: a server that
// takes the connection and never answers delays the host by the display's
// time limit only (no dialog then, or --dialog refused), and SIGTERM outside
// the plug-in's run ends the process at once; during the run it cancels as
// Ctrl-C does.
#include "tests/host/cli/filterhost_process.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace filterhost_process;

// A TCP "X server" on 127.0.0.1 that accepts connections and never answers.
struct SilentDisplay {
  SilentDisplay() {
    for (int n = 40; n < 100 && listener < 0; ++n) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(uint16_t(6000 + n));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 16) == 0) {
        listener = fd;
        display = "127.0.0.1:" + std::to_string(n);
      } else {
        close(fd);
      }
    }
  }
  ~SilentDisplay() {
    for (int fd : accepted) close(fd);
    if (listener >= 0) close(listener);
  }
  // Waits for the next client and keeps its connection open, unanswered.
  void AcceptOne() { accepted.push_back(accept(listener, nullptr, nullptr)); }
  // The test's environment with DISPLAY naming this server.
  std::vector<std::string> Env(std::vector<std::string> env) const {
    env.push_back("DISPLAY=" + display);
    return env;
  }

  int listener = -1;
  std::string display;
  std::vector<int> accepted;
};

TEST_F(FilterhostProcess, ADisplayThatNeverAnswersDelaysTheRunOnlyByTheTimeLimit) {
  SilentDisplay server;
  ASSERT_GE(server.listener, 0) << "no free display port";
  Write("in.png", Rgb8(20, 9, 1));
  const std::vector<std::string> withDisplay = server.Env(env);
  const auto start = std::chrono::steady_clock::now();
  // Both at once: each waits out the same time limit.
  ChildProcess refused = StartChild(kHost, {"--plugin", kProbe, "--dialog", "in.png", "refused.png"}, withDisplay, dir);
  ChildProcess plain = StartChild(kHost, {"--plugin", kProbe, "in.png", "plain.png"}, withDisplay, dir);
  const ChildResult r = FinishChildWithin(&refused, 30);
  const ChildResult p = FinishChildWithin(&plain, 30);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  ASSERT_TRUE(r.exited) << "killed: it hung";
  EXPECT_EQ(r.status, 2) << r.errors;
  EXPECT_NE(r.errors.find("--dialog needs a display"), std::string::npos) << r.errors;
  // Whoever waits is told so after a second (it was silent for five).
  const std::string waiting = "filterhost: the display " + server.display +
                              " has not answered for a second; waiting a little longer before going on without it\n";
  EXPECT_EQ(r.errors.find(waiting), 0u) << r.errors;
  EXPECT_FALSE(Exists(Path("refused.png")));
  ASSERT_TRUE(p.exited) << "killed: it hung";
  EXPECT_EQ(p.status, 0) << "no dialog, the last-used values: " << p.errors;
  EXPECT_EQ(Read("plain.png").samples8, Inverted8(Rgb8(20, 9, 1)).samples8);
}

// Waiting for the display is outside the plug-in's run: SIGTERM there ends
// the process at once, with nothing written.
TEST_F(FilterhostProcess, SigtermOutsideThePlugInsRunEndsTheProcessAtOnce) {
  SilentDisplay server;
  ASSERT_GE(server.listener, 0) << "no free display port";
  Write("in.png", Rgb8(20, 9, 2));
  const std::vector<std::string> withDisplay = server.Env(env);
  ChildProcess child = StartChild(kHost, {"--plugin", kProbe, "--dialog", "in.png", "out.png"}, withDisplay, dir);
  server.AcceptOne();  // it now waits for the server's answer
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  kill(child.pid, SIGTERM);
  const ChildResult r = FinishChildWithin(&child, 30);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(r.exited) << "exit status " << r.status << ": " << r.errors;
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_FALSE(Exists(Path("out.png")));
  EXPECT_EQ(Entries(dir).size(), 3u);  // config, tmp, in.png
}

// During the run SIGTERM cancels as the first Ctrl-C does, and a second one
// ends the process.
TEST_F(FilterhostProcess, SigtermDuringTheRunCancelsAndASecondOneEndsTheProcess) {
  Write("in.png", Rgb8(20, 400, 3));
  ChildProcess child =
      StartChild(kHost, {"--plugin", kProbe, "--progress", "--param", "wait=5000", "in.png", "out.png"}, env, dir);
  std::string seen;
  ASSERT_TRUE(WaitForLine(&child, "in.png: 10%", &seen)) << seen;
  kill(child.pid, SIGTERM);
  ChildResult r = FinishChildWithin(&child, 30, seen);
  ASSERT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.status, 3) << r.errors;
  EXPECT_NE(r.errors.find("in.png: cancelled; no output written"), std::string::npos) << r.errors;
  EXPECT_FALSE(Exists(Path("out.png")));

  child = StartChild(kHost, {"--plugin", kProbe, "--progress", "--param", "stal=20000", "in.png", "out.png"}, env, dir);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // into the stall of the first tile
  kill(child.pid, SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(waitpid(child.pid, nullptr, WNOHANG), 0) << "the first one ended it";
  kill(child.pid, SIGTERM);
  r = FinishChildWithin(&child, 30);
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_FALSE(Exists(Path("out.png")));
  // Ended at once, the process may leave its private folder; clear it for the check.
  std::string command = "rm -rf '" + dir + "/tmp/'*";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
