// The host's image readers on arbitrary bytes: one target per format, chosen
// at build time. A page may ask for at most 64 MiB, as in the host's own
// memory limit, so that a forged header cannot exhaust the fuzzer's memory;
// a TIFF's pages are read one at a time, each let go before the next, as
// the host reads them.
#include "host/imageio/formats.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#if !defined(DOG_FUZZ_PNG) && !defined(DOG_FUZZ_TIFF) && !defined(DOG_FUZZ_JPEG)
#error "choose the reader: DOG_FUZZ_PNG, DOG_FUZZ_TIFF or DOG_FUZZ_JPEG"
#endif

// A document read whole has every sample of its shape.
static bool Whole(const imageio::Document& page) {
  const size_t samples = size_t(page.width) * size_t(page.height) * size_t(page.planes());
  const size_t held = page.depth == 8 ? page.samples8.size() : page.depth == 16 ? page.samples16.size()
                                                                                  : page.samples32.size();
  if (held != samples) __builtin_trap();
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  imageio::Source source;
  source.data = data;
  source.size = size;
  imageio::Document doc;
  imageio::ReadOptions options;
  options.maxBytes = uint64_t(64) << 20;
  std::string why;
#if defined(DOG_FUZZ_PNG)
  const bool read = imageio::ReadPng(source, doc, options, why) && Whole(doc);
#elif defined(DOG_FUZZ_TIFF)
  std::vector<imageio::Document> shapes;
  int failed = -1;
  imageio::TiffPageReaderPtr reader = imageio::OpenTiffPages(source, options, shapes, why, &failed);
  bool read = reader != nullptr;
  for (int i = 0; read && i < int(shapes.size()); ++i) {
    read = imageio::ReadTiffPage(*reader, i, doc, options, why) && Whole(doc);
    // The page decoded is the one its directory described.
    if (read && (doc.width != shapes[size_t(i)].width || doc.height != shapes[size_t(i)].height ||
                 doc.planes() != shapes[size_t(i)].planes()))
      __builtin_trap();
    doc = imageio::Document();
  }
#else
  const bool read = imageio::ReadJpeg(source, doc, options, why) && Whole(doc);
#endif
  if (!read && why.empty()) __builtin_trap();  // every refusal says why
  return 0;
}
