// The preview dialog's cost per change: one recompute and redraw of the whole
// preview area, as the dialog does it after a change of w1, w2 or G: the
// visible piece of the working copy copied into the 8-bit proxy, DOG8 over
// it, its conversion into the area's buffer, and the buffer's copy onto the
// window (the update that follows). For 8- and 16-bit working copies, at
// 100% and at the largest zoom. After the table, one line per case:
// case=NAME ms_per_change=X.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dialog/image_rect_copy.h"
#include "dialog/proxy_binding.h"
#include "filter/dog_filter.h"
#include "imagestore/named_image.h"
#include "platform/control.h"
#include "platform/dialogs.h"
#include "platform/resources.h"

namespace {

struct PreviewCase {
  const char* name;
  int bytesPerPixel;  // of the working copy
  SInt32 zoom;
};

const PreviewCase kCases[] = {
    {"rgb8_zoom1", 3, 1}, {"rgb8_zoom8", 3, 8}, {"rgb16_zoom1", 6, 1}, {"grey8_zoom1", 1, 1}};

const int kDocumentWidth = 2000, kDocumentHeight = 1500;
const float kW1 = 1.0f, kW2 = 4.0f, kGain = 100.0f;

NamedImage* MakeWorkingCopy(int bytesPerPixel) {
  NamedImage* image = nullptr;
  if (MakeNamedImage((ConstStr255Param) "\014BenchWorking", 0, kDocumentWidth, kDocumentHeight,
                     (SInt16)bytesPerPixel, &image) != noErr)
    return nullptr;
  std::mt19937 random(11);
  std::vector<uint8_t> row((size_t)kDocumentWidth * bytesPerPixel);
  for (int y = 0; y < kDocumentHeight; y++) {
    if (bytesPerPixel == 6) {
      for (size_t i = 0; i < row.size(); i += 2) {
        uint16_t v = (uint16_t)(random() % 32769);
        std::memcpy(&row[i], &v, 2);
      }
    } else {
      for (auto& b : row) b = (uint8_t)random();
    }
    PutLine(image, 0, y, (SInt32)row.size(), row.data());
  }
  return image;
}

void BM_PreviewChange(benchmark::State& state, const PreviewCase* c) {
  PlatformSetDialogBackend(kPlatformDialogScripted);
  const SInt16 file = PlatformOpenResFile(DOG_MODULE_RSRC);
  DialogRef dialog = file == kResFileNotOpened ? nullptr : GetNewDialog(9998, nullptr, (WindowRef)-1);
  NamedImage* working = dialog ? MakeWorkingCopy(c->bytesPerPixel) : nullptr;
  NamedImage* proxy = nullptr;
  Rect area;
  DialogItemType kind;
  Handle h;
  if (dialog) GetDialogItem(dialog, 3, &kind, &h, &area);
  const SInt16 aw = (SInt16)(area.right - area.left), ah = (SInt16)(area.bottom - area.top);
  if (!working || MakeNamedImage((ConstStr255Param) "\012BenchProxy", 0, aw, ah, 3, &proxy) != noErr) {
    state.SkipWithError("no dialog, working copy or proxy");
  } else {
    SInt32 zoom = c->zoom;
    BindFrefToDITLitem(dialog, 3, proxy, &zoom, nullptr);
    Rect piece;
    SetRect(&piece, (kDocumentWidth - aw) / 2, (kDocumentHeight - ah) / 2, (kDocumentWidth + aw) / 2,
            (kDocumentHeight + ah) / 2);
    for (auto _ : state) {
      CopyImageRect(working, proxy, &piece, Point{0, 0});
      DOG8(proxy, nullptr, kW1, kW2, kGain, 0);
      RedrawProxy(dialog, 3);
      _ProxyDraw(dialog, 3);
    }
    state.counters["pixels"] = (double)aw * ah;
    DisposeAllDITLBindings();
  }
  if (proxy) TossImage(proxy);
  if (working) TossImage(working);
  if (dialog) DisposeDialog(dialog);
  if (file != kResFileNotOpened) CloseResFile(file);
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
