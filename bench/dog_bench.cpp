// Speed of DOG8 and DOG16 on large images at one thread and on all cores,
// with the workers held from call to call as in a dialog session, beside
// OpenCV's single-precision DoG (and its own thread pool) in the same run; a whole run of the
// module through the host core (import, filter, export of a document in
// memory); and one recompute of the preview dialog's 400 x 400 proxy. A
// 12000 x 8000 RGB document is filtered and run through the host core on all
// cores, its working copy faulted in ahead as filterhost has it done while
// it reads the file. After the usual table it prints one line per case (the
// median of three repetitions): case=NAME threads=N mpix_per_s=X, for the
// preview case=NAME threads=1 ms_per_recompute=X, and for the large
// document case=filtering_phase_rgb8_12000x8000 phase_s=X filter_s=Y (the
// host run, import to export, beside the filter alone). Then whole runs of
// filterhost beside `vips copy` (whole_run.h): case=whole_FORMAT[_SIZE]
// ours_s=X vips_copy_s=Y ours_peak_mib=A vips_peak_mib=B.
//
// Environment: DOG_BENCH_THREADS=1,4,15 picks the thread counts; DOG_PLAIN=1
// runs the scalar passes; DOG_STRIP_ROWS and DOG_STRIPS_IN_FLIGHT override
// the strip engine's defaults; DOG_BENCH_WHOLE_RUNS=N times N runs of each
// whole-file command (default 5, 0 for none).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "interface/run_context.h"
#include "filter/dog_filter.h"
#include "filter/dog_workers.h"
#include "imagestore/named_image.h"
#include "platform/control.h"
#if DOG_BENCH_OPENCV
#include "opencv_dog.h"
#include <opencv2/core/utility.hpp>
#endif
#include "host/core/filter_run.h"
#include "host/core/image_mode.h"
#include "preview_scene.h"
#include "whole_run.h"


namespace {

struct BenchCase {
  const char* name;
  int width, height, samplesPerPixel, bytesPerSample;
  UInt8 showProgress;
};

const BenchCase kCases[] = {
    {"rgb8_4000x3000", 4000, 3000, 3, 1, 1},
    {"rgb16_4000x3000", 4000, 3000, 3, 2, 1},
    {"grey8_8000x6000", 8000, 6000, 1, 1, 1},
};

// On all cores only, the filter alone and the host run.
const BenchCase kLargeCase = {"rgb8_12000x8000", 12000, 8000, 3, 1, 1};
// The host runs: the first case's document, and the large one.
const BenchCase* const kHostCases[] = {&kCases[0], &kLargeCase};

const float kW1 = 1.0f, kW2 = 4.0f, kGain = 100.0f;

int AllCores() {
  unsigned n = std::thread::hardware_concurrency();
  return n ? (int)n : 1;
}

// Random photograph-sized content, the same every run (made once per case:
// the framework calls a benchmark several times).
const std::vector<uint8_t>& RandomRows(const BenchCase& c) {
  static std::map<const BenchCase*, std::vector<uint8_t>> made;
  std::vector<uint8_t>& bytes = made[&c];
  if (!bytes.empty()) return bytes;
  bytes.assign((size_t)c.width * c.height * c.samplesPerPixel * c.bytesPerSample, 0);
  std::mt19937 random(7);
  if (c.bytesPerSample == 1) {
    for (auto& b : bytes) b = (uint8_t)random();
  } else {
    for (size_t i = 0; i < bytes.size(); i += 2) {
      uint16_t v = (uint16_t)(random() % 32769);
      std::memcpy(&bytes[i], &v, 2);
    }
  }
  return bytes;
}

void BM_DOG(benchmark::State& state, const BenchCase* c) {
  int threads = (int)state.range(0);
  PlatformSetMaxWorkerThreads(threads);
  static const unsigned char kName[] = "\x05" "Bench";
  NamedImage* image = nullptr;
  if (MakeNamedImage(kName, 0, (SInt16)c->width, (SInt16)c->height,
                     (SInt16)(c->samplesPerPixel * c->bytesPerSample), &image) != noErr) {
    state.SkipWithError("no memory for the image");
    return;
  }
  const std::vector<uint8_t>& rows = RandomRows(*c);
  size_t rowBytes = rows.size() / c->height;
  for (int y = 0; y < c->height; y++) PutLine(image, 0, y, (SInt32)rowBytes, &rows[y * rowBytes]);
  static RunContext context;
  context.width = (SInt16)c->width;
  context.height = (SInt16)c->height;
  context.colourPlanes = (SInt16)c->samplesPerPixel;
  // The workers are held from call to call, as the dialog holds them over
  // its recomputes and the final filter; a call alone starts and ends them.
  DOGHoldWorkers();
  for (auto _ : state) {
    SInt32 status = c->bytesPerSample == 1 ? DOG8(image, &context, kW1, kW2, kGain, c->showProgress)
                                           : DOG16(image, &context, kW1, kW2, kGain);
    if (status != noErr) state.SkipWithError("filter failed");
  }
  DOGReleaseWorkers();
  state.counters["mpix_per_s"] = benchmark::Counter((double)c->width * c->height / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
  TossNamedImage(kName, image);
  PlatformSetMaxWorkerThreads(0);
}

#if DOG_BENCH_OPENCV
void BM_OpenCV(benchmark::State& state, const BenchCase* c) {
  int threads = (int)state.range(0);
  cv::setNumThreads(threads);
  const std::vector<uint8_t>& rows = RandomRows(*c);
  int type = CV_MAKETYPE(c->bytesPerSample == 1 ? CV_8U : CV_16U, c->samplesPerPixel);
  cv::Mat original(c->height, c->width, type, const_cast<uint8_t*>(rows.data())), image;
  for (auto _ : state) {
    state.PauseTiming();
    original.copyTo(image);
    state.ResumeTiming();
    OpenCVDoG(image, kW1, kW2, kGain * 0.01, c->bytesPerSample == 1 ? 255.0 : 32768.0, threads > 1 ? 4 * threads : 1);
  }
  state.counters["mpix_per_s"] = benchmark::Counter((double)c->width * c->height / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
#endif

// One run of the module over a document in memory, as filterhost runs it
// between reading and writing the file: import, filter, export. The
// document is restored between runs, outside the timing, and the working
// copy is prepared as filterhost has it prepared while it reads.
void BM_Host(benchmark::State& state, hostcore::Module* module, const BenchCase* c) {
  PlatformSetMaxWorkerThreads((SInt32)state.range(0));
  imageio::Document doc;
  std::string why;
  if (!imageio::AllocateDocument(doc, c->width, c->height, 8 * c->bytesPerSample, imageio::Mode::rgb, 3, 0, why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  const std::vector<uint8_t>& rows = RandomRows(*c);
  hostcore::Descriptor values;
  values.values = {hostcore::FloatValue(FOUR_CHAR_CODE("DOGa"), kW1), hostcore::FloatValue(FOUR_CHAR_CODE("DOGb"), kW2),
                   hostcore::FloatValue(FOUR_CHAR_CODE("DOGc"), kGain)};
  hostcore::RunOptions options;
  options.playback = values;
  for (auto _ : state) {
    state.PauseTiming();
    hostcore::PrepareWorkingCopy(doc);
    std::memcpy(doc.rowData(0), rows.data(), rows.size());
    while (!PlatformTempMemoryPrepared()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state.ResumeTiming();
    hostcore::RunReport report;
    if (hostcore::RunFilter(module, &doc, options, &report) != 0) state.SkipWithError("the run failed");
  }
  state.counters["mpix_per_s"] = benchmark::Counter((double)c->width * c->height / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
  PlatformSetMaxWorkerThreads(0);
}

// One recompute and redraw of a 400 x 400 preview, as the dialog does it
// after a change (preview_scene.h); the dialog's preview item is enlarged to
// the proxy's size.
struct PreviewCase {
  const char* name;
  int bytesPerPixel;  // of the working copy
};
const PreviewCase kPreviews[] = {{"preview_rgb8_400x400", 3}, {"preview_rgb16_400x400", 6}};
const SInt16 kProxySide = 400;

void BM_Preview(benchmark::State& state, const PreviewCase* c) {
  PreviewScene scene;
  if (!OpenPreviewScene(c->bytesPerPixel, kProxySide, 1, &scene)) {
    state.SkipWithError("no dialog, working copy or proxy");
  } else {
    DOGHoldWorkers();  // as the dialog holds them while it is open
    for (auto _ : state)
      if (!RecomputePreview(&scene)) state.SkipWithError("filter failed");
    DOGReleaseWorkers();
  }
  ClosePreviewScene(&scene);
}

// Collects every run for the summary lines.
// The median of the repetitions stands for each case.
class LineReporter : public benchmark::ConsoleReporter {
 public:
  LineReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      auto it = run.counters.find("mpix_per_s");
      if (it != run.counters.end())
        lines_.push_back({run.benchmark_name(), it->second.value});
      else  // the preview: milliseconds per recompute
        lines_.push_back({run.benchmark_name(), -run.GetAdjustedRealTime()});
    }
  }
  // The median of a case's line, or 0.
  double Find(const std::string& name) const {
    for (const auto& line : lines_)
      if (line.first.rfind(name + "/", 0) == 0) return line.second;
    return 0.0;
  }
  void PrintLines() const {
    for (const auto& line : lines_) {
      // names look like "dog/rgb8_4000x3000/threads:15/min_time:0.500/repeats:3/real_time"
      std::string name = line.first;
      std::string kind = name.substr(0, name.find('/'));
      std::string rest = name.substr(kind.size() + 1);
      std::string caseName = rest.substr(0, rest.find('/'));
      size_t t = name.find("threads:");
      int threads = t == std::string::npos ? 1 : std::atoi(name.c_str() + t + 8);
      if (line.second < 0)
        std::printf("case=%s threads=1 ms_per_recompute=%.2f\n", caseName.c_str(), -line.second);
      else
        std::printf("case=%s_%s threads=%d mpix_per_s=%.1f\n", kind.c_str(), caseName.c_str(), threads,
                    line.second);
    }
  }

 private:
  std::vector<std::pair<std::string, double>> lines_;
};

// Thread counts to run: one and all cores, or the list in DOG_BENCH_THREADS.
std::vector<int> ThreadCounts() {
  std::vector<int> counts;
  if (const char* list = std::getenv("DOG_BENCH_THREADS"))
    for (const char* p = list; *p;) {
      int n = std::atoi(p);
      if (n > 0) counts.push_back(n);
      while (*p && *p != ',') p++;
      if (*p == ',') p++;
    }
  if (counts.empty()) counts = {1, AllCores()};
  return counts;
}

// Every case: the median of three repetitions of at least half a second.
benchmark::internal::Benchmark* Configure(benchmark::internal::Benchmark* b) {
  return b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3)->ReportAggregatesOnly(true);
}

template <typename Argument>
void RegisterAt(int threads, const std::string& name, void (*run)(benchmark::State&, Argument), Argument argument) {
  Configure(benchmark::RegisterBenchmark(name.c_str(), run, argument))->ArgName("threads")->Arg(threads);
}

// Ours and OpenCV's side by side at each thread count.
void Register(hostcore::Module* module) {
  for (const PreviewCase& c : kPreviews)
    Configure(benchmark::RegisterBenchmark(("dog/" + std::string(c.name)).c_str(), BM_Preview, &c));
  for (const BenchCase& c : kCases)
    for (int threads : ThreadCounts()) {
      RegisterAt(threads, "dog/" + std::string(c.name), BM_DOG, &c);
#if DOG_BENCH_OPENCV
      RegisterAt(threads, "opencv/" + std::string(c.name), BM_OpenCV, &c);
#endif
    }
  RegisterAt(AllCores(), "dog/" + std::string(kLargeCase.name), BM_DOG, &kLargeCase);
  if (!module) return;
  for (const BenchCase* c : kHostCases)
    for (int threads : c == &kLargeCase ? std::vector<int>{AllCores()} : ThreadCounts())
      Configure(benchmark::RegisterBenchmark(("host/" + std::string(c->name)).c_str(), BM_Host, module, c))
          ->ArgName("threads")
          ->Arg(threads);
}

// The large document's host run beside its filter alone, in seconds.
void PrintFilteringPhase(const LineReporter& reporter) {
  const std::string name = kLargeCase.name;
  const double host = reporter.Find("host/" + name), filter = reporter.Find("dog/" + name);
  if (host <= 0 || filter <= 0) return;
  const double megapixels = (double)kLargeCase.width * kLargeCase.height / 1e6;
  std::printf("case=filtering_phase_%s phase_s=%.3f filter_s=%.3f\n", name.c_str(), megapixels / host,
              megapixels / filter);
}

}  // namespace

int main(int argc, char** argv) {
  // Tuning knobs of the strip engine, for finding its defaults.
  if (const char* rows = std::getenv("DOG_STRIP_ROWS")) gDOGEngine.stripRows = std::atoi(rows);
  if (const char* ahead = std::getenv("DOG_STRIPS_IN_FLIGHT")) gDOGEngine.stripsInFlight = std::atoi(ahead);
  if (std::getenv("DOG_PLAIN")) gDOGEngine.usePlain = 1;  // the scalar window passes, for comparison
  hostcore::Module* module = nullptr;
  hostcore::Module loaded;
  std::string why;
  if (loaded.Load(DOG_BENCH_MODULE, &why))
    module = &loaded;
  else
    std::fprintf(stderr, "dog_bench: no host run: %s\n", why.c_str());
  Register(module);
  benchmark::Initialize(&argc, argv);
  LineReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintLines();
  PrintFilteringPhase(reporter);
  const char* whole = std::getenv("DOG_BENCH_WHOLE_RUNS");
  const int wholeRuns = whole ? std::atoi(whole) : 5;
  if (wholeRuns > 0) RunWholeFileCases(wholeRuns);
  benchmark::Shutdown();
  return 0;
}
