// The toolkit's preferences file "NORVpref": read into the run context at the
// start of a processing step and written back, in place, at its end.
#pragma once
#include "platform/types.h"

struct RunContext;

// File layout, fixed by the file format.
enum {
  kPrefsNumericPart1Size = 1024,
  kPrefsStringBlockSize = 1024,
  kPrefsStringBlockCount = 48,
  kPrefsNumericPart2Offset = 1024 * (1 + 48),  // 50 176
  kPrefsNumericPart2Size = 3072,
  kPrefsFileSize = kPrefsNumericPart2Offset + kPrefsNumericPart2Size,  // 53 248
  kPrefsStringMaxLength = 513,
};

// The file between the read and the write of one processing step.
struct PrefsFile {
  Boolean isOpen;
  // Open for reading only (a read-only file or file system): its values are
  // used and the file is left exactly as it is.
  Boolean readOnly;
  SInt16 refNum;
  // String blocks whose text could not be held (memory full): the write
  // leaves them on disk as they are instead of erasing them.
  Boolean stringKept[kPrefsStringBlockCount];
};

// Fills numericPrefs and stringPrefs (zero and null beforehand) from the file
// and keeps it open, for reading only when it cannot be written. A file that
// cannot be opened at all leaves them as they are.
void ReadPrefsFile(RunContext* context, PrefsFile* file);

// Writes the context's preferences over the start of the file (creating it,
// and its folder, when there is none) and closes it; bytes past the layout
// stay. An item of the name that cannot be written (read-only, a folder, a
// pipe) is never deleted or changed: the user is told once that the
// last-used values cannot be saved. Releases the context's strings whether or
// not anything could be written.
void WritePrefsFile(RunContext* context, PrefsFile* file);
