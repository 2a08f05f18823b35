// The selector sequence of a run and the host procedures it offers. The
// procedures are plain functions called by the plug-in; they reach the run
// through a per-thread pointer and never let an exception escape.
#include "host/core/filter_run.h"

#include "host/core/handle_procs.h"
#include "host/core/image_mode.h"
#include "host/core/row_exchange.h"
#include "platform/control.h"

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

// Stores the plug-in's out buffer of the last delivery into the document.
void StorePending(ActiveRun* run) {
  Request& out = run->pendingOut;
  if (!RectEmpty(out.rect) && !run->outBuffer.empty())
    CopyRectIn(run->document, out.rect, out.lo, out.hi, run->outBuffer.data(), run->record.outRowBytes);
  out = Request{};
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
  // Rows may be read anywhere in the document, but written only inside the
  // filter rectangle: nothing outside it changes.
  if (!RequestValid(d, r.inRect, r.inLoPlane, r.inHiPlane) || !RequestValid(d, r.outRect, r.outLoPlane, r.outHiPlane) ||
      (!RectEmpty(r.outRect) && !RectWithin(r.outRect, r.filterRect)))
    return filterBadParameters;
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
  if (!module || !module->loaded() || !DocumentFitsInterface(*document, &why)) {
    report->result = paramErr;
    return report->result;
  }
  const Rect whole{0, 0, SInt16(document->height), SInt16(document->width)};
  const Rect filterRect = options.filterRect.value_or(whole);
  const bool hasMask = options.mask && !options.mask->empty();
  if (!RectInDocument(*document, filterRect) ||
      (hasMask && options.mask->size() != size_t(document->width) * size_t(document->height))) {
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
