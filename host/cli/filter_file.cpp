// One file through the plug-in.
#include "host/cli/filter_file.h"

#include "host/cli/interrupt.h"
#include "host/cli/mask_levels.h"
#include "host/cli/output_fit.h"
#include "host/cli/record_file.h"
#include "host/cli/shown_names.h"
#include "host/cli/streamed_page.h"
#include "host/cli/user_files.h"
#include "host/core/descriptor_json.h"
#include "host/core/image_mode.h"
#include "host/core/mask_blend.h"
#include "host/core/status_text.h"

#include "platform/control.h"
#include "platform/dialog_control.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace filterhost {

namespace {

// The filter rectangle: --rect, else the mask's bounding box, else the image.
bool ChooseRect(const FilterSettings& s, const imageio::Document& doc, const std::string& input, Rect* rect) {
  if (s.rect) {
    const std::vector<int>& r = *s.rect;
    const std::string given = "--rect " + std::to_string(r[0]) + "," + std::to_string(r[1]) + "," +
                              std::to_string(r[2]) + "," + std::to_string(r[3]);
    const std::string image = "the image of " + std::to_string(doc.width) + " x " + std::to_string(doc.height) +
                              " pixels";
    if (r[0] >= doc.width || r[1] >= doc.height) {
      Report(input + ": " + given + " lies outside " + image);
      return false;
    }
    const int right = int(std::min<int64_t>(int64_t(r[0]) + r[2], doc.width));
    const int bottom = int(std::min<int64_t>(int64_t(r[1]) + r[3], doc.height));
    if (right - r[0] != r[2] || bottom - r[1] != r[3])
      Report(input + ": " + given + " reaches past " + image + "; filtering " + std::to_string(r[0]) + "," +
             std::to_string(r[1]) + "," + std::to_string(right - r[0]) + "," + std::to_string(bottom - r[1]));
    *rect = Rect{SInt16(r[1]), SInt16(r[0]), SInt16(bottom), SInt16(right)};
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
std::string PageLabel(const std::string& input, size_t i, size_t n) { return imageio::PageName(input, int(i), int(n)); }

// Whether the module filters the document's mode; without a description
// every mode counts as filtered.
bool ModuleFilters(const FilterSettings& s, const imageio::Document& doc) {
  // An empty mode list is treated like a missing description. A false answer from this function
  // therefore implies that s.description is set and lists modes, which CheckPage relies on for its
  // message.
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
  // Without a description the minimum is 0, so the message about the width is given only when the
  // module states one.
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
  // userCanceledErr has three possible sources, told apart below in this order: the host or a
  // signal, the dialog's Cancel, and last the module itself. Any other nonzero result is a plug-in
  // error.
  if (report.result == 0) return kExitSuccess;
  if (report.result != userCanceledErr) {
    Report(label + ": the plug-in failed with " + hostcore::DescribeStatus(report.result) + "; no output written");
    return kExitPlugInError;
  }
  if (report.cancelledByHost || Interrupted()) {
    Report(label + ": cancelled; no output written");
    return kExitCancelled;
  }
  // dialogShown is false for pages that play back values, so the state of the last dialog is
  // consulted only for a page that was run with plugInDialogDisplay.
  if (dialogShown && PlatformLastModalDialogCancelled()) {
    Report(label + ": cancelled in the dialog; no output written");
    return kExitCancelled;
  }
  return DeclinedStatus(s, label, rect, report.result);
}

// The input's file name, as a dialog's title names it.
std::string DocumentName(const std::string& input) { return input.substr(input.find_last_of('/') + 1); }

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
  if (!hostcore::ShapeFitsInterface(page, &why)) {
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
imageio::FileFormat OutputFormat(const FilterSettings& s, const std::string& output, imageio::FileFormat input) {
  if (output != kStandardStream) return imageio::FormatFromPath(output);
  return s.streamFormat != imageio::FileFormat::unknown ? s.streamFormat : input;
}

// How a run reads: the plug-in's limit checked from the headers, progress
// and Ctrl-C between rows, notices as lines.
imageio::ReadOptions ReadOptionsFor(const FilterSettings& s, const std::string& name, ProgressDisplay* progress) {
  imageio::ReadOptions options;
  options.maxBytes = s.maxBytes;
  // A document the plug-in cannot hold is refused from its header, not after
  // seconds of decoding; one it can hold has its working copy faulted in
  // while it is decoded, unless the user limits the memory (the run decides
  // then whether the copy stays in memory).
  const bool prepare = s.maxBytes == 0;
  options.acceptShape = [prepare](const imageio::Document& shape, std::string& reason) {
    if (!hostcore::WorkingCopyFits(shape, &reason)) return false;
    if (prepare) hostcore::PrepareWorkingCopy(shape);
    return true;
  };
  options.progress = [progress](uint64_t done, uint64_t total) {
    progress->Update(done, total);
    return !Interrupted();
  };
  options.notice = [name, progress](const std::string& notice) {
    progress->Clear();
    Report(name + ": " + notice);
  };
  return options;
}

// A failed read or write: the cancel, or the reason, with its status.
ExitStatus ReadOrWriteFailed(const std::string& input, const std::string& why) {
  if (Interrupted()) return Cancelled(input);
  Report(why);
  return kExitBadInput;
}

// Opens the input: every page's shape from its headers (a PNG's or JPEG's
// one page decoded), with progress and Ctrl-C. False after reporting why.
bool OpenInput(const std::string& input, const imageio::ReadOptions& options, ProgressDisplay* progress,
               imageio::PageSource* source, ExitStatus* status) {
  std::string why;
  bool opened = false;
  {
    // Cancellable before the phase shows: a signal sent on seeing it cancels.
    CancellableWork work;
    progress->Begin(RunPhase::Read);
    opened = input == kStandardStream ? source->OpenStream(stdin, "standard input", options, why)
                                      : source->Open(input, options, why);
  }
  progress->Clear();
  if (!opened) *status = ReadOrWriteFailed(input, why);
  return opened;
}

bool OpenOutput(const FilterSettings& s, const std::string& output, const imageio::PageSource& source,
                imageio::PageSink* sink, std::string& why) {
  const imageio::FileFormat format = OutputFormat(s, output, source.Format());
  std::vector<imageio::Document> shapes;
  for (int i = 0; i < source.PageCount(); ++i) shapes.push_back(OutputShape(format, s.strict, source.Shape(i)));
  std::vector<const imageio::Document*> pages;
  for (const imageio::Document& shape : shapes) pages.push_back(&shape);
  if (output != kStandardStream) return sink->Open(output, pages, why);
  return sink->OpenStream(STDOUT_FILENO, format, "standard output", pages, why);
}

// What the pages of one run share: the values played back to each, and
// what the plug-in recorded.
struct PageValues {
  std::optional<hostcore::Descriptor> playback;
  SInt16 playInfo = plugInDialogDontDisplay;
  std::optional<hostcore::Descriptor> recorded;
};

// The end of a streamed page's run: nothing when the page was written, or
// when the run's own result says why not; else the status of the reading's
// or writing's failure, or of requests the stream could not serve.
std::optional<ExitStatus> EndStream(StreamedPage* stream, const hostcore::RunReport& report, const std::string& label) {
  std::string why;
  if (report.streamLeft || stream->End(report.result == 0, why)) return std::nullopt;
  if (!why.empty()) return ReadOrWriteFailed(label, why);
  if (!report.streamRefused) return std::nullopt;
  Report(label + ": the plug-in asks for rows in an order that a page read as it is filtered cannot serve; "
                 "no output written");
  return kExitPlugInError;
}

// Runs one page through the plug-in (its rows through stream, when it has
// one, and page its shape alone). The dialog, when asked for, is shown for
// the first page that is filtered; the pages after it play back what it
// recorded.
ExitStatus FilterPage(const FilterSettings& s, const std::string& label, const Rect& rect, ProgressDisplay* progress,
                      imageio::Document* page, PageValues* values, StreamedPage* stream = nullptr,
                      hostcore::RunReport* streamReport = nullptr) {
  if (Interrupted()) return Cancelled(label);
  imageio::Document original;
  if (!s.mask.empty()) original = *page;
  hostcore::RunOptions options;
  options.offerAdvanceState = s.offerAdvanceState;
  options.playInfo = values->playInfo;
  options.playback = values->playback;
  options.filterRect = rect;
  if (!s.mask.empty()) options.mask = &s.mask;
  options.rows = stream;
  options.cancel = [](hostcore::CancelQuery) { return Interrupted(); };
  options.progress = [progress](SInt32 done, SInt32 total) {
    if (total > 0 && done >= 0) progress->Update(uint64_t(done), uint64_t(total));
  };
  // Under a limit the user set, the plug-in's images in memory take what it
  // leaves beside the page (and its original, kept for the mask); larger
  // ones go to files.
  if (s.maxBytes != 0) {
    const uint64_t held = (stream ? stream->Holds() : imageio::HeldBytes(*page)) * (s.mask.empty() ? 1 : 2);
    PlatformSetTempMemoryLimit(Size(s.maxBytes > held ? s.maxBytes - held : 0));
  }
  hostcore::RunReport report;
  {
    CancellableWork work;
    // A streamed run reads the page as the plug-in imports it.
    progress->Begin(stream ? RunPhase::Read : RunPhase::Filter);
    hostcore::RunFilter(s.module, page, options, &report);
  }
  progress->Clear();
  if (streamReport) *streamReport = report;
  if (stream)
    if (const std::optional<ExitStatus> failed = EndStream(stream, report, label)) return *failed;
  const ExitStatus status = RunResultStatus(s, report, label, rect, values->playInfo == plugInDialogDisplay);
  if (status != kExitSuccess) return status;
  if (!s.mask.empty()) hostcore::BlendThroughMask(original, s.mask, rect, page);
  if (report.recorded) {
    values->recorded = report.recorded;
    values->playback = report.recorded;
    values->playInfo = plugInDialogDontDisplay;
  }
  return kExitSuccess;
}

// Whether page i goes through the plug-in as it is read and written: a page
// filtered whole (no mask, the whole image), of 8-bit samples (no file
// values beside them), not converted for the output, and not of separate
// planes (read and written plane by plane over every row).
bool StreamsPage(const FilterSettings& s, const imageio::Document& shape, const Rect& rect, bool filtered,
                 imageio::FileFormat format) {
  const bool whole = rect.left == 0 && rect.top == 0 && rect.right == shape.width && rect.bottom == shape.height;
  return !s.wholePages && filtered && s.mask.empty() && whole && shape.depth == 8 &&
         !OutputConverts(format, s.strict, shape) && !(shape.file.separatePlanes && shape.planes() > 1);
}

enum class Streamed { no, written, filteredWhole };

// Page i read, filtered and written row by row: *outcome says whether it
// was (written), or nothing was done since the source cannot stream it
// (no), or the plug-in's requests made the run go on over the whole page,
// which *page then holds, filtered (filteredWhole).
ExitStatus StreamPage(const FilterSettings& s, const std::string& label, int i, const Rect& rect,
                      const imageio::ReadOptions& readOptions, const imageio::WriteOptions& writeOptions,
                      imageio::PageSource* source, imageio::PageSink* sink, ProgressDisplay* progress,
                      PageValues* values, imageio::Document* page, Streamed* outcome) {
  StreamedPage stream(source, sink, i, readOptions, writeOptions, progress);
  *outcome = Streamed::no;
  if (!stream.Begin()) return kExitSuccess;
  imageio::Document shape = source->Shape(i);
  hostcore::RunReport report;
  const ExitStatus status = FilterPage(s, label, rect, progress, &shape, values, &stream, &report);
  *outcome = report.streamLeft ? Streamed::filteredWhole : Streamed::written;
  if (report.streamLeft) *page = stream.TakeWhole();
  return status;
}

// Every page in turn: read, filtered (or passed through), written, and let
// go before the next, so that the run holds one page at a time.
ExitStatus RunPages(const FilterSettings& s, const std::string& input, imageio::FileFormat format,
                    const std::vector<Rect>& rects, const std::vector<bool>& filtered, imageio::PageSource* source,
                    imageio::PageSink* sink, ProgressDisplay* progress, PageValues* values) {
  const int n = source->PageCount();
  PlatformSetDialogDocumentName(input == kStandardStream ? "standard input" : DocumentName(input).c_str());
  const imageio::ReadOptions readOptions = ReadOptionsFor(s, input == kStandardStream ? "standard input" : input,
                                                          progress);
  imageio::WriteOptions writeOptions = s.writeOptions;
  writeOptions.progress = [progress](uint64_t done, uint64_t total) {
    progress->Update(done, total);
    return !Interrupted();
  };
  for (int i = 0; i < n; ++i) {
    const std::string label = PageLabel(input, size_t(i), size_t(n));
    progress->SetPage(i, n);
    imageio::Document page;
    Streamed streamed = Streamed::no;
    if (StreamsPage(s, source->Shape(i), rects[size_t(i)], filtered[size_t(i)], format)) {
      const ExitStatus status = StreamPage(s, label, i, rects[size_t(i)], readOptions, writeOptions, source, sink,
                                           progress, values, &page, &streamed);
      if (status != kExitSuccess) return status;
      if (streamed == Streamed::written) continue;
    }
    std::string why;
    bool done = false;
    if (streamed == Streamed::no) {
      {
        CancellableWork work;
        progress->Begin(RunPhase::Read);
        done = source->ReadPage(i, page, readOptions, why);
      }
      if (!done) return ReadOrWriteFailed(input, why);
    }
    if (streamed == Streamed::filteredWhole) {
      // filtered already, over the whole page
    } else if (!filtered[size_t(i)]) {
      progress->Clear();
      Report(label + ": " + imageio::ModeName(page.mode) + " " + std::to_string(page.depth) +
             "-bit, which the module does not filter: passed through unchanged");
    } else if (const ExitStatus status = FilterPage(s, label, rects[size_t(i)], progress, &page, values);
               status != kExitSuccess) {
      return status;
    }
    if (Interrupted()) return Cancelled(input);
    FitPageForOutput(format, s.strict, label, &page);
    {
      CancellableWork work;
      progress->Begin(RunPhase::Write);
      done = sink->WritePage(page, writeOptions, why);
    }
    if (!done) {
      progress->Clear();
      return ReadOrWriteFailed(input, why);
    }
  }
  return kExitSuccess;
}

std::string SummaryOf(const std::string& input, const std::string& output, const imageio::PageSource& source) {
  const imageio::Document& first = source.Shape(0);
  std::string text = input + " -> " + output + ": ";
  if (source.PageCount() > 1) return text + std::to_string(source.PageCount()) + " pages";
  return text + std::to_string(first.width) + " x " + std::to_string(first.height) + " " +
         imageio::ModeName(first.mode) + " " + std::to_string(first.depth) + "-bit";
}

}  // namespace

void Report(const std::string& message) {
  std::fprintf(stderr, "filterhost: %s\n", ShownMessage(message).c_str());
}

bool LoadMask(const std::string& path, FilterSettings* settings, std::string* why) {
  imageio::Document mask;
  std::string error;
  imageio::ReadOptions options;
  options.maxBytes = settings->maxBytes;
  if (!imageio::ReadImageFile(path, mask, error, options)) {
    *why = error;
    return false;
  }
  if (!MaskLevels(mask, &settings->mask, &error)) {
    *why = path + ": " + error;
    return false;
  }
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
  } else if (std::string why; !imageio::WrittenAsItIs(output) && !OutputPathUsable(output, &why)) {
    Report(why);
    return kExitBadInput;
  }
  ProgressDisplay progress(s.progress, input);
  imageio::PageSource source;
  if (!s.wholePages && s.mask.empty()) source.DeferDecoding();
  ExitStatus status = kExitSuccess;
  const imageio::ReadOptions readOptions =
      ReadOptionsFor(s, input == kStandardStream ? "standard input" : input, &progress);
  if (!OpenInput(input, readOptions, &progress, &source, &status)) return status;
  const size_t n = size_t(source.PageCount());
  if (n > 1 && !imageio::FormatHoldsPages(OutputFormat(s, output, source.Format()))) {
    Report(input + ": has " + std::to_string(n) + " pages and " + output +
           " can hold only one, so pages would be lost; write a TIFF to keep every page");
    return kExitBadInput;
  }
  std::vector<Rect> rects(n);
  std::vector<bool> filtered(n);
  for (size_t i = 0; i < n; ++i) {
    bool filter = true;
    if (!CheckPage(s, source.Shape(int(i)), PageLabel(input, i, n), &rects[i], &filter)) return kExitBadInput;
    filtered[i] = filter;
    ReportStorageChanges(PageLabel(input, i, n), source.Shape(int(i)));
  }
  if (Interrupted()) return Cancelled(input);

  imageio::PageSink sink;
  std::string why;
  if (!OpenOutput(s, output, source, &sink, why)) return ReadOrWriteFailed(input, why);
  PageValues values;
  values.playback = s.playback;
  values.playInfo = s.playInfo;
  status = RunPages(s, input, OutputFormat(s, output, source.Format()), rects, filtered, &source, &sink, &progress,
                    &values);
  if (status != kExitSuccess) return status;
  if (Interrupted()) return Cancelled(input);
  bool written = false;
  {
    CancellableWork work;
    written = sink.Commit(s.writeOptions, why);
    if (written) NoteOutputDelivered();
  }
  if (!written) {
    progress.Clear();
    return ReadOrWriteFailed(input, why);
  }
  const std::optional<hostcore::Descriptor>& recorded = values.recorded;
  if (!s.recordFile.empty()) {
    progress.Clear();
    if (!recorded) {
      Report("the plug-in recorded no values; " + s.recordFile + " not written");
    } else if (!WriteRecord(s.recordFile, *recorded, &why)) {
      Report(s.recordFile + ": cannot be written: " + why);
      return kExitBadInput;
    }
  }
  progress.Summarise(SummaryOf(input, output, source));
  return kExitSuccess;
}

}  // namespace filterhost
