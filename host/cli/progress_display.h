// The progress of a run on stderr: a bar with percentage, phase and time left
// when stderr is a terminal, plain lines at each tenth on request, or nothing.
// One run has three phases, reading, filtering and writing, each with a fixed
// share of the bar (of each page's share, in a document of several pages),
// so that the bar fills once from 0 to 100 %.
#pragma once
#include "platform/types.h"

#include <chrono>
#include <string>

namespace filterhost {

enum class ProgressStyle { None, Bar, Lines };

enum class RunPhase { Read, Filter, Write };

class ProgressDisplay {
 public:
  ProgressDisplay(ProgressStyle style, std::string label);
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // The phase that the following updates report on; its time is measured
  // from here to the next phase (or Finish).
  void Begin(RunPhase phase);
  // done of total within the phase.
  void Update(uint64_t done, uint64_t total);
  // The page of a document of several that the phases now report on: each
  // page fills its share of the bar with its three phases in turn.
  void SetPage(int index, int count);
  // Clears the bar's line so that messages start on a clean line; the next
  // update draws it again.
  void Clear();
  // On a terminal, after a run that succeeded: clears the bar and writes one
  // line with text and the time of the whole run and of each phase.
  void Summarise(const std::string& text);

 private:
  void Show(int permille);

  ProgressStyle style_;
  std::string label_;
  RunPhase phase_ = RunPhase::Read;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point phaseStart_;
  std::chrono::steady_clock::time_point lastDraw_;
  double phaseSeconds_[3] = {0, 0, 0};
  int page_ = 0, pages_ = 1;
  int shown_ = -1;     // permille last drawn or printed
  int lastTenth_ = -1;  // tenth last printed as a line
  bool drawn_ = false;
};

// The bar when stderr is a terminal, lines when asked, else none; quiet wins.
ProgressStyle ChooseProgressStyle(bool quiet, bool lines);

}  // namespace filterhost
