#include "host/core/module_version.h"

#include "platform/mac_roman.h"
#include "platform/memory.h"
#include "platform/resources.h"

namespace hostcore {

namespace {

// 'vers': two BCD bytes of version, stage, non-release, a 16-bit region,
// then the short version as a counted string.
constexpr Size kShortVersionOffset = 6;

}  // namespace

std::string ModuleVersionText(const std::string& modulePath) {
  const SInt16 previous = CurResFile();
  const SInt16 file = PlatformOpenResFile(modulePath.c_str());
  if (file == kResFileNotOpened) return "";
  std::string text;
  Handle version = Get1Resource(FOUR_CHAR_CODE("vers"), 2);
  if (version) {
    const Size size = GetHandleSize(version);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(*version);
    if (size > kShortVersionOffset && kShortVersionOffset + 1 + bytes[kShortVersionOffset] <= size)
      text = platform_text::MacRomanToUtf8(
          std::string(reinterpret_cast<const char*>(bytes + kShortVersionOffset + 1), bytes[kShortVersionOffset]));
    ReleaseResource(version);
  }
  CloseResFile(file);
  UseResFile(previous);
  return text;
}

}  // namespace hostcore
