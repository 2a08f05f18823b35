// A large 8-bit grey document through the filter module and the host core:
// the working copy is far beyond the memory threshold of named images, so it
// lives in a file. Reports the time of each phase (import, filter, export)
// and the process's peak memory above what it held before the run: that is
// the plug-in's memory (row buffer, window rows, the filter's strips) plus
// the host's per-run buffers, whatever the image size. MB are 10^6 bytes.
//
//   large_document MODULE [SIZE...]   (default: 8000 32000x4000 32000)
//
// A size is WIDTHxHEIGHT, or one number for a square. Sizes run in the order
// given, so list small ones first: the peak of a process only grows. The
// plug-in's memory follows the width (rows) and the worker threads (strips in
// flight), not the height. DOG_THREADS caps the worker threads.
#include "host/core/filter_run.h"
#include "platform/control.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long PeakKilobytes() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Resident memory now, from /proc (kB).
long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

struct Size2 {
  int width;
  int height;
};

bool RunOne(hostcore::Module* module, Size2 shape) {
  const int width = shape.width, size = shape.height;
  imageio::Document doc;
  std::string why;
  if (!imageio::AllocateDocument(doc, width, size, 8, imageio::Mode::grey, 1, 0, why)) {
    std::fprintf(stderr, "large_document: %s\n", why.c_str());
    return false;
  }
  // A pattern with detail at every scale, written over every byte so that
  // the document is resident before the run.
  for (int y = 0; y < size; ++y) {
    uint8_t* row = doc.rowData(y);
    for (int x = 0; x < width; ++x) row[x] = uint8_t((x * 7 + y * 13) ^ (x >> 5) ^ (y >> 3));
  }
  const long residentBefore = ResidentKilobytes(), peakBefore = PeakKilobytes();
  const Size blocksBefore = PlatformLiveAllocationBytes();
  PlatformResetPeakAllocationBytes();

  hostcore::Descriptor values;
  values.values = {hostcore::FloatValue(FOUR_CHAR_CODE("DOGa"), 1.0),
                   hostcore::FloatValue(FOUR_CHAR_CODE("DOGb"), 4.0),
                   hostcore::FloatValue(FOUR_CHAR_CODE("DOGc"), 100.0)};
  hostcore::RunOptions options;
  options.playback = values;
  // The import reports (row, 6 x height), the filter (its rows of both
  // passes, scaled to 6 x 2 x height), the export (5 x height + row, 6 x
  // height): the first report of the filter and of the export end a phase.
  Clock::time_point importEnd{}, filterEnd{};
  options.progress = [&](SInt32 done, SInt32 all) {
    const Clock::time_point now = Clock::now();
    if (all == 12 * size && importEnd == Clock::time_point{}) importEnd = now;
    if (all == 6 * size && done >= 5 * size && filterEnd == Clock::time_point{}) filterEnd = now;
  };
  hostcore::RunReport report;
  const Clock::time_point start = Clock::now();
  const SInt16 result = hostcore::RunFilter(module, &doc, options, &report);
  const Clock::time_point end = Clock::now();
  if (result != 0) {
    std::fprintf(stderr, "large_document: the run ended with %d\n", result);
    return false;
  }
  const long peakAfter = PeakKilobytes();
  const long above = peakAfter - (peakBefore > residentBefore ? peakBefore : residentBefore);
  // What the plug-in held at most through the Memory Manager (row buffer,
  // image records, window rows, strips), with the host's small handles.
  const double blocks = double(PlatformPeakAllocationBytes() - blocksBefore);
  std::printf("%5d x %-5d  %7.1f MB document in a file image: %6.1f s  (import %5.1f, filter %5.1f, export %5.1f)  "
              "peak RSS %7.1f MB, %5.1f MB above the document; Memory Manager peak %5.2f MB\n",
              width, size, double(width) * size / 1e6, Seconds(start, end), Seconds(start, importEnd),
              Seconds(importEnd, filterEnd), Seconds(filterEnd, end), peakAfter * 1024.0 / 1e6,
              above < 0 ? 0.0 : above * 1024.0 / 1e6, blocks / 1e6);
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: large_document MODULE [SIZE...]\n");
    return 2;
  }
  std::vector<Size2> sizes;
  for (int i = 2; i < argc; ++i) {
    Size2 shape{0, 0};
    char* end = nullptr;
    shape.width = int(std::strtol(argv[i], &end, 10));
    shape.height = *end == 'x' ? int(std::strtol(end + 1, &end, 10)) : shape.width;
    if (*end != '\0' || shape.width < 15 || shape.width > imageio::kMaxDimension || shape.height < 1 ||
        shape.height > imageio::kMaxDimension) {
      std::fprintf(stderr, "large_document: %s: a size is WIDTHxHEIGHT or one number, 15 to %d\n", argv[i],
                   imageio::kMaxDimension);
      return 2;
    }
    sizes.push_back(shape);
  }
  if (sizes.empty()) sizes = {{8000, 8000}, {32000, 4000}, {32000, 32000}};
  hostcore::Module module;
  std::string why;
  if (!module.Load(argv[1], &why)) {
    std::fprintf(stderr, "large_document: %s: %s\n", argv[1], why.c_str());
    return 2;
  }
  // Every working copy in a file, small sizes included, so that the sizes
  // compare like with like.
  PlatformSetTempMemoryLimit(0);
  if (const char* threads = std::getenv("DOG_THREADS")) PlatformSetMaxWorkerThreads(std::atoi(threads));
  std::printf("worker threads: %d\n", int(PlatformMaxWorkerThreads()));
  for (Size2 shape : sizes)
    if (!RunOne(&module, shape)) return 1;
  return 0;
}
