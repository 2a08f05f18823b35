// Reading and writing the preferences file. No error of the file reaches the
// run: what cannot be read stays zero; what cannot be written stays as it is
// on disk, and the user is told that this run's values are not saved.
#include "driver/preferences.h"

#include "interface/run_context.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/notices.h"
#include "textio/strings.h"

static const unsigned char kPrefsFileName[] = "\x08NORVpref";
#define kPrefsCreator FOUR_CHAR_CODE("CREA")
#define kPrefsFileType FOUR_CHAR_CODE("TYPE")

static OSErr OpenPrefsFile(Boolean createFolder, SInt16* vRefNum, SInt32* dirID, SInt16* refNum) {
  OSErr err = FindFolder(kOnSystemDisk, kPreferencesFolderType, createFolder, vRefNum, dirID);
  if (err != noErr) return err;
  return HOpenDF(*vRefNum, *dirID, kPrefsFileName, fsRdWrPerm, refNum);
}

// Tells the user, once, that this run's preferences stay unsaved.
static void SayPrefsNotSaved(SInt16 vRefNum, SInt32 dirID) {
  enum { kMessageCapacity = 1280 };
  static const char kNotSaved[] = ": cannot be written; the last-used values cannot be saved";
  char path[1024];
  char message[kMessageCapacity];
  FSSpec prefsFile;
  FSMakeFSSpec(vRefNum, dirID, kPrefsFileName, &prefsFile);
  if (!PlatformPathOfFSSpec(&prefsFile, path, sizeof(path))) DuplicateCString("NORVpref", path, sizeof(path) - 1);
  ConcatCStrings(path, kNotSaved, message, kMessageCapacity);
  PlatformNoticeOnce(message);
}

// Reads the 48 string blocks; a block that cannot be read whole, or whose
// first byte is 0, leaves its preference unset.
static void ReadStringPrefs(RunContext* context, PrefsFile* file, SInt16 refNum) {
  // One byte beyond the block stays 0, so a block without a NUL still ends.
  char scratch[kPrefsStringBlockSize + 1];
  BlockZero(scratch, sizeof(scratch));
  for (SInt32 i = 0; i < kStringPrefCount; i++) {
    if (SetFPos(refNum, fsFromStart, kPrefsStringBlockSize * (i + 1)) != noErr) continue;
    SInt32 count = kPrefsStringBlockSize;
    if (FSRead(refNum, &count, scratch) != noErr || count != kPrefsStringBlockSize) continue;
    if (scratch[0] == 0) continue;
    char* text = AllocateCString(kStringPrefCapacity);
    if (text == nullptr) {
      file->stringKept[i] = true;
      continue;
    }
    DuplicateCString(scratch, text, kStringPrefCapacity);
    if (context->stringPrefs[i] != nullptr) DisposeCString(context->stringPrefs[i]);
    context->stringPrefs[i] = text;
  }
}

void ReadPrefsFile(RunContext* context, PrefsFile* file) {
  file->isOpen = false;
  file->readOnly = false;
  file->refNum = 0;
  BlockZero(file->stringKept, sizeof(file->stringKept));
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  SInt16 refNum = 0;
  OSErr err = OpenPrefsFile(kDontCreateFolder, &vRefNum, &dirID, &refNum);
  if (err == permErr || err == wPrErr) {
    // A file we may not write is still the user's: read its values.
    err = HOpenDF(vRefNum, dirID, kPrefsFileName, fsRdPerm, &refNum);
    file->readOnly = err == noErr;
  }
  if (err != noErr) return;
  file->isOpen = true;
  file->refNum = refNum;

  // Other processes may be rewriting the file: read it whole under a shared
  // lock so that no half-written file is ever seen.
  PlatformLockFile(refNum, false);
  SInt32 count = kPrefsNumericPart1Size;
  FSRead(refNum, &count, context->numericPrefs);
  if (count == kPrefsNumericPart1Size) ReadStringPrefs(context, file, refNum);
  // From the mark where the string blocks ended: 50 176 after a full set.
  count = kPrefsNumericPart2Size;
  FSRead(refNum, &count, context->numericPrefs + kPrefsNumericPart1Size);
  PlatformUnlockFile(refNum);
}

static void ReleaseStringPrefs(RunContext* context) {
  for (SInt32 i = 0; i < kStringPrefCount; i++) {
    if (context->stringPrefs[i] != nullptr) DisposeCString(context->stringPrefs[i]);
    context->stringPrefs[i] = nullptr;
  }
}

// Every block is written at its own offset, so that a write that fails (a
// full disk) leaves the old bytes there instead of shifting every later block;
// a shorter file is first extended to the layout, which it gets anyway.
static void WriteBlocks(RunContext* context, const PrefsFile* file) {
  SInt16 refNum = file->refNum;
  char block[kPrefsStringBlockSize];
  SInt32 eof = 0;
  if (GetEOF(refNum, &eof) == noErr && eof < kPrefsFileSize) SetEOF(refNum, kPrefsFileSize);
  SetFPos(refNum, fsFromStart, 0);
  SInt32 count = kPrefsNumericPart1Size;
  FSWrite(refNum, &count, context->numericPrefs);
  if (count >= 0 && count < kPrefsNumericPart1Size) {
    SInt32 rest = kPrefsNumericPart1Size - count;
    BlockZero(block, rest);
    FSWrite(refNum, &rest, block);
  }
  for (SInt32 i = 0; i < kStringPrefCount; i++) {
    SetFPos(refNum, fsFromStart, kPrefsStringBlockSize * (i + 1));
    if (file->stringKept[i] && context->stringPrefs[i] == nullptr) continue;
    BlockZero(block, kPrefsStringBlockSize);
    if (context->stringPrefs[i] != nullptr) DuplicateCString(context->stringPrefs[i], block, kStringPrefCapacity);
    count = kPrefsStringBlockSize;
    FSWrite(refNum, &count, block);
  }
  SetFPos(refNum, fsFromStart, kPrefsNumericPart2Offset);
  count = kPrefsNumericPart2Size;
  FSWrite(refNum, &count, context->numericPrefs + kPrefsNumericPart1Size);
}

void WritePrefsFile(RunContext* context, PrefsFile* file) {
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  if (file->isOpen && file->readOnly) {
    FSClose(file->refNum);
    file->isOpen = false;
    if (FindFolder(kOnSystemDisk, kPreferencesFolderType, kDontCreateFolder, &vRefNum, &dirID) == noErr)
      SayPrefsNotSaved(vRefNum, dirID);
  } else if (!file->isOpen) {
    // A first run has neither the file nor, perhaps, the folder: make both,
    // so that the preferences of this run are kept. What already stands at
    // the name (a file another run made meanwhile, or an item that is no
    // writable file) is never deleted: the exclusive create leaves it, and
    // the open then takes the file or fails.
    OSErr err = FindFolder(kOnSystemDisk, kPreferencesFolderType, kCreateFolder, &vRefNum, &dirID);
    SInt16 refNum = 0;
    if (err == noErr) {
      HCreate(vRefNum, dirID, kPrefsFileName, kPrefsCreator, kPrefsFileType);
      err = HOpenDF(vRefNum, dirID, kPrefsFileName, fsRdWrPerm, &refNum);
    }
    if (err == noErr) {
      file->isOpen = true;
      file->refNum = refNum;
    } else {
      SayPrefsNotSaved(vRefNum, dirID);
    }
  }
  if (file->isOpen) {
    PlatformLockFile(file->refNum, true);
    WriteBlocks(context, file);
    FSClose(file->refNum);  // also releases the lock
    file->isOpen = false;
  }
  ReleaseStringPrefs(context);
}
