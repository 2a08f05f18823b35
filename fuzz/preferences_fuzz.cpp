// Any bytes as the preferences file, read into a run context and written
// back. The run never stops, every numeric byte comes back as it was (zero
// where the file had none), everything past the layout stays, and each
// string block comes back as the text the reader took from it.
#include "driver/preferences.h"
#include "interface/run_context.h"
#include "tests/temp_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string gFolder, gPath;

void RemoveFolder() { dogtest::RemoveTempFolder(gFolder); }

std::vector<uint8_t> ReadAll() {
  std::ifstream in(gPath, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint8_t At(const uint8_t* data, size_t size, size_t i) { return i < size ? data[i] : 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gFolder = dogtest::MakeTempFolder("dog-fuzz-prefs");
  if (gFolder.empty()) return 0;
  setenv("XDG_CONFIG_HOME", gFolder.c_str(), 1);
  gPath = gFolder + "/NORVpref";
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(gPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  static RunContext context;
  std::memset(&context, 0, sizeof context);
  PrefsFile file;
  ReadPrefsFile(&context, &file);
  if (!file.isOpen) __builtin_trap();

  // The texts the reader took: a whole block whose first byte is not 0, up
  // to its NUL, at most 513 characters.
  std::string texts[kStringPrefCount];
  const bool stringsRead = size >= kPrefsNumericPart1Size;
  for (int i = 0; i < kStringPrefCount; ++i) {
    const size_t start = size_t(kPrefsStringBlockSize) * size_t(i + 1);
    if (!stringsRead || start + kPrefsStringBlockSize > size || data[start] == 0) continue;
    const char* block = reinterpret_cast<const char*>(data + start);
    texts[i].assign(block, strnlen(block, kPrefsStringMaxLength));
  }
  for (int i = 0; i < kStringPrefCount; ++i) {
    const char* got = context.stringPrefs[i];
    if ((got == nullptr) != texts[i].empty() || (got && texts[i] != got)) __builtin_trap();
  }

  WritePrefsFile(&context, &file);
  const std::vector<uint8_t> back = ReadAll();
  if (back.size() != (size > size_t(kPrefsFileSize) ? size : size_t(kPrefsFileSize))) __builtin_trap();
  // The second numeric block is read from where the string blocks ended,
  // which is its own offset only after a complete set of them.
  const bool secondRead = size >= size_t(kPrefsNumericPart2Offset);
  for (size_t i = 0; i < kPrefsNumericPart1Size; ++i)
    if (back[i] != At(data, size, i)) __builtin_trap();
  for (size_t i = kPrefsNumericPart2Offset; i < size_t(kPrefsFileSize); ++i)
    if (back[i] != (secondRead ? At(data, size, i) : 0)) __builtin_trap();
  for (size_t i = kPrefsFileSize; i < size; ++i)
    if (back[i] != data[i]) __builtin_trap();
  for (int i = 0; i < kStringPrefCount; ++i) {
    const char* block = reinterpret_cast<const char*>(back.data()) + size_t(kPrefsStringBlockSize) * size_t(i + 1);
    if (strnlen(block, kPrefsStringBlockSize) != texts[i].size() ||
        std::memcmp(block, texts[i].data(), texts[i].size()) != 0)
      __builtin_trap();
  }
  for (int i = 0; i < kStringPrefCount; ++i)
    if (context.stringPrefs[i] != nullptr) __builtin_trap();  // the write released them
  return 0;
}
