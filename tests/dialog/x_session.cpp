// The X display of the real-window tests.
#include "tests/dialog/x_session.h"

#include "tests/temp_folder.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace previewtest {

bool XSession::Installed(const std::string& tool) {
  return std::system(("command -v " + tool + " > /dev/null 2>&1").c_str()) == 0;
}

std::string XSession::Start(const std::string& folder, bool windowManager) {
  folder_ = folder;
  std::vector<std::string> tools = {"Xvfb", "xdotool", "xprop", "import"};
  if (windowManager) tools.insert(tools.end(), {"openbox", "wmctrl"});
  for (const std::string& tool : tools)
    if (!Installed(tool)) return tool + " is not installed (see scripts/packages.txt)";
  // -displayfd 1: the server picks a free display and writes its number.
  xvfb_ = StartChild("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {},
                     folder_);
  if (xvfb_.pid <= 0) return "Xvfb did not start";
  std::string number;
  char ch;
  while (read(xvfb_.stdoutFd, &ch, 1) == 1 && ch != '\n') number += ch;
  if (number.empty()) return "Xvfb did not start";
  display_ = ":" + number;
  if (!windowManager) return "";
  wm_ = StartChild("/usr/bin/openbox", {}, Env(), folder_);
  // The window manager is up once it names its check window on the root.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (Tool("/usr/bin/xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).output.find("window id") != std::string::npos)
      return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "openbox did not start";
}

XSession::~XSession() { StopServer(); }

void XSession::StopServer() {
  for (ChildProcess* child : {&wm_, &xvfb_}) {
    if (child->pid <= 0) continue;
    kill(child->pid, SIGTERM);
    FinishChild(child);
    child->pid = -1;
  }
}

std::vector<std::string> XSession::Env() const {
  return {"DISPLAY=" + display_, "XDG_CONFIG_HOME=" + folder_, "TMPDIR=" + folder_, "HOME=" + folder_};
}

ChildResult XSession::Tool(const std::string& program, const std::vector<std::string>& args) const {
  return RunChild(program, args, Env(), folder_);
}

std::string XSession::FindWindow(const std::vector<std::string>& searchArgs) const {
  std::vector<std::string> args = {"20", "xdotool", "search", "--sync"};
  args.insert(args.end(), searchArgs.begin(), searchArgs.end());
  ChildResult found = Tool("/usr/bin/timeout", args);
  if (found.status != 0) return "";
  return found.output.substr(0, found.output.find('\n'));
}

bool XSession::WindowOrigin(const std::string& window, int* left, int* top) const {
  // The content's corner on the screen, inside any frame of a window manager.
  ChildResult info = Tool("/usr/bin/xwininfo", {"-id", window});
  *left = *top = -1;
  std::istringstream lines(info.output);
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(':');
    if (line.find("Absolute upper-left X") != std::string::npos) *left = std::atoi(line.c_str() + colon + 1);
    if (line.find("Absolute upper-left Y") != std::string::npos) *top = std::atoi(line.c_str() + colon + 1);
  }
  return *left >= 0 && *top >= 0;
}

void RealWindowTest::StartSession(bool windowManager) {
  folder_ = dogtest::MakeTempFolder("dog-real-window");
  ASSERT_FALSE(folder_.empty());
  const std::string why = x_.Start(folder_, windowManager);
  if (why.find("not installed") != std::string::npos) GTEST_SKIP() << why;
  ASSERT_EQ(why, "");
}

void RealWindowTest::TearDown() {
  if (host_.pid > 0) {
    kill(host_.pid, SIGTERM);
    kill(host_.pid, SIGTERM);  // the host takes the first for a request to stop
    FinishChild(&host_);
  }
  // A failed run keeps its folder (screenshots, logs) for a look.
  if (!HasFailure()) dogtest::RemoveTempFolder(folder_);
}

double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name (which may hold blanks) start at its ')'.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int n = 3; fields >> field && n <= 15; ++n)
    if (n == 14 || n == 15) ticks += std::atof(field.c_str());  // utime, stime
  return ticks / double(sysconf(_SC_CLK_TCK));
}

}  // namespace previewtest
