// One filter run of a loaded module over a document held in memory, called as
// an image editor calls a filter: parameters (when asked), prepare, start,
// continue until the plug-in empties both request rectangles, and finish,
// which is called whatever happened before it.
#pragma once
#include "host/core/descriptor_suite.h"
#include "host/imageio/document.h"
#include "host/core/module.h"

#include <functional>
#include <optional>

namespace hostcore {

// Where the host asks whether the user wants the run to stop.
enum class CancelQuery {
  AbortProc,     // the plug-in called abortProc
  AdvanceState,  // the plug-in called advanceState
  BeforeContinue // the host is about to call continue (no advanceState offered)
};

// The rows of a streamed run, for which the host holds no document: the
// import's rows come from the reader as the plug-in asks for them, and the
// export's go to the writer as they come. The plug-in's requests must go
// through the page's whole rows (every plane) top to bottom one at a time
// in an import pass, which writes no out row, and then in an export pass,
// which writes every byte of the rows it is given, as the plug-in's row
// transfer does. A run whose first request or first call shows otherwise
// goes on over the whole page (Whole); one that leaves the passes later is
// refused.
class RowStream {
 public:
  virtual ~RowStream() = default;
  // Waits until rows [0, rows) are read; false when reading failed or stopped.
  virtual bool AwaitRead(int rows) = 0;
  // The host's row y: as read during the import, to be written during the
  // export.
  virtual uint8_t* Row(int y) = 0;
  // The plug-in is done with rows [0, rows) of the import.
  virtual void Imported(int rows) = 0;
  // Every row was imported: reading ends and writing starts; false when
  // either failed.
  virtual bool StartExport() = 0;
  // Rows [0, rows) hold their result; false when writing failed or stopped.
  virtual bool Exported(int rows) = 0;
  // The whole page, read to its end (none of it let go yet), for the run
  // to go on over; null when reading failed.
  virtual imageio::Document* Whole() = 0;
};

struct RunOptions {
  bool offerAdvanceState = true;
  bool offerDescriptorSuite = true;
  bool callParameters = false;          // call the parameters selector first
  SInt16 playInfo = plugInDialogDontDisplay;
  std::optional<Descriptor> playback;   // the descriptor played back, if any
  std::optional<Rect> filterRect;       // default: the whole document
  // The host's selection: width x height bytes, 255 fully selected. Null or
  // empty: no mask.
  const std::vector<uint8_t>* mask = nullptr;
  const FSSpec* documentFile = nullptr; // the document's file, when it has one
  // A streamed run: the document is the page's shape alone (no samples),
  // its rows come and go through the stream. Needs no mask and the whole
  // image as the filter rectangle.
  RowStream* rows = nullptr;

  // True ends the run as cancelled: abortProc answers true, advanceState
  // answers -128, and without advanceState the host stops calling continue.
  std::function<bool(CancelQuery)> cancel;
  std::function<void(SInt32 done, SInt32 total)> progress;
};

struct RunReport {
  SInt16 result = 0;           // 0, or the first nonzero result of the run
  SInt16 failedSelector = -1;  // the selector that returned it; -1 for none
  bool cancelledByHost = false;  // the host's cancel answer ended the run
  // A streamed run that the plug-in's requests left: a row asked for again,
  // or out of order, or in part (the result is filterBadParameters).
  bool streamRefused = false;
  // A streamed run that went on over the whole page (RowStream::Whole),
  // which then holds the result.
  bool streamLeft = false;
  SInt16 finishResult = 0;
  std::optional<Descriptor> recorded;  // what the plug-in recorded
  DescriptorActivity descriptors;

  int continueCalls = 0;
  int advanceStateCalls = 0;
  int abortQueries = 0;
  int progressCalls = 0;
  SInt32 lastProgressDone = 0;
  SInt32 lastProgressTotal = 0;
  int eventCalls = 0;
  int requestsDelivered = 0;  // deliveries with a non-empty in or out rectangle
  SInt32 bufferSpace = 0;     // what prepare asked for
};

// Runs the module once over the document, which receives the plug-in's
// output rows in place. Returns report->result: paramErr without calling the
// plug-in for a document the interface cannot carry, a filter rectangle
// outside it or a mask of the wrong size. A request that the host cannot
// serve (a rectangle outside the document, a bad plane range) ends the run
// with filterBadParameters; memory the host cannot get ends it with
// memFullErr; a streamed run whose reading or writing fails ends with ioErr.
// Only one run at a time on a thread.
SInt16 RunFilter(Module* module, imageio::Document* document, const RunOptions& options, RunReport* report);

}  // namespace hostcore
