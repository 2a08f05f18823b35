// Running filterhost as a real process from the tests: arguments, a private
// environment, its stderr and how it ended.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct ChildProcess {
  pid_t pid = -1;
  int stderrFd = -1;
  int stdoutFd = -1;
};

// Starts program with args in folder cwd; env entries "NAME=value" are added
// to (or replace those of) the test's own environment. A fileSizeLimit of 0
// or more caps the bytes any file of the child may hold, as a full disk
// would (writes beyond it fail with EFBIG). inChild, when given, runs in the
// child just before the program starts (namespaces, mounts); false ends the
// child with status 125.
ChildProcess StartChild(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env, const std::string& cwd, long fileSizeLimit = -1,
                        const std::function<bool()>& inChild = {});
// Reads stderr until a line containing text appears (true) or it closes.
bool WaitForLine(ChildProcess* child, const std::string& text, std::string* seen);

struct ChildResult {
  bool exited = false;
  int status = -1;    // exit status when exited
  int signal = 0;     // the signal that ended it otherwise
  std::string errors; // what it wrote to stderr
  std::string output; // what it wrote to stdout
  double peakMib = 0;  // its peak resident memory (getrusage)
};
// Reads the rest of stderr and waits for the end.
ChildResult FinishChild(ChildProcess* child, std::string already = "");
// FinishChild, but a child still running after seconds is killed (SIGKILL),
// so that a test of a hang fails instead of hanging.
ChildResult FinishChildWithin(ChildProcess* child, int seconds, std::string already = "");
// The environment entry that lets a child built with AddressSanitizer give
// back what it frees (its quarantine would keep it resident), so that its
// peak memory means what it does in a plain build; the sanitizer options
// in force are kept.
std::string MeasurableMemoryEnv();

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, const std::string& cwd, long fileSizeLimit = -1,
                     const std::function<bool()>& inChild = {});
