// File Manager and Folder Manager over POSIX.
//
// Paths are POSIX paths: '/' separates folders, a folder path ends with '/',
// the root plays the volume. An FSSpec keeps (volume, parent
// directory ID, name); directory IDs are kept in a table of the layer, the root
// being ID 2. Positions and counts are 32-bit as on the original system.
#pragma once
#include "platform/types.h"

struct FSSpec {
  SInt16 vRefNum;
  SInt32 parID;
  Str255 name;
};

enum {
  kOnSystemDisk = -32768,
  fsRtParID = 1,
  fsRtDirID = 2,
  // Permissions.
  fsCurPerm = 0,
  fsRdPerm = 1,
  fsWrPerm = 2,
  fsRdWrPerm = 3,
  // Position modes of SetFPos.
  fsAtMark = 0,
  fsFromStart = 1,
  fsFromLEOF = 2,
  fsFromMark = 3,
  smSystemScript = -1,
  smCurrentScript = -2,
  kCreateFolder = 1,
  kDontCreateFolder = 0,
};

// Folder types of FindFolder.
#define kPreferencesFolderType FOUR_CHAR_CODE("pref")  // $XDG_CONFIG_HOME or ~/.config
#define kTemporaryFolderType FOUR_CHAR_CODE("temp")    // private 0700 folder of this process

// Catalog information of one file or folder (PBGetCatInfoSync).
struct CInfoPBRec {
  OSErr ioResult;
  StringPtr ioNamePtr;   // in: name (index 0) / out: the item's name when not null
  SInt16 ioVRefNum;
  SInt16 ioFDirIndex;    // 0: by name in ioDrDirID; -1: the directory ioDrDirID itself
  SInt32 ioDrDirID;      // in: directory; out: the item's own ID for a folder
  SInt32 ioDrParID;      // out: parent directory ID
  Boolean isDirectory;   // out
  SInt32 ioFlLgLen;      // out: data fork length of a file
};
typedef struct CInfoPBRec CInfoPBRec;
typedef CInfoPBRec* CInfoPBPtr;

// Makes an FSSpec; fnfErr when the named file does not exist (the
// FSSpec is still filled), dirNFErr when its folder does not.
// With vRefNum 0 and dirID 0, fileName may be a full path.
PLATFORM_API OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* fsSpec);

// HCreate: dupFNErr when the item exists. HOpen/HOpenDF (files have one
// fork): a second path with write access is refused with opWrErr; fsCurPerm
// then settles for reading. HDelete removes a file or an empty folder; an
// open file or a folder with contents gives fBsyErr.
PLATFORM_API OSErr HCreate(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, OSType creator, OSType fileType);
PLATFORM_API OSErr HOpen(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, SInt8 permission, SInt16* refNum);
PLATFORM_API OSErr HOpenDF(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, SInt8 permission, SInt16* refNum);
PLATFORM_API OSErr HDelete(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName);

PLATFORM_API OSErr FSpCreate(const FSSpec* fsSpec, OSType creator, OSType fileType, SInt16 scriptTag);
PLATFORM_API OSErr FSpOpenDF(const FSSpec* fsSpec, SInt8 permission, SInt16* refNum);
PLATFORM_API OSErr FSpDelete(const FSSpec* fsSpec);
PLATFORM_API OSErr FSpDirCreate(const FSSpec* fsSpec, SInt16 scriptTag, SInt32* createdDirID);

// Read and write at the file mark; *count becomes the bytes moved. A read that
// reaches the end gives eofErr with the bytes it got; a write that cannot
// complete gives dskFulErr (or the fault switch's injected failure).
PLATFORM_API OSErr FSRead(SInt16 refNum, SInt32* count, void* buffer);
PLATFORM_API OSErr FSWrite(SInt16 refNum, SInt32* count, const void* buffer);
PLATFORM_API OSErr SetFPos(SInt16 refNum, SInt16 posMode, SInt32 posOffset);
PLATFORM_API OSErr GetFPos(SInt16 refNum, SInt32* filePos);
PLATFORM_API OSErr GetEOF(SInt16 refNum, SInt32* logEOF);
PLATFORM_API OSErr SetEOF(SInt16 refNum, SInt32 logEOF);
// Reserves *count bytes of disk space after the end of the file's contents.
PLATFORM_API OSErr AllocContig(SInt16 refNum, SInt32* count);
PLATFORM_API OSErr FSClose(SInt16 refNum);

PLATFORM_API OSErr FindFolder(SInt16 vRefNum, OSType folderType, Boolean createFolder, SInt16* foundVRefNum,
                              SInt32* foundDirID);
PLATFORM_API OSErr PBGetCatInfoSync(CInfoPBPtr pb);

// Our own: the POSIX path of an FSSpec (folder path + name), for the
// host and for diagnostics. Returns false when the directory ID is unknown.
PLATFORM_API Boolean PlatformPathOfFSSpec(const FSSpec* fsSpec, char* buffer, SInt32 capacity);

// Our own: an advisory lock on the whole file, shared between processes, that
// waits until it is granted. Shared for reading, exclusive for rewriting; it
// ends with PlatformUnlockFile or FSClose.
PLATFORM_API OSErr PlatformLockFile(SInt16 refNum, Boolean exclusive);
PLATFORM_API OSErr PlatformUnlockFile(SInt16 refNum);
