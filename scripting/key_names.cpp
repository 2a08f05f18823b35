// Lookup of a setting key in the key-name table, with the units codes that
// depend on the user's length unit and the 'crlf' label of date and time.
#include "scripting/key_names.h"

#include "platform/memory.h"
#include "platform/resources.h"
#include "platform/text_utils.h"
#include "textio/strings.h"

#include <cstring>

namespace {

enum { kLabelCapacity = 514, kDateWithBlankLimit = 63 };

// Two characters per unit index; µ is 0xB5 in Mac OS Roman.
const char kUnitTexts[][3] = {"px", "\xB5m", "mm", "cm", "m ", "km", "in", "ft", "mi", "th", "nm"};
const int kUnitCount = sizeof kUnitTexts / sizeof kUnitTexts[0];

// Record k of the table, with the bytes past the resource's end as NUL. The
// record is copied so that the table itself stays as the module carries it.
void CopyRecord(const char* table, Size tableSize, Size k, char* record) {
  std::memset(record, 0, kKeyNameRecordSize);
  Size start = k * kKeyNameRecordSize;
  Size available = tableSize - start;
  if (available > kKeyNameRecordSize) available = kKeyNameRecordSize;
  std::memcpy(record, table + start, size_t(available));
}

// Finds key in records 1, 2, ... (record 0 is the heading); false if absent.
bool FindRecord(Handle table, OSType key, char* record) {
  Size size = GetHandleSize(table);
  for (Size k = 1; k * kKeyNameRecordSize < size; ++k) {
    CopyRecord(*table, size, k, record);
    if (CStringToOSType(record) == key) return true;
  }
  return false;
}

// "(" unit ")" for 'cur1', "^-1)" for 'cur-', "^" x ")" for 'curx'.
void WriteCurrentUnit(char kind, SInt32 unitIndex, char* units) {
  const char* unit = unitIndex >= 0 && unitIndex < kUnitCount ? kUnitTexts[unitIndex] : "??";
  char* p = units;
  *p++ = '(';
  *p++ = unit[0];
  *p++ = unit[1];
  if (kind == '-') {
    std::memcpy(p, "^-1", 3);
    p += 3;
  } else if (kind != '1') {
    *p++ = '^';
    *p++ = kind;
  }
  *p++ = ')';
  *p = 0;
}

// The current date and time in the user's short date and time-with-seconds forms.
void WriteDateAndTime(char* label) {
  unsigned long now = 0;
  GetDateTime(&now);
  Str255 date;
  Str255 time;
  DateString(now, shortDate, date, nullptr);
  TimeString(now, true, time, nullptr);
  ConvertPStringToCString(date);
  ConvertPStringToCString(time);
  char dateWithBlank[kDateWithBlankLimit + 1];
  ConcatCStrings(reinterpret_cast<char*>(date), " ", dateWithBlank, sizeof dateWithBlank);
  ConcatCStrings(dateWithBlank, reinterpret_cast<char*>(time), label, kLabelCapacity);
}

}  // namespace

OSType CStringToOSType(const char* text) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  return (OSType(bytes[0]) << 24) | (OSType(bytes[1]) << 16) | (OSType(bytes[2]) << 8) | OSType(bytes[3]);
}

OSErr _LookupParamKeyName(OSType key, char* label, char* units, SInt32 unitIndex) {
  Handle table = Get1Resource(kKeyNameTableType, kKeyNameTableID);
  if (!table || !*table) return fnfErr;
  SInt8 state = HGetState(table);
  HLock(table);
  char record[kKeyNameRecordSize];
  bool found = FindRecord(table, key, record);
  HSetState(table, state);
  if (!found) return fnfErr;

  // '_' fills the fields; every one of them ends a text.
  record[kKeyNameRecordSize - 1] = 0;
  for (char& c : record)
    if (c == '_') c = 0;
  if (label) std::strcpy(label, record + kKeyNameLabelOffset);
  std::strcpy(units, record + kKeyNameUnitsOffset);

  OSType code = CStringToOSType(units);
  if (code == FOUR_CHAR_CODE("cur1") || code == FOUR_CHAR_CODE("cur2") || code == FOUR_CHAR_CODE("cur3") ||
      code == FOUR_CHAR_CODE("cur-"))
    WriteCurrentUnit(units[3], unitIndex, units);
  if (code == FOUR_CHAR_CODE("omit")) return fnfErr;
  if (code == FOUR_CHAR_CODE("blan") || code == FOUR_CHAR_CODE("none")) units[0] = 0;
  if (code == FOUR_CHAR_CODE("crlf") && label) WriteDateAndTime(label);
  return noErr;
}
