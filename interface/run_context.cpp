// Progress, cancel and numeric preferences of a processing call.
#include "interface/run_context.h"

#include <string.h>

#include "interface/host_interface.h"

// The bar is shared out in sixths: the import fills the first, the filter
// the middle four, the export the last.
static const struct {
  SInt32 sixthsBefore;
  SInt32 sixths;
} kStageShare[] = {{0, 1}, {1, 4}, {5, 1}};

void ShowStageProgress(FilterRecord* record, RunStage stage, SInt32 done, SInt32 total) {
  if (record == nullptr || record->progressProc == nullptr) return;
  SInt64 shown = kStageShare[stage].sixthsBefore * (SInt64)total + kStageShare[stage].sixths * (SInt64)done;
  SInt64 whole = 6 * (SInt64)total;
  record->progressProc((SInt32)shown, (SInt32)whole);
}

void DoProgress(RunContext* context, SInt32 done, SInt32 total) {
  ShowStageProgress(context->filterRecord, kStageFilter, done, total);
}

// The host's answer is a Boolean: only its low byte counts.
Boolean CommandPeriod(RunContext* context) {
  FilterRecord* record = context->filterRecord;
  if (record == nullptr || record->abortProc == nullptr) return false;
  UInt8 answer = (UInt8)record->abortProc();
  return answer != 0;
}

// The numeric preferences are a byte block; floats in it need not be aligned.
float GetPrefFloat(const RunContext* context, SInt32 offset) {
  float value = 0.0f;
  if (offset < 0 || offset > kNumericPrefsSize - (SInt32)sizeof(float)) return value;
  memcpy(&value, context->numericPrefs + offset, sizeof(float));
  return value;
}

void SetPrefFloat(RunContext* context, SInt32 offset, float value) {
  if (offset < 0 || offset > kNumericPrefsSize - (SInt32)sizeof(float)) return;
  memcpy(context->numericPrefs + offset, &value, sizeof(float));
}
