// One step of a run per call: a row of the import, the processing step, or a
// row of the export.
#include "driver/do_continue.h"
#include "driver/row_transfer.h"
#include "driver/run_driver.h"
#include "interface/plugin_globals.h"
#include "interface/run_context.h"
#include "imagestore/named_image.h"

static const Rect kEmptyRect = {0, 0, 0, 0};

void ReleaseRunImages(PluginGlobals* globals) {
  if (globals->alphaImage != nullptr) TossAlphaImage(globals->alphaImage);
  if (globals->workingImage != nullptr) TossImage(globals->workingImage);
  if (globals->selectionImage != nullptr) TossSelectionImage(globals->selectionImage);
  globals->alphaImage = nullptr;
  globals->workingImage = nullptr;
  globals->selectionImage = nullptr;
}

OSErr TakeRunRowErrors(PluginGlobals* globals) {
  OSErr first = noErr;
  NamedImage* images[3] = {globals->workingImage, globals->alphaImage, globals->selectionImage};
  for (NamedImage* image : images) {
    if (image == nullptr) continue;
    OSErr err = TakeImageRowError(image);
    if (first == noErr) first = err;
  }
  return first;
}

// Ends the run with err: no export follows.
static SInt16 EndRun(PluginGlobals* globals, OSErr err) {
  globals->phase = kPhaseFinished;
  globals->result = err;
  ReleaseRunImages(globals);
  return globals->result;
}

// The images of the run; the alpha image's error wins when both fail. A
// failed image may still hand out its record, which the caller's clean-up
// releases. A selection image that cannot be made only drops the mask.
static OSErr SetUpImages(PluginGlobals* globals, const RunLayout* layout) {
  const SInt16 width = (SInt16)layout->width, height = (SInt16)layout->height;
  OSErr err = MakeImage(width, height, (SInt16)(layout->bytesPerSample * layout->workingColourPlanes),
                        &globals->workingImage);
  if (layout->extraPlanes != 0) {
    OSErr alphaErr =
        MakeAlphaImage(width, height, (SInt16)(layout->bytesPerSample * layout->extraPlanes), &globals->alphaImage);
    if (alphaErr != noErr) err = alphaErr;
  }
  if (err != noErr) return err;
  if (globals->haveMask && MakeSelectionImage(width, height, 1, &globals->selectionImage) != noErr) {
    if (globals->selectionImage != nullptr) TossSelectionImage(globals->selectionImage);
    globals->selectionImage = nullptr;
    globals->haveMask = false;
  }
  return noErr;
}

static void MoveToRow(Rect* rect, const FilterRecord* record, SInt32 row) {
  rect->top = (SInt16)(record->filterRect.top + row);
  rect->bottom = (SInt16)(rect->top + 1);
}

static SInt16 ImportStep(PluginGlobals* globals, const RunLayout* layout) {
  FilterRecord* record = globals->filterRecord;
  if (globals->workingImage == nullptr) {
    OSErr err = SetUpImages(globals, layout);
    if (err != noErr) return EndRun(globals, err);
  }
  ImportRow(globals, layout);
  ShowStageProgress(record, kStageImport, layout->row, layout->height);

  SInt32 next = layout->row + 1;
  if (next >= layout->height) {
    globals->phase = kPhaseProcessing;
    next = 0;
  }
  MoveToRow(&record->inRect, record, next);
  MoveToRow(&record->outRect, record, next);
  if (globals->haveMask) MoveToRow(&record->maskRect, record, next);

  // A row that could not be stored (a full disk under a file image) ends the
  // run once the import is complete.
  if (globals->phase == kPhaseProcessing) {
    OSErr err = TakeRunRowErrors(globals);
    if (err != noErr) return EndRun(globals, err);
  }
  return globals->result;
}

static SInt16 ExportStep(PluginGlobals* globals, const RunLayout* layout) {
  FilterRecord* record = globals->filterRecord;
  ExportRow(globals, layout);
  ShowStageProgress(record, kStageExport, layout->row, layout->height);

  SInt32 next = layout->row + 1;
  if (next < layout->height) {
    MoveToRow(&record->inRect, record, next);
    MoveToRow(&record->outRect, record, next);
    return globals->result;
  }
  // Rows that could not be read back have reached the host damaged.
  OSErr err = TakeRunRowErrors(globals);
  if (err != noErr) globals->result = err;
  globals->phase = kPhaseFinished;
  ReleaseRunImages(globals);
  record->inRect = kEmptyRect;
  record->outRect = kEmptyRect;
  record->maskRect = kEmptyRect;
  return globals->result;
}

SInt16 DoContinue(PluginGlobals* globals) {
  FilterRecord* record = globals->filterRecord;
  SInt16 phase = globals->phase;
  if (phase == kPhaseNotStarted) {
    record->inRect = kEmptyRect;
    record->outRect = kEmptyRect;
    return globals->result;
  }
  if (phase == kPhaseFinished) {
    ReleaseRunImages(globals);
    record->inRect = kEmptyRect;
    record->outRect = kEmptyRect;
    return globals->result;
  }
  if (phase != kPhaseImport && phase != kPhaseProcessing && phase != kPhaseExport) return globals->result;

  RunLayout layout;
  OSErr err = GetRunLayout(globals, &layout);
  if (err != noErr) return EndRun(globals, err);

  if (phase == kPhaseImport) return ImportStep(globals, &layout);
  if (phase == kPhaseProcessing) return ProcessingStep(globals, &layout);
  return ExportStep(globals, &layout);
}
