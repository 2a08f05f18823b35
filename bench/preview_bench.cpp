// The preview dialog's cost per change: one recompute and redraw of the whole
// preview area, as the dialog does it after a change of w1, w2 or G: the
// visible piece of the working copy copied into the 8-bit proxy, DOG8 over
// it, its conversion into the area's buffer, and the buffer's copy onto the
// window (the update that follows). For 8- and 16-bit working copies, at
// 100% and at the largest zoom. After the table, one line per case:
// case=NAME ms_per_change=X.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/control.h"
#include "preview_scene.h"

namespace {

struct PreviewCase {
  const char* name;
  int bytesPerPixel;  // of the working copy
  SInt32 zoom;
};

const PreviewCase kCases[] = {
    {"rgb8_zoom1", 3, 1}, {"rgb8_zoom8", 3, 8}, {"rgb16_zoom1", 6, 1}, {"grey8_zoom1", 1, 1}};

void BM_PreviewChange(benchmark::State& state, const PreviewCase* c) {
  PreviewScene scene;
  if (!OpenPreviewScene(c->bytesPerPixel, 0, c->zoom, &scene)) {
    state.SkipWithError("no dialog, working copy or proxy");
  } else {
    for (auto _ : state) RecomputePreview(&scene);
    state.counters["pixels"] = (double)(scene.piece.right - scene.piece.left) * (scene.piece.bottom - scene.piece.top);
  }
  ClosePreviewScene(&scene);
}

class LineReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        lines_.push_back({run.run_name.function_name, run.GetAdjustedRealTime()});
  }
  void PrintLines() const {
    for (const auto& line : lines_)
      std::printf("case=%s ms_per_change=%.2f\n", line.first.c_str(), line.second);
  }

 private:
  std::vector<std::pair<std::string, double>> lines_;
};

}  // namespace

int main(int argc, char** argv) {
  PlatformSetMaxWorkerThreads(1);  // the dialog's proxy is filtered on the host's thread
  for (const PreviewCase& c : kCases)
    benchmark::RegisterBenchmark((std::string("preview/") + c.name).c_str(), BM_PreviewChange, &c)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.3)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
  benchmark::Initialize(&argc, argv);
  LineReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintLines();
  benchmark::Shutdown();
  return 0;
}
