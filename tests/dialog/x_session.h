// An X display of its own for the real-window tests: Xvfb on a free display
// number, optionally with a window manager (openbox), and the X tools
// (xdotool, xprop, wmctrl, import) run against it with a private
// preferences and temporary folder.
#pragma once
#include "tests/host/child_process.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace previewtest {

class XSession {
 public:
  // Empty on success, else why the session cannot run (a missing tool, a
  // server that did not start); the caller skips or fails with it.
  std::string Start(const std::string& folder, bool windowManager);
  ~XSession();

  std::vector<std::string> Env() const;
  ChildResult Tool(const std::string& program, const std::vector<std::string>& args) const;
  // The first window that `xdotool search ARGS` finds within 20 seconds, or "".
  std::string FindWindow(const std::vector<std::string>& searchArgs) const;
  // The window's top-left corner on the screen; false when unknown.
  bool WindowOrigin(const std::string& window, int* left, int* top) const;
  // Ends the window manager and the X server, as when a display goes away.
  void StopServer();
  // Whether a tool of the session is installed.
  static bool Installed(const std::string& tool);

  const std::string& folder() const { return folder_; }

 private:
  std::string folder_, display_;
  ChildProcess xvfb_, wm_;
};

// A test with a folder of its own (kept when the test fails), an X session
// in it and the host process it starts (ended at the end of the test).
class RealWindowTest : public ::testing::Test {
 protected:
  // Skips when a tool is missing; fails when the session does not start.
  void StartSession(bool windowManager);
  void TearDown() override;
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  std::string folder_;
  XSession x_;
  ChildProcess host_;
};

// CPU time (user and system, all threads) the process has used so far, in seconds.
double ProcessCpuSeconds(pid_t pid);

}  // namespace previewtest
