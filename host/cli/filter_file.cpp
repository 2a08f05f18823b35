// One file through the plug-in.
#include "host/cli/filter_file.h"

#include "host/cli/interrupt.h"
#include "host/cli/record_file.h"
#include "host/core/descriptor_json.h"
#include "host/core/image_mode.h"
#include "host/core/mask_blend.h"
#include "host/core/status_text.h"

#include "platform/dialog_control.h"

#include <unistd.h>

#include <algorithm>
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

// The name of page i of n in messages: the file's, with the page when there
// are several.
std::string PageLabel(const std::string& input, size_t i, size_t n) {
  if (n == 1) return input;
  return input + " (page " + std::to_string(i + 1) + " of " + std::to_string(n) + ")";
}

// Whether the module filters the document's mode; without a description
// every mode counts as filtered.
bool ModuleFilters(const FilterSettings& s, const imageio::Document& doc) {
  if (!s.description || s.description->modes.empty()) return true;
  const SInt16 mode = hostcore::ImageModeOf(doc.mode, doc.depth);
  const std::vector<SInt16>& modes = s.description->modes;
  return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

std::string FilteredModes(const hostcore::ModuleDescription& d) {
  std::string text;
  for (SInt16 mode : d.modes) text += (text.empty() ? "" : ", ") + hostcore::ModeText(mode);
  return text;
}

// A -128 that nobody asked for: the module declined the image by itself.
ExitStatus DeclinedStatus(const FilterSettings& s, const std::string& label, const Rect& rect, SInt16 result) {
  const int width = rect.right - rect.left;
  const int narrowest = s.description ? s.description->minimumWidth : 0;
  if (width < narrowest) {
    Report(label + ": the " + std::string(s.rect || !s.mask.empty() ? "filter rectangle" : "image") +
           " is narrower than " + std::to_string(narrowest) + " pixels; the filter leaves it unchanged; " +
           "no output written");
  } else {
    Report(label + ": the plug-in declined the image (" + hostcore::DescribeStatus(result) +
           ") though nobody cancelled; no output written");
  }
  return kExitDeclined;
}

ExitStatus RunResultStatus(const FilterSettings& s, const hostcore::RunReport& report, const std::string& label,
                           const Rect& rect, bool dialogShown) {
  if (report.result == 0) return kExitSuccess;
  if (report.result != userCanceledErr) {
    Report(label + ": the plug-in failed with " + hostcore::DescribeStatus(report.result) + "; no output written");
    return kExitPlugInError;
  }
  if (report.cancelledByHost || Interrupted()) {
    Report(label + ": cancelled; no output written");
    return kExitCancelled;
  }
  if (dialogShown && PlatformLastModalDialogCancelled()) {
    Report(label + ": cancelled in the dialog; no output written");
    return kExitCancelled;
  }
  return DeclinedStatus(s, label, rect, report.result);
}

ExitStatus Cancelled(const std::string& input) {
  Report(input + ": cancelled; no output written");
  return kExitCancelled;
}

// The checks a page passes before any page is filtered: it fits the
// interface, its mode is one the module filters (or may pass unchanged), the
// mask and the rectangle fit it. *filter says whether it goes through the
// plug-in.
bool CheckPage(const FilterSettings& s, const imageio::Document& page, const std::string& label, Rect* rect,
               bool* filter) {
  std::string why;
  if (!hostcore::DocumentFitsInterface(page, &why)) {
    Report(label + ": " + why);
    return false;
  }
  *filter = ModuleFilters(s, page);
  if (!*filter && !s.allowUnchanged) {
    Report(label + ": " + s.description->name + " does not filter " + imageio::ModeName(page.mode) + " " +
           std::to_string(page.depth) + "-bit images, which would come out unchanged; it filters " +
           FilteredModes(*s.description) + " (--allow-unchanged passes such images through)");
    return false;
  }
  if (!s.mask.empty() && (s.maskWidth != page.width || s.maskHeight != page.height)) {
    Report(s.maskFile + ": the mask is " + std::to_string(s.maskWidth) + " x " + std::to_string(s.maskHeight) +
           " pixels but " + label + " is " + std::to_string(page.width) + " x " + std::to_string(page.height));
    return false;
  }
  return ChooseRect(s, page, label, rect);
}

// The format OUTPUT is written in: its extension's, or on standard output
// --format's or the input's own.
imageio::FileFormat OutputFormat(const FilterSettings& s, const std::string& output,
                                 const std::vector<imageio::Document>& pages) {
  if (output != kStandardStream) return imageio::FormatFromPath(output);
  return s.streamFormat != imageio::FileFormat::unknown ? s.streamFormat : pages.front().file.format;
}

// Reads every page, with progress and Ctrl-C between rows. False after
// reporting why (or the cancel), with the exit status.
bool ReadPages(const FilterSettings& s, const std::string& input, const std::string& output,
               ProgressDisplay* progress, std::vector<imageio::Document>* pages, ExitStatus* status) {
  imageio::ReadOptions options;
  // A document the plug-in cannot hold is refused from its header, not after
  // seconds of decoding; one it can hold has its working copy faulted in
  // while it is decoded.
  options.acceptShape = [](const imageio::Document& shape, std::string& reason) {
    if (!hostcore::WorkingCopyFits(shape, &reason)) return false;
    hostcore::PrepareWorkingCopy(shape);
    return true;
  };
  options.progress = [progress](uint64_t done, uint64_t total) {
    progress->Update(done, total);
    return !Interrupted();
  };
  std::string why;
  bool read = false;
  {
    // Cancellable before the phase shows: a signal sent on seeing it cancels.
    CancellableWork work;
    progress->Begin(RunPhase::Read);
    read = input == kStandardStream ? imageio::ReadImageStream(stdin, "standard input", *pages, why, options)
                                    : imageio::ReadImagePages(input, *pages, why, options);
  }
  progress->Clear();
  if (!read) {
    *status = Interrupted() ? Cancelled(input) : kExitBadInput;
    if (!Interrupted()) Report(why);
    return false;
  }
  if (pages->size() > 1 && !imageio::FormatHoldsPages(OutputFormat(s, output, *pages))) {
    Report(input + ": has " + std::to_string(pages->size()) + " pages and " + output +
           " can hold only one, so pages would be lost; write a TIFF to keep every page");
    *status = kExitBadInput;
    return false;
  }
  return true;
}

bool WritePages(const FilterSettings& s, const std::string& output, const std::vector<imageio::Document>& pages,
                const imageio::WriteOptions& options, std::string& why) {
  if (output != kStandardStream) return imageio::WriteImagePages(output, pages, why, options);
  return imageio::WriteImageStream(STDOUT_FILENO, OutputFormat(s, output, pages), "standard output", pages, why,
                                   options);
}

// Runs every page that the module filters through the plug-in in turn. The
// dialog, when asked for, is shown for the first such page; the pages after
// it play back what it recorded.
ExitStatus FilterPages(const FilterSettings& s, const std::string& input, const std::vector<Rect>& rects,
                       const std::vector<bool>& filtered, ProgressDisplay* progress,
                       std::vector<imageio::Document>* pages, std::optional<hostcore::Descriptor>* recorded) {
  const size_t n = pages->size();
  std::optional<hostcore::Descriptor> playback = s.playback;
  SInt16 playInfo = s.playInfo;
  constexpr uint64_t kPageShare = 1000000;
  for (size_t i = 0; i < n; ++i) {
    const std::string label = PageLabel(input, i, n);
    imageio::Document& page = (*pages)[i];
    if (!filtered[i]) {
      Report(label + ": " + imageio::ModeName(page.mode) + " " + std::to_string(page.depth) +
             "-bit, which the module does not filter: passed through unchanged");
      continue;
    }
    if (Interrupted()) return Cancelled(input);
    imageio::Document original;
    if (!s.mask.empty()) original = page;
    hostcore::RunOptions options;
    options.offerAdvanceState = s.offerAdvanceState;
    options.playInfo = playInfo;
    options.playback = playback;
    options.filterRect = rects[i];
    if (!s.mask.empty()) options.mask = &s.mask;
    options.cancel = [](hostcore::CancelQuery) { return Interrupted(); };
    options.progress = [progress, i, n](SInt32 done, SInt32 total) {
      if (total > 0 && done >= 0)
        progress->Update(i * kPageShare + uint64_t(done) * kPageShare / uint64_t(total), n * kPageShare);
    };
    hostcore::RunReport report;
    {
      CancellableWork work;
      progress->Begin(RunPhase::Filter);
      hostcore::RunFilter(s.module, &page, options, &report);
    }
    progress->Clear();
    const ExitStatus status = RunResultStatus(s, report, label, rects[i], playInfo == plugInDialogDisplay);
    if (status != kExitSuccess) return status;
    if (!s.mask.empty()) hostcore::BlendThroughMask(original, s.mask, rects[i], &page);
    if (report.recorded) {
      *recorded = report.recorded;
      playback = report.recorded;
      playInfo = plugInDialogDontDisplay;
    }
  }
  return kExitSuccess;
}

std::string SummaryOf(const std::string& input, const std::string& output,
                      const std::vector<imageio::Document>& pages) {
  const imageio::Document& first = pages.front();
  std::string text = input + " -> " + output + ": ";
  if (pages.size() > 1) return text + std::to_string(pages.size()) + " pages";
  return text + std::to_string(first.width) + " x " + std::to_string(first.height) + " " +
         imageio::ModeName(first.mode) + " " + std::to_string(first.depth) + "-bit";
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
  ProgressDisplay progress(s.progress, input);
  std::vector<imageio::Document> pages;
  ExitStatus status = kExitSuccess;
  if (!ReadPages(s, input, output, &progress, &pages, &status)) return status;
  std::vector<Rect> rects(pages.size());
  std::vector<bool> filtered(pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    bool filter = true;
    if (!CheckPage(s, pages[i], PageLabel(input, i, pages.size()), &rects[i], &filter)) return kExitBadInput;
    filtered[i] = filter;
  }
  if (Interrupted()) return Cancelled(input);

  std::optional<hostcore::Descriptor> recorded;
  status = FilterPages(s, input, rects, filtered, &progress, &pages, &recorded);
  if (status != kExitSuccess) return status;
  if (Interrupted()) return Cancelled(input);

  imageio::WriteOptions writeOptions = s.writeOptions;
  writeOptions.progress = [&progress](uint64_t done, uint64_t total) {
    progress.Update(done, total);
    return !Interrupted();
  };
  std::string why;
  bool written = false;
  {
    CancellableWork work;
    progress.Begin(RunPhase::Write);
    written = WritePages(s, output, pages, writeOptions, why);
  }
  if (!written) {
    progress.Clear();
    if (Interrupted()) return Cancelled(input);
    Report(why);
    return kExitBadInput;
  }
  if (!s.recordFile.empty()) {
    progress.Clear();
    if (!recorded) {
      Report("the plug-in recorded no values; " + s.recordFile + " not written");
    } else if (!WriteRecord(s.recordFile, *recorded, &why)) {
      Report(s.recordFile + ": cannot be written: " + why);
      return kExitBadInput;
    }
  }
  progress.Summarise(SummaryOf(input, output, pages));
  return kExitSuccess;
}

}  // namespace filterhost
