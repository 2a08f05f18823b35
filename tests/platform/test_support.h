// Helpers for tests of the platform layer and its users: counted strings from text, and running a check in a child process.
#pragma once
#include "platform/files.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/temp_folder.h"

namespace dogtest {

// A counted string holding text (at most 255 bytes).
struct PString {
  unsigned char bytes[256];
  explicit PString(const std::string& text) {
    size_t n = text.size() < 255 ? text.size() : 255;
    bytes[0] = (unsigned char)n;
    std::memcpy(bytes + 1, text.data(), n);
  }
  operator const unsigned char*() const { return bytes; }
  operator unsigned char*() { return bytes; }
};

inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

inline void WriteFile(const std::string& path, const std::string& contents) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(contents.data(), 1, contents.size(), f);
  std::fclose(f);
}

inline std::string ReadFile(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  std::fclose(f);
  return out;
}

// The directory ID of an existing folder, by the catalogue; 0 on error.
inline SInt32 DirectoryIdOfPath(const std::string& path) {
  PString name(path);
  CInfoPBRec pb{};
  pb.ioNamePtr = name;
  if (PBGetCatInfoSync(&pb) != noErr || !pb.isDirectory) return 0;
  return pb.ioDrDirID;
}

// The POSIX path of a folder found by FindFolder; empty on error.
inline std::string PathOfFolder(SInt16 vRefNum, SInt32 dirID) {
  FSSpec fsSpec{};
  fsSpec.vRefNum = vRefNum;
  fsSpec.parID = dirID;
  char buffer[4096];
  return PlatformPathOfFSSpec(&fsSpec, buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// Runs body in a forked child that ends with exit(body()), a normal exit with
// its exit handlers; body may write a line to the pipe given. Returns the exit
// status (or -1 when the child did not exit) and what the child wrote.
struct ChildResult {
  int status = -1;
  std::string output;
};
inline ChildResult RunInChild(const std::function<int(int writeFd)>& body) {
  ChildResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    int code = body(fds[1]);
    close(fds[1]);
    std::exit(code);
  }
  close(fds[1]);
  char buffer[1024];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, size_t(n));
  close(fds[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

inline void WriteText(int fd, const std::string& text) {
  if (write(fd, text.data(), text.size()) < 0) std::perror("write");
}

}  // namespace dogtest
