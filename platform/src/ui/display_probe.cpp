// The display probe: one socket, one setup request, one wait with a deadline,
// all on the calling thread, so that nothing is left inside Xlib when a
// server never answers.
#include "src/ui/display_probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ui {
namespace {

using Clock = std::chrono::steady_clock;

// Where $DISPLAY says the server listens: a local socket path, or a host and
// a TCP port (6000 plus the display number).
struct DisplayAddress {
  bool local = false;
  std::string path;  // local: the socket's path
  std::string host;
  std::string port;
};

// "[protocol/][host]:number[.screen]" or a socket path; false when the name
// has another form.
bool ParseDisplay(const char* name, DisplayAddress* out) {
  std::string text = name ? name : "";
  if (text.empty()) return false;
  if (text[0] == '/') {
    out->local = true;
    out->path = text;
    return true;
  }
  std::string protocol;
  const size_t slash = text.find('/');
  if (slash != std::string::npos) {
    protocol = text.substr(0, slash);
    text = text.substr(slash + 1);
  }
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = text.substr(0, colon);
  const std::string rest = text.substr(colon + 1);
  const size_t digits = rest.find_first_not_of("0123456789");
  const std::string number = rest.substr(0, digits);
  if (number.empty() || number.size() > 5 || (digits != std::string::npos && rest[digits] != '.')) return false;
  if (!host.empty() && host.back() == ':') return false;  // DECnet's "host::n"
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (protocol == "unix" || (protocol.empty() && (host.empty() || host == "unix"))) {
    out->local = true;
    out->path = "/tmp/.X11-unix/X" + number;
    return true;
  }
  out->host = host;
  out->port = std::to_string(6000 + std::atol(number.c_str()));
  return true;
}

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

// Waits for the events on fd until the deadline; false when it passed.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, MillisecondsUntil(deadline));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return true;  // let the caller's next call report it
  }
}

enum class Connected { yes, unreachable, silent };

// A non-blocking connect to one address, finished by the deadline.
Connected ConnectBefore(int fd, const sockaddr* address, socklen_t length, Clock::time_point deadline) {
  if (connect(fd, address, length) == 0) return Connected::yes;
  if (errno != EINPROGRESS && errno != EINTR) return Connected::unreachable;
  if (!WaitFor(fd, POLLOUT, deadline)) return Connected::silent;
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return Connected::unreachable;
  return Connected::yes;
}

Connected ConnectLocal(const std::string& path, Clock::time_point deadline, int* fd) {
  // The abstract name first, as the X libraries try it on Linux, then the file.
  for (bool abstract : {true, false}) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() + 1 >= sizeof address.sun_path) return Connected::unreachable;
    std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
    *fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (*fd < 0) return Connected::unreachable;
    const Connected c = ConnectBefore(*fd, reinterpret_cast<sockaddr*>(&address), length, deadline);
    if (c != Connected::unreachable) return c;
    close(*fd);
    *fd = -1;
  }
  return Connected::unreachable;
}

Connected ConnectRemote(const DisplayAddress& where, Clock::time_point deadline, int* fd) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(where.host.c_str(), where.port.c_str(), &hints, &found) != 0) return Connected::unreachable;
  Connected result = Connected::unreachable;
  for (addrinfo* a = found; a && result == Connected::unreachable; a = a->ai_next) {
    *fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (*fd < 0) continue;
    result = ConnectBefore(*fd, a->ai_addr, a->ai_addrlen, deadline);
    if (result == Connected::unreachable) {
      close(*fd);
      *fd = -1;
    }
  }
  freeaddrinfo(found);
  return result;
}

// A connection setup that asks for protocol version 0.0, which every server
// answers at once by refusing it. A setup that succeeded would make the probe
// a client, and a server that resets when its last client leaves (Xvfb, a
// display manager's server) would be resetting as the real connection comes.
const unsigned char kSetupRequest[12] = {'l', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

bool DisplayAnswersWithin(std::chrono::milliseconds limit, std::chrono::milliseconds noticeAfter,
                          void (*notice)()) {
  DisplayAddress where;
  if (!ParseDisplay(std::getenv("DISPLAY"), &where)) return true;
  const Clock::time_point deadline = Clock::now() + limit;
  const Clock::time_point noticeTime = std::min(deadline, Clock::now() + noticeAfter);
  int fd = -1;
  const Connected c = where.local ? ConnectLocal(where.path, deadline, &fd) : ConnectRemote(where, deadline, &fd);
  if (c == Connected::unreachable) return true;
  bool answered = false;
  if (c == Connected::yes && send(fd, kSetupRequest, sizeof kSetupRequest, MSG_NOSIGNAL) == ssize_t(sizeof kSetupRequest)) {
    answered = WaitFor(fd, POLLIN, noticeTime);
    if (!answered && noticeTime < deadline) {
      if (notice) notice();
      answered = WaitFor(fd, POLLIN, deadline);
    }
  }
  else if (c == Connected::yes)
    answered = true;  // the server went away: Xlib says so at once
  if (fd >= 0) close(fd);
  return answered;
}

}  // namespace ui
