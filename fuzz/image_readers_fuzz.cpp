// The host's image readers on arbitrary bytes: one target per format, chosen
// at build time. A document (every page of a TIFF together) may ask for at
// most 64 MiB, as in the host's own memory limit, so that a forged header
// cannot exhaust the fuzzer's memory.
#include "host/imageio/formats.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#if !defined(DOG_FUZZ_PNG) && !defined(DOG_FUZZ_TIFF) && !defined(DOG_FUZZ_JPEG)
#error "choose the reader: DOG_FUZZ_PNG, DOG_FUZZ_TIFF or DOG_FUZZ_JPEG"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  imageio::Source source;
  source.data = data;
  source.size = size;
  imageio::Document doc;
  std::vector<imageio::Document> pages;
  imageio::ReadOptions options;
  options.maxBytes = uint64_t(64) << 20;
  std::string why;
#if defined(DOG_FUZZ_PNG)
  const bool read = imageio::ReadPng(source, doc, options, why);
  pages.push_back(std::move(doc));
#elif defined(DOG_FUZZ_TIFF)
  // Every page, which also reads the first as a single-page read does.
  const bool read = imageio::ReadTiff(source, doc, options, why, &pages);
#else
  const bool read = imageio::ReadJpeg(source, doc, options, why);
  pages.push_back(std::move(doc));
#endif
  if (read) {
    // A document read whole has every sample of its shape.
    for (const imageio::Document& page : pages) {
      const size_t samples = size_t(page.width) * size_t(page.height) * size_t(page.planes());
      const size_t held = page.depth == 8 ? page.samples8.size() : page.depth == 16 ? page.samples16.size()
                                                                                      : page.samples32.size();
      if (held != samples) __builtin_trap();
    }
  } else if (why.empty()) {
    __builtin_trap();  // every refusal says why
  }
  return 0;
}
