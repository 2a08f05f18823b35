/*
 * Puts /dev/null on whichever of descriptors 0 to 2 are closed, and later tells whether input or
 * output can be used. SecureStandardStreams records the closed ones in gClosedAtStart, which the
 * two queries read through Usable; without that record a stream on /dev/null would pass as open.
 * It has to run before them and before any file is opened.
 */
#include "host/cli/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace filterhost {

namespace {

bool gClosedAtStart[3] = {false, false, false};

bool OpenAs(int fd, int access) {
  // The access mode is a field, not a flag: O_RDONLY is 0 on Linux and macOS, so it must be masked
  // and compared.
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ((flags & O_ACCMODE) == access || (flags & O_ACCMODE) == O_RDWR);
}

bool Usable(int fd, int access, const char* name, std::string* why) {
  if (gClosedAtStart[fd]) {
    *why = std::string(name) + " is closed";
    return false;
  }
  if (!OpenAs(fd, access)) {
    *why = std::string(name) + " is not open for " + (access == O_WRONLY ? "writing" : "reading");
    return false;
  }
  return true;
}

}  // namespace

void SecureStandardStreams() {
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number: fd itself, as every lower one is open.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
    gClosedAtStart[fd] = true;
  }
  std::signal(SIGPIPE, SIG_IGN);
}

bool StandardOutputWritable(std::string* why) { return Usable(STDOUT_FILENO, O_WRONLY, "standard output", why); }

bool StandardInputReadable(std::string* why) { return Usable(STDIN_FILENO, O_RDONLY, "standard input", why); }

}  // namespace filterhost
