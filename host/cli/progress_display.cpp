// Drawing the progress bar.
#include "host/cli/progress_display.h"

#include <unistd.h>

#include <cstdio>

namespace filterhost {

namespace {

constexpr int kBarWidth = 30;
// The bar is redrawn at most this often; codecs and the plug-in report
// progress per row.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// Where each phase starts and ends on the bar, in permille. Fixed shares,
// as a large PNG divides its time: a 4000 x 3000 RGB photograph took 0.33 s
// to read, 0.08 s to filter and 0.28 s to write on 15 threads.
constexpr int kPhaseStart[3] = {0, 400, 600};
// A phase ends where the next one starts. RunPhase's order is the index into these tables and into
// phaseSeconds_, so they change together.
constexpr int kPhaseEnd[3] = {400, 600, 1000};
const char* const kPhaseName[3] = {"reading", "filtering", "writing"};

// Rounds to the nearest second: 59.6 gives "1:00", 3725 gives "1:02:05".
std::string TimeText(double seconds) {
  const long s = long(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

int Index(RunPhase phase) { return static_cast<int>(phase); }

}  // namespace

ProgressStyle ChooseProgressStyle(bool quiet, bool lines) {
  if (quiet) return ProgressStyle::None;
  if (isatty(STDERR_FILENO)) return ProgressStyle::Bar;
  return lines ? ProgressStyle::Lines : ProgressStyle::None;
}

ProgressDisplay::ProgressDisplay(ProgressStyle style, std::string label)
    : style_(style),
      label_(std::move(label)),
      start_(std::chrono::steady_clock::now()),
      phaseStart_(start_) {}

// Wipes a bar still on the screen when a run ends without Summarise.
ProgressDisplay::~ProgressDisplay() { Clear(); }

void ProgressDisplay::Begin(RunPhase phase) {
  const auto now = std::chrono::steady_clock::now();
  // The time goes to the phase being left, so this precedes the change of phase_. It is added up
  // because phases come round again for each page; the first call counts the time since
  // construction as reading.
  phaseSeconds_[Index(phase_)] += std::chrono::duration<double>(now - phaseStart_).count();
  phase_ = phase;
  phaseStart_ = now;
  Show(kPhaseStart[Index(phase)]);
}

void ProgressDisplay::Update(uint64_t done, uint64_t total) {
  if (total == 0) return;
  // A count beyond the total would run into the next phase's share.
  if (done > total) done = total;
  const int i = Index(phase_);
  // Half of filtering, 50 of 100, gives 400 + 50 * 200 / 100 = 500.
  Show(kPhaseStart[i] + int(done * uint64_t(kPhaseEnd[i] - kPhaseStart[i]) / total));
}

void ProgressDisplay::SetPage(int index, int count) {
  page_ = index;
  // Show divides by pages_, so it must not be 0.
  pages_ = count > 0 ? count : 1;
}

void ProgressDisplay::Show(int permille) {
  // From a page's share to the whole bar: index 1 of 4 pages at 500 gives (1000 + 500) / 4 = 375.
  permille = (page_ * 1000 + permille) / pages_;
  // The display does not move back: a value below the last one shown is dropped.
  if (style_ == ProgressStyle::None || permille < shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (style_ == ProgressStyle::Lines) {
    shown_ = permille;
    // One line for each tenth reached: 400 to 499 all give 4. A jump over several tenths prints
    // one line.
    if (permille / 100 == lastTenth_) return;
    lastTenth_ = permille / 100;
    std::fprintf(stderr, "filterhost: %s: %d%% %s\n", label_.c_str(), permille / 10, kPhaseName[Index(phase_)]);
    std::fflush(stderr);
    return;
  }
  // A full bar is exempt from the interval; otherwise a last update within 100 ms of the one
  // before would leave it short of 100 %.
  if (drawn_ && now - lastDraw_ < kRedrawInterval && permille != 1000) return;
  // After Clear drawn_ is false, so the bar comes back at once even at an unchanged value.
  if (drawn_ && permille == shown_) return;
  shown_ = permille;
  lastDraw_ = now;
  const int filled = permille * kBarWidth / 1000;
  std::string bar(size_t(filled), '#');
  bar.append(size_t(kBarWidth - filled), '.');
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  std::string left = "--:--";
  // Takes the rest to go at the average pace so far: 10 s at 250 permille leaves 10 * 750 / 250 =
  // 30 s. The first half second is too short to judge by.
  if (permille > 0 && elapsed > 0.5) left = TimeText(elapsed * double(1000 - permille) / double(permille));
  // The carriage return draws over the old bar, and the closing escape erases what a longer line
  // left behind.
  std::fprintf(stderr, "\r%s [%s] %3d%% %-9s %s left\033[K", label_.c_str(), bar.c_str(), permille / 10,
               kPhaseName[Index(phase_)], left.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressDisplay::Clear() {
  if (style_ == ProgressStyle::Bar && drawn_) {
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
  }
  drawn_ = false;
}

void ProgressDisplay::Summarise(const std::string& text) {
  // Closes the running phase as Begin does; restarting phaseStart_ keeps a second call from
  // counting the same time twice.
  phaseSeconds_[Index(phase_)] +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - phaseStart_).count();
  phaseStart_ = std::chrono::steady_clock::now();
  Clear();
  if (style_ != ProgressStyle::Bar) return;
  const double total = phaseSeconds_[0] + phaseSeconds_[1] + phaseSeconds_[2];
  std::fprintf(stderr, "filterhost: %s in %.2f s (reading %.2f, filtering %.2f, writing %.2f)\n", text.c_str(), total,
               phaseSeconds_[0], phaseSeconds_[1], phaseSeconds_[2]);
  std::fflush(stderr);
}

}  // namespace filterhost
