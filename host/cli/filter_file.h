// Filtering one image file: read, hand to the plug-in, put the result back
// through the selection, write; the exit status and a one-line message on
// stderr for whatever went wrong.
#pragma once
#include "host/cli/exit_status.h"
#include "host/cli/progress_display.h"
#include "host/core/filter_run.h"
#include "host/core/module_description.h"
#include "host/imageio/image_file.h"
#include "host/imageio/page_io.h"

#include <optional>
#include <string>
#include <vector>

namespace filterhost {

// What every file of one invocation shares.
struct FilterSettings {
  hostcore::Module* module = nullptr;
  const hostcore::ModuleDescription* description = nullptr;  // null: the module carries none
  bool allowUnchanged = false;  // pass pages in modes the module does not filter through unchanged
  bool strict = false;          // refuse pages the output cannot hold as they are, instead of converting them
  std::optional<hostcore::Descriptor> playback;
  std::vector<uint8_t> mask;  // empty: no mask
  int maskWidth = 0;
  int maskHeight = 0;
  std::string maskFile;
  std::optional<std::vector<int>> rect;  // X, Y, W, H
  imageio::WriteOptions writeOptions;
  uint64_t maxBytes = 0;  // the memory limit of the run; 0: the memory available
  bool offerAdvanceState = true;
  SInt16 playInfo = plugInDialogDontDisplay;  // plugInDialogDisplay: the plug-in shows its dialog
  ProgressStyle progress = ProgressStyle::None;
  std::string recordFile;  // empty: no recording
  // The format written to standard output; unknown: the input's own.
  imageio::FileFormat streamFormat = imageio::FileFormat::unknown;
  // Every page read whole before it is filtered, never streamed: for
  // comparing the two (FILTERHOST_WHOLE_PAGES=1), not a user's option.
  bool wholePages = false;
};

// INPUT or OUTPUT "-": standard input or output.
inline constexpr const char* kStandardStream = "-";

// Reads an 8-bit grey mask image; false with a message naming the file.
bool LoadMask(const std::string& path, FilterSettings* settings, std::string* why);

ExitStatus FilterFile(const FilterSettings& settings, const std::string& input, const std::string& output);

// Prints "filterhost: message" on stderr.
void Report(const std::string& message);

}  // namespace filterhost
