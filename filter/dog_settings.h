// The filter's three settings, in one table: the hooks, the preview dialog
// (its ranges, bars and step buttons), the module's description for hosts
// (generated from it by the build) and the tests take their keys, ranges and
// defaults from here.
#pragma once
#include "platform/types.h"

struct DogSetting {
  OSType key;           // the script key
  const char* name;     // the readable name hosts show
  float minimum;        // the range the hooks hold values to, the dialog
  float maximum;        //   offers and hosts are told
  float defaultValue;   // where the last-used values start without a preferences file
  float whenNotNumber;  // what the hooks use for a value that is not a number
  const char* unit;     // the unit text hosts show
  SInt32 lastUsedPref;  // offset of the last-used value in the numeric preferences
  // The dialog's row for the setting, in its template's order.
  SInt16 barKind;       // the numeric control's kind: 1 stepped, 2 fine
  float largeStep;      // the control's large and small steps
  float smallStep;
  float buttonStep;     // what the row's step buttons add or take away
  Boolean buttonGrid;   // the buttons first cut the value to multiples of buttonStep
};

enum { kDogIndexW1 = 0, kDogIndexW2 = 1, kDogIndexGain = 2, kDogSettingCount = 3 };

extern const DogSetting kDogSettings[kDogSettingCount];
