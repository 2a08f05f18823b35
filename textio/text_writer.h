// Writers of one text item to an open file: the item, then a tab when asked,
// then a line end (carriage return) when asked. Each returns the error of the
// first FSWrite that fails, or noErr; nothing more is written after a failure.
#pragma once
#include "platform/types.h"

enum { kTabChar = 9, kLineEndChar = 13 };

OSErr WriteStr(SInt16 refNum, ConstStr255Param text, Boolean tabAfter, Boolean lineEndAfter);
// Null or empty: only the tab and the line end.
OSErr WriteCString(SInt16 refNum, const char* text, Boolean tabAfter, Boolean lineEndAfter);
OSErr WriteVal(SInt16 refNum, SInt32 value, Boolean tabAfter, Boolean lineEndAfter);
OSErr WriteReal(SInt16 refNum, float value, Boolean tabAfter, Boolean lineEndAfter);

// The toolkit's text of a real for files: six significant digits, fixed form
// for decimal exponents -2 to 3, else d.ddddde+-x. result needs 256 bytes.
void RealToString(float value, StringPtr result);
