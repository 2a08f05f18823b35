// The context of one processing call, handed to the hooks, the filter, the
// preview dialog and the log writers.
#pragma once
#include "platform/types.h"

struct FilterRecord;
struct NamedImage;

enum {
  kNumericPrefsSize = 4096,
  kStringPrefCount = 48,
  kStringPrefCapacity = 514,
  // Offsets of the numeric preferences this system uses.
  kPrefUnitsCode = 8,
  kPrefUnitsPerPixel = 12,
  kPrefLastW1 = 500,
  kPrefLastW2 = 504,
  kPrefLastGain = 508,
  kStringPrefRecordPath = 2,
};

struct RunContext {
  SInt16 width;
  SInt16 height;
  SInt16 colourPlanes;
  SInt16 extraPlanes;
  FilterRecord* filterRecord;
  NamedImage* alphaImage;
  NamedImage* selectionImage;
  UInt8 numericPrefs[kNumericPrefsSize];
  char* stringPrefs[kStringPrefCount];
  SInt32 filterLeft;
  SInt32 filterTop;
  UInt8 hostMaskUsed;
  UInt8 transparencySeen;
};

// The stages of a run, each with its share of the host's progress bar.
enum RunStage { kStageImport, kStageFilter, kStageExport };
// Shows done of total within the stage's share of the host's bar; nothing
// when the host has no progress procedure.
void ShowStageProgress(FilterRecord* record, RunStage stage, SInt32 done, SInt32 total);
// Progress of the filter: its stage of the bar.
void DoProgress(RunContext* context, SInt32 done, SInt32 total);
// True when the host says that the user asked to cancel.
Boolean CommandPeriod(RunContext* context);

// Numeric preferences as single-precision floats at a byte offset.
float GetPrefFloat(const RunContext* context, SInt32 offset);
void SetPrefFloat(RunContext* context, SInt32 offset, float value);
