// Start of a run: reset, row buffer, first row request, and the run loop on
// hosts that offer advanceState.
#include <limits.h>

#include "driver/do_continue.h"
#include "entry/plugin_entry.h"
#include "platform/memory.h"

SInt16 HostAdvanceState(PluginGlobals* globals) {
  FilterRecord* record = globals->filterRecord;
  if (record->advanceState == nullptr) return userCanceledErr;
  return record->advanceState();
}

static Boolean RectsEmpty(const FilterRecord* record) {
  const Rect& in = record->inRect;
  const Rect& out = record->outRect;
  return in.top == 0 && in.left == 0 && in.bottom == 0 && in.right == 0 && out.top == 0 && out.left == 0 &&
         out.bottom == 0 && out.right == 0;
}

// Prepares a run and asks for the first row with all planes interleaved.
// With advanceState it drives the whole run and returns its outcome; without
// it returns 0 and the host calls continue. memFullErr when the row buffer
// cannot be had.
SInt16 DoStart(PluginGlobals* globals) {
  FilterRecord* record = globals->filterRecord;
  SInt32 width = (SInt32)record->filterRect.right - record->filterRect.left;
  SInt32 planes = record->planes;

  if (record->depth == 16)
    globals->bitsPerSample = 16;
  else if (record->depth == 32)
    globals->bitsPerSample = 32;
  else
    globals->bitsPerSample = 8;
  SInt64 bytesPerSample = globals->bitsPerSample / 8;

  // A host that started a new run without finishing the last one would leave
  // its images and buffers unreachable.
  DoFinish(globals);
  globals->transparencySeen = false;
  globals->hostMaskUsed = false;
  globals->phase = kPhaseImport;
  globals->workingImage = nullptr;
  globals->alphaImage = nullptr;
  globals->selectionImage = nullptr;
  globals->parameterHandle = nullptr;
  globals->haveMask = false;
  globals->maskAnd = 255;

  // One byte per pixel in front of a full row: room for a selection row
  // built from the alpha row behind it.
  SInt64 bufferBytes = (SInt64)width + (SInt64)width * planes * bytesPerSample;
  if (width < 0 || planes < 0 || bufferBytes > INT32_MAX) {
    globals->phase = kPhaseFinished;
    return memFullErr;
  }
  globals->rowBuffer = NewPtr((Size)bufferBytes);
  if (globals->rowBuffer == nullptr) {
    globals->phase = kPhaseFinished;
    return memFullErr;
  }

  globals->filterLeft = record->filterRect.left;
  globals->filterTop = record->filterRect.top;
  globals->haveMask = record->haveMask ? true : false;

  Rect firstRow = record->filterRect;
  firstRow.bottom = (SInt16)(firstRow.top + 1);
  record->inRect = firstRow;
  record->outRect = firstRow;
  if (globals->haveMask) record->maskRect = firstRow;
  record->inLoPlane = 0;
  record->outLoPlane = 0;
  record->inHiPlane = (SInt16)(planes - 1);
  record->outHiPlane = (SInt16)(planes - 1);

  if (record->advanceState == nullptr) return noErr;

  for (;;) {
    SInt16 err = HostAdvanceState(globals);
    if (err != noErr) return err;
    err = DoContinue(globals);
    if (err != noErr) return err;
    if (RectsEmpty(record)) return noErr;
  }
}
