// Readable labels and units texts of setting keys, from the module's key-name
// table ('TEXT' 9999: 64-byte records, the first one a heading).
#pragma once
#include "platform/types.h"

enum {
  kKeyNameTableType = FOUR_CHAR_CODE("TEXT"),
  kKeyNameTableID = 9999,
  kKeyNameRecordSize = 64,
  kKeyNameLabelOffset = 5,
  kKeyNameUnitsOffset = 48,
};

// The first four bytes of text as a four-character code (text must hold four
// bytes, terminated or not).
OSType CStringToOSType(const char* text);

// Fills label (when not null; up to 514 bytes) and units (up to 16 bytes) for
// key, with unit index 0-10 (px, um, mm, cm, m, km, in, ft, mi, th, nm) for
// the units codes that name the user's length unit. fnfErr when the table or
// the key is missing, or when the key's units code says to omit it.
OSErr _LookupParamKeyName(OSType key, char* label, char* units, SInt32 unitIndex);
