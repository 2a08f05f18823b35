// The progress of a run on stderr: a bar with percentage and time left when
// stderr is a terminal, plain lines at each tenth on request, or nothing.
#pragma once
#include "platform/types.h"

#include <chrono>
#include <string>

namespace filterhost {

enum class ProgressStyle { None, Bar, Lines };

class ProgressDisplay {
 public:
  ProgressDisplay(ProgressStyle style, std::string label);
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  void Update(SInt32 done, SInt32 total);
  // Clears the bar's line so that messages start on a clean line.
  void Finish();

 private:
  ProgressStyle style_;
  std::string label_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
  int lastPercent_ = -1;
  bool drawn_ = false;
};

// The bar when stderr is a terminal, lines when asked, else none; quiet wins.
ProgressStyle ChooseProgressStyle(bool quiet, bool lines);

}  // namespace filterhost
