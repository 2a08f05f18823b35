// The host's image readers on arbitrary bytes: one target per format, chosen
// at build time. A document may ask for at most 64 MiB, as in the host's own
// memory limit, so that a forged header cannot exhaust the fuzzer's memory.
#include "host/imageio/formats.h"

#include <cstddef>
#include <cstdint>
#include <string>

#if !defined(DOG_FUZZ_PNG) && !defined(DOG_FUZZ_TIFF) && !defined(DOG_FUZZ_JPEG)
#error "choose the reader: DOG_FUZZ_PNG, DOG_FUZZ_TIFF or DOG_FUZZ_JPEG"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  imageio::Source source;
  source.data = data;
  source.size = size;
  imageio::Document doc;
  imageio::ReadOptions options;
  options.maxBytes = uint64_t(64) << 20;
  std::string why;
#if defined(DOG_FUZZ_PNG)
  const bool read = imageio::ReadPng(source, doc, options, why);
#elif defined(DOG_FUZZ_TIFF)
  const bool read = imageio::ReadTiff(source, doc, options, why);
#else
  const bool read = imageio::ReadJpeg(source, doc, options, why);
#endif
  if (read) {
    // A document read whole has every sample of its shape.
    const size_t samples = size_t(doc.width) * size_t(doc.height) * size_t(doc.planes());
    const size_t held = doc.depth == 8 ? doc.samples8.size() : doc.depth == 16 ? doc.samples16.size()
                                                                                 : doc.samples32.size();
    if (held != samples) __builtin_trap();
  } else if (why.empty()) {
    __builtin_trap();  // every refusal says why
  }
  return 0;
}
