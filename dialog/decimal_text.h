// Decimal text of the numeric controls: reading an item's text as a number
// and writing a number with six significant digits.
#pragma once
#include "platform/dialogs.h"
#include "platform/types.h"

// Reads the item's text as a single-precision number; never fails (stray
// characters are skipped, a second point before the exponent gives 0).
void GetDReal(DialogRef dialog, DialogItemIndex item, float* value);
// Writes x with at most six significant digits and `decimals` places, in
// exponent form outside roughly 0.001 ... 10000; at most 14 characters.
void RealToStringFIX(float x, StringPtr text, SInt32 decimals);

// Internal: the parse of GetDReal over a counted string.
float ParseDReal(ConstStr255Param text);
