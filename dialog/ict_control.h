// Numeric entry controls: a number tied to a scroll bar made over one dialog
// item, an optional edit text that shows it and takes typing, and an optional
// label. Kind 1 (stepped) puts one bar position on each small step and clamps
// typed values; kind 2 (fine) has a position per usable pixel and takes typed
// or owner-set values unclamped, the bar then resting at its end.
#pragma once
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/types.h"

enum { kICTStepped = 1, kICTFine = 2 };

// Owned by the caller, filled by CreateICTControl.
struct ICTControl {
  DialogRef dialog;
  float minValue;
  float maxValue;
  float valueRange;  // maxValue - minValue
  SInt32 steps;      // the bar's maximum position; its minimum is 0
  float stepValue;   // value per position: valueRange / (steps - 1), or / steps once fitted
  float pageStep;    // the caller's large step
  float arrowStep;   // the caller's small step (0 becomes 0.0001)
  UInt8 vertical;    // the bar's item is taller than wide; its top end is the maximum
  SInt32 controlItem;  // 0: no scroll bar
  ControlRef scrollBar;
  Handle textHandle;
  Handle labelHandle;
  Rect controlRect;
  Rect textRect;
  Rect labelRect;
  SInt32 labelItem;  // 0: none
  Str255 label;
  SInt32 textItem;   // 0: none
  float value;
  UInt8 integerText;  // the text shows the value rounded to a whole number
  SInt32 decimals;    // decimal places otherwise
  SInt32 kind;        // kICTStepped or kICTFine
};

// Fills the record, makes the scroll bar over controlItem's rectangle (none
// when controlItem is 0) and writes the label and the value text.
void CreateICTControl(DialogRef dialog, ICTControl* control, SInt16 controlItem, SInt16 labelItem, SInt16 textItem,
                      float minimum, float maximum, float initialValue, SInt16 kind, float largeStep,
                      float smallStep, ConstStr255Param label);

// Handles a hit on item; true when the item is one of the control's (for a
// keystroke in its text, only when the typed number differs from the value).
Boolean TrackICTControl(ICTControl* control, SInt16 item);

// For a kind-1 control with a scroll bar (the pan bars): makes the bar's
// positions 0 ... steps exactly the grid's values, one per small step while
// the bar is long enough: steps = the number of small steps in the range, at
// most the usable length, and stepValue = valueRange / steps. The grid of
// CreateICTControl gives the bar one position more than it has values (the
// last two both read the maximum), so that the first click from that end
// moves nothing, and wastes one position on a bar that is exactly as long as
// the range has steps. The bar is re-placed at the value.
void FitICTControlGridToBar(ICTControl* control);

float GetICTControlValue(const ICTControl* control);

// The owner's value: clamped for kind 1, taken as it is for kind 2.
void SetICTControlValue(ICTControl* control, float value);

// Disposes of the scroll bar; the record stays the caller's. Null is allowed.
void DisposeICTControl(ICTControl* control);
