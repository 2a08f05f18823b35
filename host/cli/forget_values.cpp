/*
 * Overwrites the saved values in place. The floating-point defaults are packed into one block,
 * which a single write puts into the existing file under an exclusive lock. The caller gets a
 * message in said on success or in why on failure.
 */
#include "host/cli/forget_values.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace filterhost {

namespace {

// Where the toolkit's filters keep their last-used values in the file.
constexpr off_t kLastUsedOffset = 500;

// Closing on every return path also releases the lock taken below.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

// An empty XDG_CONFIG_HOME counts as unset.
std::string PreferencesPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config) return std::string(config) + "/NORVpref";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/NORVpref";
}

bool ForgetLastUsedValues(const hostcore::ModuleDescription& description, std::string* said, std::string* why) {
  const std::string path = PreferencesPath();
  Descriptor file;
  // Without O_CREAT a missing file stays missing; O_NOFOLLOW makes a symbolic link at this path an
  // error.
  file.fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (file.fd < 0 && errno == ENOENT) {
    *said = path + ": no last-used values are saved; the defaults are in force";
    return true;
  }
  std::vector<float> defaults;
  for (const hostcore::ParameterInfo& p : description.parameters)
    if (p.kind == hostcore::ValueKind::Float) defaults.push_back(static_cast<float>(p.defaultValue));
  const size_t bytes = defaults.size() * sizeof(float);
  // Stays -1 when the open failed, so the write is skipped and the failure branch reports it.
  int locked = -1;
  if (file.fd >= 0) do
      locked = flock(file.fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
  // Three floats, for example, replace the 12 bytes 500 to 511.
  const bool ok = locked == 0 && pwrite(file.fd, defaults.data(), bytes, kLastUsedOffset) == static_cast<ssize_t>(bytes);
  if (!ok) {
    *why = path + ": cannot be changed: " + std::strerror(errno);
    return false;
  }
  std::string values;
  for (const hostcore::ParameterInfo& p : description.parameters)
    if (p.kind == hostcore::ValueKind::Float)
      values += (values.empty() ? "" : ", ") + p.name + " " + Number(p.defaultValue);
  *said = path + ": the last-used values are the defaults again (" + values + ")";
  return true;
}

}  // namespace filterhost
