// The filter's hooks into the run driver. Its settings, their ranges and
// defaults are in filter/dog_settings.cpp.
#include "filter/dog_hooks.h"

#include <math.h>

#include "dialog/preview_dialog.h"
#include "interface/run_context.h"
#include "filter/dog_filter.h"
#include "filter/dog_settings.h"
#include "filter/dog_workers.h"
#include "platform/dialogs.h"
#include "platform/memory.h"
#include "scripting/settings_block.h"

#define kDogSignature FOUR_CHAR_CODE("Fdog")

void StartLastUsedValues(RunContext* context) {
  for (SInt32 i = 0; i < kDogSettingCount; i++)
    SetPrefFloat(context, kDogSettings[i].lastUsedPref, kDogSettings[i].defaultValue);
}

// The block's bounds take every number: a played-back value outside the
// range (a width typed beyond it in the dialog and recorded, say) reaches the
// processing hook, which holds it to the range, instead of being passed over
// for the last-used value. Not a number is still passed over.
SInt32 GetDefaultSettings(RunContext* context, SPSettings* block) {
  InitializeSPSettings(block, kDogSignature, false, false);
  for (SInt32 i = 0; i < kDogSettingCount; i++) {
    const DogSetting* s = &kDogSettings[i];
    AddSPInputSettingFloat(block, s->key, -HUGE_VALF, HUGE_VALF, GetPrefFloat(context, s->lastUsedPref));
  }
  return noErr;
}

SInt32 GetParameters(NamedImage* image, RunContext* context, Handle* parameterHandle, SPSettings* block,
                     UInt8 skipDialog) {
  (void)image;
  (void)context;
  (void)block;
  (void)skipDialog;
  Handle h = NewHandle(sizeof(SInt16));
  if (h == nullptr) return memFullErr;
  *(SInt16*)*h = 0;
  *parameterHandle = h;
  return noErr;
}

// Below the minimum becomes the minimum, above the maximum the maximum; a
// value that is not a number becomes the setting's stand-in.
static float HoldToRange(float value, const DogSetting* setting) {
  if (isnan(value)) return setting->whenNotNumber;
  if (value < setting->minimum) return setting->minimum;
  if (value > setting->maximum) return setting->maximum;
  return value;
}

// The dialog's rows, as the settings table gives them.
static PreviewFilter PreviewFilterOfSettings(void) {
  PreviewFilter filter = {};
  filter.filter8 = DOG8;
  static_assert((int)kDogSettingCount == (int)kPreviewSettingCount, "one dialog row per setting");
  for (SInt32 i = 0; i < kDogSettingCount; i++) {
    const DogSetting* s = &kDogSettings[i];
    filter.settings[i] = PreviewSetting{s->minimum,   s->maximum,  s->barKind,   s->largeStep,
                                        s->smallStep, s->buttonStep, s->buttonGrid};
  }
  return filter;
}

// The settings a processing hook filters with. Without a dialog the block
// keeps what it held; the preview dialog, when it is shown, confirms or
// cancels them. Confirmed values are stored as they are: the dialog keeps G
// and its step buttons in range, while typed widths pass unclamped.
static SInt32 SettleSettings(NamedImage* image, RunContext* context, SPSettings* block, UInt8 skipDialog, float* w1,
                             float* w2, float* gain) {
  float* values[kDogSettingCount] = {w1, w2, gain};
  for (SInt32 i = 0; i < kDogSettingCount; i++)
    *values[i] = HoldToRange(GetSPInputSettingFloat(block, i), &kDogSettings[i]);
  if (skipDialog) return noErr;
  const PreviewFilter filter = PreviewFilterOfSettings();
  if (Preview(context, kPreviewDialogID, image, w1, w2, gain, &filter) != kStdOkItemIndex) return userCanceledErr;
  for (SInt32 i = 0; i < kDogSettingCount; i++) {
    SetSPInputSettingFloat(block, i, *values[i]);
    SetPrefFloat(context, kDogSettings[i].lastUsedPref, *values[i]);
  }
  return noErr;
}

SInt32 ProcessImage(NamedImage* image, RunContext* context, Handle parameterHandle, SPSettings* block,
                    UInt8 skipDialog) {
  (void)parameterHandle;
  float w1, w2, gain;
  DOGHoldWorkers();  // the preview's recomputes and the filter share their threads
  SInt32 err = SettleSettings(image, context, block, skipDialog, &w1, &w2, &gain);
  if (err == noErr) err = DOG8(image, context, w1, w2, gain, 1);
  DOGReleaseWorkers();
  return err;
}

SInt32 ProcessImage16_48(NamedImage* image, RunContext* context, Handle parameterHandle, SPSettings* block,
                         UInt8 skipDialog) {
  (void)parameterHandle;
  float w1, w2, gain;
  DOGHoldWorkers();  // the preview's recomputes and the filter share their threads
  SInt32 err = SettleSettings(image, context, block, skipDialog, &w1, &w2, &gain);
  if (err == noErr) err = DOG16(image, context, w1, w2, gain);
  DOGReleaseWorkers();
  return err;
}
