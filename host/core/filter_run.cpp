// The selector sequence of a run and the host procedures it offers. The
// procedures are plain functions called by the plug-in; they reach the run
// through a per-thread pointer and never let an exception escape.
#include "host/core/filter_run.h"

#include "host/core/handle_procs.h"
#include "host/core/image_mode.h"
#include "host/core/row_exchange.h"
#include "platform/control.h"

#include <cstring>
#include <new>
#include <vector>

namespace hostcore {

namespace {

struct Request {
  Rect rect{0, 0, 0, 0};
  int lo = 0;
  int hi = 0;
};

using imageio::Document;

// Where a streamed run is in the plug-in's passes over the rows.
struct StreamState {
  bool started = false;    // the first request was seen
  bool checkFirst = false; // the first call's out row is still to be looked at
  bool failed = false;     // reading the whole page failed: the run ends
  std::vector<uint8_t> firstRow;  // the first row as read
  std::vector<uint8_t> inCopy;    // the first row's in buffer
  int nextIn = 0;          // import: the first row not yet handed out
  bool exporting = false;  // every row was imported
  int outTop = 0;          // export: the rows above it hold their result
  std::vector<uint8_t> outScratch;  // out rows of the import, which writes none
  std::vector<uint8_t> inZeros;     // in rows of the export, which reads none
};

struct ActiveRun {
  Document* document = nullptr;
  const std::vector<uint8_t>* mask = nullptr;  // null when the run has none
  const RunOptions* options = nullptr;
  RunReport* report = nullptr;
  FilterRecord record{};
  DocumentInfo documentInfo{};
  std::vector<uint8_t> inBuffer;
  std::vector<uint8_t> outBuffer;
  std::vector<uint8_t> maskBuffer;
  Request pendingOut;  // the out rectangle whose buffer the plug-in may have written
  RowStream* rows = nullptr;  // a streamed run's, until it goes on over the whole page
  StreamState stream;
};

thread_local ActiveRun* gRun = nullptr;

bool AskCancel(ActiveRun* run, CancelQuery query) {
  if (!run->options->cancel) return false;
  try {
    return run->options->cancel(query);
  } catch (...) {
    return false;
  }
}

// After the first call of a streamed run: a plug-in that wrote its first out
// row during the import is not making the two passes of a streamed run, so
// the run goes on over the whole page, which gets that row.
void CheckFirstRow(ActiveRun* run) {
  StreamState& s = run->stream;
  s.checkFirst = false;
  if (std::memcmp(s.outScratch.data(), s.firstRow.data(), s.firstRow.size()) == 0) return;
  Document* whole = run->rows->Whole();
  if (!whole) {
    s.failed = true;
    if (run->report->result == 0) run->report->result = ioErr;
    return;
  }
  run->rows = nullptr;
  run->document = whole;
  run->report->streamLeft = true;
  const Rect first{0, 0, 1, SInt16(whole->width)};
  CopyRectIn(whole, first, 0, whole->planes() - 1, s.outScratch.data(), SInt32(whole->rowBytes()));
}

// Stores the plug-in's out buffer of the last delivery into the document.
void StorePending(ActiveRun* run) {
  if (run->rows && run->stream.checkFirst) CheckFirstRow(run);
  Request& out = run->pendingOut;
  if (!RectEmpty(out.rect) && !run->outBuffer.empty())
    CopyRectIn(run->document, out.rect, out.lo, out.hi, run->outBuffer.data(), run->record.outRowBytes);
  out = Request{};
}

// Whether the rectangles ask for what the document has. Rows may be read
// anywhere in it, but written only inside the filter rectangle: nothing
// outside it changes.
bool RequestsValid(const FilterRecord& r, const Document& d) {
  return RequestValid(d, r.inRect, r.inLoPlane, r.inHiPlane) && RequestValid(d, r.outRect, r.outLoPlane, r.outHiPlane) &&
         (RectEmpty(r.outRect) || RectWithin(r.outRect, r.filterRect));
}

OSErr RefuseStream(ActiveRun* run) {
  run->report->streamRefused = true;
  return filterBadParameters;
}

// Whole rows of every plane, or nothing.
bool WholeRows(const Document& d, const Rect& r, int lo, int hi) {
  return RectEmpty(r) || (r.left == 0 && r.right == d.width && lo == 0 && hi == d.planes() - 1);
}

// A zeroed buffer of at least bytes.
uint8_t* Scratch(std::vector<uint8_t>* buffer, size_t bytes) {
  if (buffer->size() < bytes) buffer->resize(bytes);
  return buffer->data();
}

OSErr Deliver(ActiveRun* run);

// The run goes on over the whole page, unstreamed.
OSErr LeaveStream(ActiveRun* run) {
  Document* whole = run->rows->Whole();
  if (!whole) return ioErr;
  run->rows = nullptr;
  run->document = whole;
  run->report->streamLeft = true;
  return Deliver(run);
}

// The first delivery of a streamed run: the first row alone, in and out,
// or the run goes on over the whole page. Its in row is a copy and its out
// row the row as read, kept until the call has shown whether it writes out
// rows during the import.
OSErr DeliverFirstRow(ActiveRun* run) {
  FilterRecord& r = run->record;
  const Document& d = *run->document;
  StreamState& s = run->stream;
  s.started = true;
  const Rect first{0, 0, 1, SInt16(d.width)};
  const bool rowByRow = !RectEmpty(r.inRect) && !RectEmpty(r.outRect) && RectWithin(r.inRect, first) &&
                        RectWithin(first, r.inRect) && RectWithin(r.outRect, first) && RectWithin(first, r.outRect) &&
                        WholeRows(d, r.inRect, r.inLoPlane, r.inHiPlane) &&
                        WholeRows(d, r.outRect, r.outLoPlane, r.outHiPlane);
  if (!rowByRow) return LeaveStream(run);
  if (!run->rows->AwaitRead(1)) return ioErr;
  const uint8_t* row = run->rows->Row(0);
  try {
    s.firstRow.assign(row, row + d.rowBytes());
    s.inCopy = s.firstRow;
    s.outScratch = s.firstRow;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  r.inData = s.inCopy.data();
  r.outData = s.outScratch.data();
  r.inRowBytes = r.outRowBytes = SInt32(d.rowBytes());
  s.nextIn = 1;
  s.checkFirst = true;
  run->report->requestsDelivered++;
  return noErr;
}

// A streamed run's delivery: during the import the in rows come from the
// reader, each once, the plug-in transforming them in place; during the
// export the out rows are the host's own, handed to the writer once the
// requests have moved past them.
OSErr DeliverStreamed(ActiveRun* run) {
  FilterRecord& r = run->record;
  const Document& d = *run->document;
  RowStream& rows = *run->rows;
  StreamState& s = run->stream;
  if (!s.started) return DeliverFirstRow(run);
  if (!WholeRows(d, r.inRect, r.inLoPlane, r.inHiPlane) || !WholeRows(d, r.outRect, r.outLoPlane, r.outHiPlane))
    return RefuseStream(run);
  const bool in = !RectEmpty(r.inRect), out = !RectEmpty(r.outRect);
  if (!s.exporting && s.nextIn == d.height && (!in || r.inRect.top < s.nextIn)) {
    rows.Imported(d.height);
    if (!rows.StartExport()) return ioErr;
    s.exporting = true;
  }
  const SInt32 rowBytes = SInt32(d.rowBytes());
  try {
    if (in && !s.exporting) {
      if (r.inRect.top < s.nextIn) return RefuseStream(run);
      rows.Imported(r.inRect.top);
      if (!rows.AwaitRead(r.inRect.bottom)) return ioErr;
      r.inData = rows.Row(r.inRect.top);
      s.nextIn = r.inRect.bottom;
    } else if (in) {
      r.inData = Scratch(&s.inZeros, size_t(rowBytes) * size_t(r.inRect.bottom - r.inRect.top));
    }
    if (out && !s.exporting) {
      r.outData = Scratch(&s.outScratch, size_t(rowBytes) * size_t(r.outRect.bottom - r.outRect.top));
    } else if (out) {
      if (r.outRect.top < s.outTop) return RefuseStream(run);
      if (r.outRect.top > s.outTop && !rows.Exported(r.outRect.top)) return ioErr;
      s.outTop = r.outRect.top;
      r.outData = rows.Row(r.outRect.top);
    }
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  if (in) r.inRowBytes = rowBytes;
  if (out) r.outRowBytes = rowBytes;
  if (in || out) run->report->requestsDelivered++;
  return noErr;
}

// The end of a streamed run that succeeded: the last rows to the writer.
void FinishStreamed(ActiveRun* run) {
  if (!run->stream.exporting) {
    run->report->result = RefuseStream(run);
    return;
  }
  if (!run->rows->Exported(run->document->height)) run->report->result = ioErr;
}

// Stores what the last call wrote and hands over the rows the rectangles now
// request: noErr, filterBadParameters for a request outside the document, or
// memFullErr.
OSErr Deliver(ActiveRun* run) {
  StorePending(run);
  FilterRecord& r = run->record;
  const Document& d = *run->document;
  r.inData = r.outData = r.maskData = nullptr;
  r.inRowBytes = r.outRowBytes = r.maskRowBytes = 0;
  if (run->stream.failed) return ioErr;
  if (!RequestsValid(r, d)) return filterBadParameters;
  if (run->rows) return DeliverStreamed(run);
  const bool maskWanted = r.haveMask && !RectEmpty(r.maskRect);
  if (maskWanted && !RectInDocument(d, r.maskRect)) return filterBadParameters;
  const bool outInPlace = !RectEmpty(r.outRect) && r.outLoPlane == 0 && r.outHiPlane == d.planes() - 1;
  try {
    CopyRectOut(d, r.inRect, r.inLoPlane, r.inHiPlane, &run->inBuffer, &r.inRowBytes);
    // The out buffer starts as the document's current rows, so what the
    // plug-in leaves alone goes back unchanged.
    if (!outInPlace) CopyRectOut(d, r.outRect, r.outLoPlane, r.outHiPlane, &run->outBuffer, &r.outRowBytes);
    if (maskWanted) CopyMaskOut(*run->mask, d.width, r.maskRect, &run->maskBuffer, &r.maskRowBytes);
  } catch (const std::bad_alloc&) {
    r.inRowBytes = r.outRowBytes = r.maskRowBytes = 0;
    return memFullErr;
  }
  if (!RectEmpty(r.inRect)) r.inData = run->inBuffer.data();
  if (outInPlace) {
    // Every plane of the rows: the document's own rows are a buffer of that
    // shape, so the plug-in writes them in place. The document ends the same
    // as when a copy is stored after the call (which happens whatever the
    // call returns), without two copies of every row.
    r.outData = run->document->rowData(r.outRect.top) + size_t(r.outRect.left) * size_t(d.planes()) * d.bytesPerSample();
    r.outRowBytes = SInt32(d.rowBytes());
  } else if (!RectEmpty(r.outRect)) {
    r.outData = run->outBuffer.data();
    run->pendingOut = Request{r.outRect, r.outLoPlane, r.outHiPlane};
  }
  if (maskWanted) r.maskData = run->maskBuffer.data();
  if (!RectEmpty(r.inRect) || !RectEmpty(r.outRect)) run->report->requestsDelivered++;
  return noErr;
}

SInt16 AdvanceStateProcOfHost() {
  ActiveRun* run = gRun;
  if (!run) return paramErr;
  run->report->advanceStateCalls++;
  if (AskCancel(run, CancelQuery::AdvanceState)) {
    run->report->cancelledByHost = true;
    return userCanceledErr;
  }
  return Deliver(run);
}

void ProgressProcOfHost(SInt32 done, SInt32 total) {
  ActiveRun* run = gRun;
  if (!run) return;
  run->report->progressCalls++;
  run->report->lastProgressDone = done;
  run->report->lastProgressTotal = total;
  if (!run->options->progress) return;
  try {
    run->options->progress(done, total);
  } catch (...) {
  }
}

Boolean AbortProcOfHost() {
  ActiveRun* run = gRun;
  if (!run) return false;
  run->report->abortQueries++;
  if (!AskCancel(run, CancelQuery::AbortProc)) return false;
  run->report->cancelledByHost = true;
  return true;
}

// Events that a modal dialog passes on; the host has no windows of its own
// that would need them.
void ProcessEventProcOfHost(EventRecord*) {
  if (gRun) gRun->report->eventCalls++;
}

void FillRecord(ActiveRun* run, Module* module, DescriptorSuite* suite, const Rect& filterRect) {
  const Document& d = *run->document;
  const RunOptions& o = *run->options;
  FilterRecord& r = run->record;
  r.imageMode = ImageModeOf(d.mode, d.depth);
  r.depth = d.depth;
  r.planes = SInt16(d.planes());
  r.filterRect = filterRect;
  r.haveMask = run->mask ? 1 : 0;
  run->documentInfo.fileSpec = const_cast<FSSpec*>(o.documentFile);
  r.documentInfo = &run->documentInfo;
  r.parameters = *module->parameters();
  r.bufferSpace = 0;
  r.advanceState = o.offerAdvanceState ? AdvanceStateProcOfHost : nullptr;
  r.progressProc = ProgressProcOfHost;
  r.abortProc = AbortProcOfHost;
  r.processEvent = ProcessEventProcOfHost;
  r.handleProcs = HostHandleProcs();
  r.descriptorParameters = o.offerDescriptorSuite ? suite->parameters() : nullptr;
}

// Records the first failure of the run.
void NoteResult(RunReport* report, SInt16 selector, SInt16 result) {
  if (result == 0 || report->result != 0) return;
  report->result = result;
  report->failedSelector = selector;
}

SInt16 CallSelector(ActiveRun* run, Module* module, SInt16 selector) {
  const SInt16 result = module->Call(selector, &run->record);
  // The plug-in may have made or replaced its parameters handle.
  *module->parameters() = run->record.parameters;
  StorePending(run);
  NoteResult(run->report, selector, result);
  return result;
}

// Continue until both rectangles are empty; with advanceState the plug-in
// usually has done so inside start already.
void ContinueLoop(ActiveRun* run, Module* module) {
  for (;;) {
    const FilterRecord& r = run->record;
    if (RectEmpty(r.inRect) && RectEmpty(r.outRect)) return;
    if (!run->options->offerAdvanceState && AskCancel(run, CancelQuery::BeforeContinue)) {
      run->report->cancelledByHost = true;
      NoteResult(run->report, filterSelectorContinue, userCanceledErr);
      return;
    }
    const OSErr delivered = Deliver(run);
    if (delivered != noErr) {
      NoteResult(run->report, filterSelectorContinue, delivered);
      return;
    }
    run->report->continueCalls++;
    if (CallSelector(run, module, filterSelectorContinue) != 0) return;
  }
}

}  // namespace

SInt16 RunFilter(Module* module, Document* document, const RunOptions& options, RunReport* report) {
  *report = RunReport{};
  std::string why;
  const bool fits = options.rows ? ShapeFitsInterface(*document, &why) : DocumentFitsInterface(*document, &why);
  if (!module || !module->loaded() || !fits) {
    report->result = paramErr;
    return report->result;
  }
  const Rect whole{0, 0, SInt16(document->height), SInt16(document->width)};
  const Rect filterRect = options.filterRect.value_or(whole);
  const bool hasMask = options.mask && !options.mask->empty();
  if (!RectInDocument(*document, filterRect) ||
      (hasMask && options.mask->size() != size_t(document->width) * size_t(document->height)) ||
      (options.rows && (hasMask || !RectWithin(whole, filterRect)))) {
    report->result = paramErr;
    return report->result;
  }

  DescriptorSuite suite;
  if (options.offerDescriptorSuite) {
    const OSErr prepared = suite.Prepare(options.playback, options.playInfo);
    if (prepared != noErr) {
      report->result = prepared;
      return report->result;
    }
  }
  DescriptorSuite::Activation activation(&suite);

  ActiveRun run;
  run.document = document;
  run.mask = hasMask ? options.mask : nullptr;
  run.options = &options;
  run.rows = options.rows;
  run.report = report;
  FillRecord(&run, module, &suite, filterRect);
  ActiveRun* previous = gRun;
  gRun = &run;

  bool go = true;
  if (options.callParameters) go = CallSelector(&run, module, filterSelectorParameters) == 0;
  if (go) {
    go = CallSelector(&run, module, filterSelectorPrepare) == 0;
    report->bufferSpace = run.record.bufferSpace;
  }
  if (go && CallSelector(&run, module, filterSelectorStart) == 0) ContinueLoop(&run, module);
  if (run.rows && report->result == 0) FinishStreamed(&run);
  // Finish always: it releases what the plug-in still holds of the run.
  run.record.inRect = run.record.outRect = run.record.maskRect = Rect{0, 0, 0, 0};
  run.record.inData = run.record.outData = run.record.maskData = nullptr;
  report->finishResult = module->Call(filterSelectorFinish, &run.record);
  *module->parameters() = run.record.parameters;
  PlatformPrepareTempMemory(0);  // a prepared working copy the plug-in did not take

  gRun = previous;
  report->descriptors = suite.activity();
  if (options.offerDescriptorSuite) report->recorded = suite.TakeRecorded();
  return report->result;
}

}  // namespace hostcore
