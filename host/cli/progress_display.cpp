// Drawing the progress bar.
#include "host/cli/progress_display.h"

#include <unistd.h>

#include <cstdio>

namespace filterhost {

namespace {

constexpr int kBarWidth = 30;
// The bar is redrawn at most this often; a run reports progress per row.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::string TimeText(double seconds) {
  const long s = long(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

}  // namespace

ProgressStyle ChooseProgressStyle(bool quiet, bool lines) {
  if (quiet) return ProgressStyle::None;
  if (isatty(STDERR_FILENO)) return ProgressStyle::Bar;
  return lines ? ProgressStyle::Lines : ProgressStyle::None;
}

ProgressDisplay::ProgressDisplay(ProgressStyle style, std::string label)
    : style_(style), label_(std::move(label)), start_(std::chrono::steady_clock::now()) {}

ProgressDisplay::~ProgressDisplay() { Finish(); }

void ProgressDisplay::Update(SInt32 done, SInt32 total) {
  if (style_ == ProgressStyle::None || total <= 0) return;
  if (done < 0) done = 0;
  if (done > total) done = total;
  const int percent = int(int64_t(done) * 100 / total);
  const auto now = std::chrono::steady_clock::now();
  if (style_ == ProgressStyle::Lines) {
    if (percent / 10 == lastPercent_ / 10 && lastPercent_ >= 0) return;
    lastPercent_ = percent;
    std::fprintf(stderr, "filterhost: %s: %d%%\n", label_.c_str(), percent);
    std::fflush(stderr);
    return;
  }
  if (percent == lastPercent_ && now - lastDraw_ < kRedrawInterval) return;
  if (drawn_ && now - lastDraw_ < kRedrawInterval && percent != 100) return;
  lastPercent_ = percent;
  lastDraw_ = now;
  const int filled = int(int64_t(done) * kBarWidth / total);
  std::string bar(size_t(filled), '#');
  bar.append(size_t(kBarWidth - filled), '.');
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  std::string left = "--:--";
  if (done > 0 && elapsed > 0.5) left = TimeText(elapsed * double(total - done) / double(done));
  std::fprintf(stderr, "\r%s [%s] %3d%%  %s left\033[K", label_.c_str(), bar.c_str(), percent, left.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressDisplay::Finish() {
  if (style_ == ProgressStyle::Bar && drawn_) {
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
  }
  drawn_ = false;
}

}  // namespace filterhost
