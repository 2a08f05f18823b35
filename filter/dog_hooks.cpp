// The filter's settings and its hooks into the run driver.
//
//   key     meaning                                   range     default
//   'DOGa'  first width w1, variance in square px     0 .. 4    last used w1
//   'DOGb'  second width w2, variance in square px    0 .. 10   last used w2
//   'DOGc'  gain G, percent                           0 .. 200  last used G
//
// The ranges are also the bounds stored with the settings, so that a played
// back descriptor within them is taken as it is.
#include "filter/dog_hooks.h"

#include <math.h>

#include "dialog/preview_dialog.h"
#include "driver/run_context.h"
#include "filter/dog_filter.h"
#include "platform/dialogs.h"
#include "platform/memory.h"
#include "scripting/settings_block.h"

#define kDogSignature FOUR_CHAR_CODE("Fdog")
#define kDogKeyW1 FOUR_CHAR_CODE("DOGa")
#define kDogKeyW2 FOUR_CHAR_CODE("DOGb")
#define kDogKeyGain FOUR_CHAR_CODE("DOGc")

enum { kDogIndexW1 = 0, kDogIndexW2 = 1, kDogIndexGain = 2 };

static const float kDogMaxW1 = 4.0f;
static const float kDogMaxW2 = 10.0f;
static const float kDogMaxGain = 200.0f;

SInt32 GetDefaultSettings(RunContext* context, SPSettings* block) {
  InitializeSPSettings(block, kDogSignature, false, false);
  AddSPInputSettingFloat(block, kDogKeyW1, 0.0f, kDogMaxW1, GetPrefFloat(context, kPrefLastW1));
  AddSPInputSettingFloat(block, kDogKeyW2, 0.0f, kDogMaxW2, GetPrefFloat(context, kPrefLastW2));
  AddSPInputSettingFloat(block, kDogKeyGain, 0.0f, kDogMaxGain, GetPrefFloat(context, kPrefLastGain));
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

// Below 0 becomes 0, above max becomes max; a value that is not a number
// becomes whatNaN.
static float _HoldToRange(float value, float max, float whatNaN) {
  if (isnan(value)) return whatNaN;
  if (value < 0.0f) return 0.0f;
  if (value > max) return max;
  return value;
}

// The settings a processing hook filters with. Without a dialog the block
// keeps what it held; the preview dialog, when it is shown, confirms or
// cancels them. Confirmed values are stored as they are: the dialog keeps G
// and its step buttons in range, while typed widths pass unclamped.
static SInt32 _SettleSettings(NamedImage* image, RunContext* context, SPSettings* block, UInt8 skipDialog, float* w1,
                              float* w2, float* gain) {
  *w1 = _HoldToRange(GetSPInputSettingFloat(block, kDogIndexW1), kDogMaxW1, kDogMaxW1);
  *w2 = _HoldToRange(GetSPInputSettingFloat(block, kDogIndexW2), kDogMaxW2, kDogMaxW2);
  *gain = _HoldToRange(GetSPInputSettingFloat(block, kDogIndexGain), kDogMaxGain, 0.0f);
  if (skipDialog) return noErr;
  if (Preview(context, kPreviewDialogID, image, w1, w2, gain) != kStdOkItemIndex) return userCanceledErr;
  SetSPInputSettingFloat(block, kDogIndexW1, *w1);
  SetSPInputSettingFloat(block, kDogIndexW2, *w2);
  SetSPInputSettingFloat(block, kDogIndexGain, *gain);
  SetPrefFloat(context, kPrefLastW1, *w1);
  SetPrefFloat(context, kPrefLastW2, *w2);
  SetPrefFloat(context, kPrefLastGain, *gain);
  return noErr;
}

SInt32 ProcessImage(NamedImage* image, RunContext* context, Handle parameterHandle, SPSettings* block,
                    UInt8 skipDialog) {
  (void)parameterHandle;
  float w1, w2, gain;
  SInt32 err = _SettleSettings(image, context, block, skipDialog, &w1, &w2, &gain);
  if (err != noErr) return err;
  return DOG8(image, context, w1, w2, gain, 1);
}

SInt32 ProcessImage16_48(NamedImage* image, RunContext* context, Handle parameterHandle, SPSettings* block,
                         UInt8 skipDialog) {
  (void)parameterHandle;
  float w1, w2, gain;
  SInt32 err = _SettleSettings(image, context, block, skipDialog, &w1, &w2, &gain);
  if (err != noErr) return err;
  return DOG16(image, context, w1, w2, gain);
}
