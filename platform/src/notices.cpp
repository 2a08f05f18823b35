// Notices on stderr, each said once per process.
#include "platform/notices.h"

#include <errno.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

void PlatformNoticeOnce(const char* text) {
  static std::mutex lock;
  static std::set<std::string>* said = new std::set<std::string>;  // never destroyed: may be used at exit
  if (!text) return;
  std::lock_guard<std::mutex> guard(lock);
  if (!said->insert(text).second) return;
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text);
}
