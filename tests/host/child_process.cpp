// Child processes for the tests.
#include "tests/host/child_process.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <cstdlib>
#include <cstring>

// StartChild forks a program with stderr and stdout on pipes and hands back its pid and the read
// ends. WaitForLine can then read stderr up to a marker, and FinishChild drains and closes both
// pipes and reaps the process, so it comes last and once per child. What WaitForLine has read is
// gone from the pipe; handing it on as already keeps it in the result.
extern char** environ;

ChildProcess StartChild(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env, const std::string& cwd, long fileSizeLimit,
                        const std::function<bool()>& inChild) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // The name is compared together with its '=', so HOME=/tmp replaces an inherited HOME but
    // leaves HOMEPAGE alone.
    for (const std::string& mine : env)
      if (mine.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
    if (!replaced) environment.push_back(entry);
  }
  environment.insert(environment.end(), env.begin(), env.end());
  std::vector<char*> argv, envp;
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  // argv and envp point into these strings, so neither vector may change before the execve.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  int fds[2], out[2];
  ChildProcess child;
  if (pipe(fds) != 0) return child;
  if (pipe(out) != 0) return child;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDERR_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    close(out[0]);
    close(out[1]);
    // From here on a relative program path counts from cwd; execve does not search PATH.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (fileSizeLimit >= 0) {
      const rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
      std::signal(SIGXFSZ, SIG_IGN);  // kept across exec: writes fail instead
    }
    if (inChild && !inChild()) _exit(125);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // A pipe reports its end only when no write end is open, so a copy kept here would leave
  // FinishChild reading forever.
  close(fds[1]);
  close(out[1]);
  child.pid = pid;
  child.stderrFd = fds[0];
  child.stdoutFd = out[0];
  return child;
}

bool WaitForLine(ChildProcess* child, const std::string& text, std::string* seen) {
  char buffer[256];
  for (;;) {
    // Searching all the text so far finds a match split over two reads, and one already in seen
    // needs no read.
    if (seen->find(text) != std::string::npos) return true;
    const ssize_t n = read(child->stderrFd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen->append(buffer, size_t(n));
  }
}

ChildResult FinishChild(ChildProcess* child, std::string already) {
  ChildResult result;
  result.errors = std::move(already);
  char buffer[4096];
  ssize_t n;
  while ((n = read(child->stderrFd, buffer, sizeof buffer)) > 0) result.errors.append(buffer, size_t(n));
  close(child->stderrFd);
  // What goes to stdout here (--help, --info) fits in the pipe.
  while ((n = read(child->stdoutFd, buffer, sizeof buffer)) > 0) result.output.append(buffer, size_t(n));
  close(child->stdoutFd);
  int status = 0;
  rusage usage{};
  wait4(child->pid, &status, 0, &usage);
  result.peakMib = double(usage.ru_maxrss) / 1024.0;  // KiB
  result.exited = WIFEXITED(status);
  // A child ended by SIGKILL gives exited false, status -1 and signal 9.
  result.status = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

ChildResult FinishChildWithin(ChildProcess* child, int seconds, std::string already) {
  std::atomic<bool> finished{false};
  const pid_t pid = child->pid;
  // FinishChild blocks in read, so the deadline needs its own thread. Killing the child closes its
  // pipe ends, which lets that read end and the child be reaped.
  std::thread watchdog([&finished, pid, seconds] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!finished && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!finished) kill(pid, SIGKILL);  // not reaped yet, so still this child
  });
  ChildResult result = FinishChild(child, std::move(already));
  finished = true;
  watchdog.join();
  return result;
}

std::string MeasurableMemoryEnv() {
  const char* options = std::getenv("ASAN_OPTIONS");
  // Options in force come first, joined by a colon: detect_leaks=0 becomes
  // ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0 and so on. StartChild then drops the
  // inherited entry in favour of this one.
  return std::string("ASAN_OPTIONS=") + (options && *options ? std::string(options) + ":" : "") +
         "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, const std::string& cwd, long fileSizeLimit,
                     const std::function<bool()>& inChild) {
  ChildProcess child = StartChild(program, args, env, cwd, fileSizeLimit, inChild);
  return FinishChild(&child);
}
