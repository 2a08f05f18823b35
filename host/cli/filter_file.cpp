// One file through the plug-in.
#include "host/cli/filter_file.h"

#include "host/cli/interrupt.h"
#include "host/cli/record_file.h"
#include "host/core/descriptor_json.h"
#include "host/core/image_mode.h"
#include "host/core/mask_blend.h"
#include "host/core/status_text.h"

#include <unistd.h>

#include <cstdio>

namespace filterhost {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The filter rectangle: --rect, else the mask's bounding box, else the image.
bool ChooseRect(const FilterSettings& s, const imageio::Document& doc, const std::string& input, Rect* rect) {
  if (s.rect) {
    const std::vector<int>& r = *s.rect;
    if (int64_t(r[0]) + r[2] > doc.width || int64_t(r[1]) + r[3] > doc.height) {
      Report(input + ": --rect " + std::to_string(r[0]) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]) +
             "," + std::to_string(r[3]) + " lies outside the image of " + std::to_string(doc.width) + " x " +
             std::to_string(doc.height) + " pixels");
      return false;
    }
    *rect = Rect{SInt16(r[1]), SInt16(r[0]), SInt16(r[1] + r[3]), SInt16(r[0] + r[2])};
    return true;
  }
  if (!s.mask.empty()) {
    const std::optional<Rect> bounds = hostcore::MaskBounds(s.mask, s.maskWidth, s.maskHeight);
    if (!bounds) {
      Report(s.maskFile + ": the mask selects no pixel (every byte is 0)");
      return false;
    }
    *rect = *bounds;
    return true;
  }
  *rect = Rect{0, 0, SInt16(doc.height), SInt16(doc.width)};
  return true;
}

ExitStatus RunResultStatus(const hostcore::RunReport& report, const std::string& input, bool dialogShown) {
  if (report.result == 0) return kExitSuccess;
  if (report.result == userCanceledErr) {
    if (report.cancelledByHost || Interrupted()) {
      Report(input + ": cancelled; no output written");
    } else if (dialogShown) {
      Report(input + ": cancelled in the dialog (or the filter refused an image narrower than 15 pixels); " +
             "no output written");
    } else {
      Report(input + ": the plug-in cancelled the run (" + hostcore::DescribeStatus(report.result) +
             "; the filter answers so also for an image narrower than 15 pixels); no output written");
    }
    return kExitCancelled;
  }
  Report(input + ": the plug-in failed with " + hostcore::DescribeStatus(report.result) + "; no output written");
  return kExitPlugInError;
}

// A document the plug-in cannot hold is refused from its header, not after
// seconds of decoding.
bool ReadInput(const std::string& input, imageio::Document& doc, std::string& why) {
  imageio::ReadOptions options;
  options.acceptShape = [](const imageio::Document& shape, std::string& reason) {
    return hostcore::WorkingCopyFits(shape, &reason);
  };
  if (input == kStandardStream) return imageio::ReadImageStream(stdin, "standard input", doc, why, options);
  return imageio::ReadImageFile(input, doc, why, options);
}

bool WriteOutput(const FilterSettings& s, const std::string& output, const imageio::Document& doc,
                 std::string& why) {
  if (output != kStandardStream) return imageio::WriteImageFile(output, doc, why, s.writeOptions);
  const imageio::FileFormat format = s.streamFormat != imageio::FileFormat::unknown ? s.streamFormat : doc.file.format;
  return imageio::WriteImageStream(STDOUT_FILENO, format, "standard output", doc, why, s.writeOptions);
}

}  // namespace

void Report(const std::string& message) { std::fprintf(stderr, "filterhost: %s\n", message.c_str()); }

bool LoadMask(const std::string& path, FilterSettings* settings, std::string* why) {
  imageio::Document mask;
  std::string error;
  if (!imageio::ReadImageFile(path, mask, error)) {
    *why = error;
    return false;
  }
  if (mask.mode != imageio::Mode::grey || mask.depth != 8 || mask.extraPlanes != 0) {
    *why = path + ": a mask must be an 8-bit grey image without alpha, not " + std::to_string(mask.depth) + "-bit " +
           imageio::ModeName(mask.mode) + (mask.extraPlanes ? " with extra planes" : "");
    return false;
  }
  settings->mask = std::move(mask.samples8);
  settings->maskWidth = mask.width;
  settings->maskHeight = mask.height;
  settings->maskFile = path;
  return true;
}

ExitStatus FilterFile(const FilterSettings& s, const std::string& input, const std::string& output) {
  if (output == kStandardStream) {
    // written to standard output: no name to check
  } else if (imageio::FormatFromPath(output) == imageio::FileFormat::unknown) {
    Report(output + ": unknown output format (use .png, .tif, .tiff, .jpg or .jpeg)");
    return kExitBadInput;
  } else if (access(FolderOf(output).c_str(), W_OK | X_OK) != 0) {
    Report(output + ": cannot be written: the folder " + FolderOf(output) + " is missing or not writable");
    return kExitBadInput;
  }
  imageio::Document doc;
  std::string why;
  if (!ReadInput(input, doc, why)) {
    Report(why);
    return kExitBadInput;
  }
  if (!hostcore::DocumentFitsInterface(doc, &why)) {
    Report(input + ": " + why);
    return kExitBadInput;
  }
  if (!s.mask.empty() && (s.maskWidth != doc.width || s.maskHeight != doc.height)) {
    Report(s.maskFile + ": the mask is " + std::to_string(s.maskWidth) + " x " + std::to_string(s.maskHeight) +
           " pixels but " + input + " is " + std::to_string(doc.width) + " x " + std::to_string(doc.height));
    return kExitBadInput;
  }
  Rect rect;
  if (!ChooseRect(s, doc, input, &rect)) return kExitBadInput;
  if (Interrupted()) {
    Report(input + ": cancelled; no output written");
    return kExitCancelled;
  }

  imageio::Document original;
  if (!s.mask.empty()) original = doc;
  hostcore::RunOptions options;
  options.offerAdvanceState = s.offerAdvanceState;
  options.playInfo = s.playInfo;
  options.playback = s.playback;
  options.filterRect = rect;
  if (!s.mask.empty()) options.mask = &s.mask;
  options.cancel = [](hostcore::CancelQuery) { return Interrupted(); };
  ProgressDisplay progress(s.progress, input);
  options.progress = [&progress](SInt32 done, SInt32 total) { progress.Update(done, total); };
  hostcore::RunReport report;
  {
    PlugInRunScope run;
    hostcore::RunFilter(s.module, &doc, options, &report);
  }
  progress.Finish();
  const ExitStatus status = RunResultStatus(report, input, s.playInfo == plugInDialogDisplay);
  if (status != kExitSuccess) return status;

  if (!s.mask.empty()) hostcore::BlendThroughMask(original, s.mask, rect, &doc);
  if (Interrupted()) {
    Report(input + ": cancelled; no output written");
    return kExitCancelled;
  }
  if (!WriteOutput(s, output, doc, why)) {
    Report(why);
    return kExitBadInput;
  }
  if (!s.recordFile.empty()) {
    if (!report.recorded) {
      Report("the plug-in recorded no values; " + s.recordFile + " not written");
    } else if (!WriteRecord(s.recordFile, *report.recorded, &why)) {
      Report(s.recordFile + ": cannot be written: " + why);
      return kExitBadInput;
    }
  }
  return kExitSuccess;
}

}  // namespace filterhost
