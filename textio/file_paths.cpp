// Path texts to File Manager calls and back.
#include "textio/file_paths.h"

#include "platform/memory.h"

#include <cstring>

namespace {

enum { kMaxWalkIDs = 64, kEllipsisChar = 0xC9, kCarriageReturn = 13 };

// The FSSpec of a null path: no volume, the root's parent, no name.
void ClearFSSpec(FSSpec* fsSpec) {
  fsSpec->vRefNum = -1;
  fsSpec->parID = fsRtDirID;
  fsSpec->name[0] = 0;
}

// Asks the catalog about a directory itself (index -1); name may be null.
OSErr DirectoryInfo(SInt32 dirID, SInt16 vRefNum, StringPtr name, SInt32* parentID) {
  CInfoPBRec pb;
  std::memset(&pb, 0, sizeof pb);
  pb.ioNamePtr = name;
  pb.ioVRefNum = vRefNum;
  pb.ioFDirIndex = -1;
  pb.ioDrDirID = dirID;
  OSErr err = PBGetCatInfoSync(&pb);
  if (err == noErr && parentID) *parentID = pb.ioDrParID;
  return err;
}

SInt32 CountLineEnds(const char* bytes, SInt32 count) {
  SInt32 lines = 0;
  for (SInt32 i = 0; i < count; ++i) lines += bytes[i] == kCarriageReturn;
  return lines;
}

}  // namespace

void CStringToFSSpec(const char* path, FSSpec* fsSpec) {
  if (!path) {
    ClearFSSpec(fsSpec);
    return;
  }
  Str255 name;
  size_t length = std::strlen(path);
  if (length > 255) length = 255;  // the File Manager takes a counted string
  name[0] = static_cast<unsigned char>(length);
  std::memcpy(name + 1, path, length);
  (void)FSMakeFSSpec(0, 0, name, fsSpec);  // a file not made yet still has a fsSpec
}

OSStatus FSOpenPath(const char* path, SInt16* refNum) {
  FSSpec fsSpec;
  CStringToFSSpec(path, &fsSpec);
  return FSpOpenDF(&fsSpec, fsCurPerm, refNum);
}

OSStatus FSOpenAndAppendPath(const char* path, SInt16* refNum, SInt32* lineCount) {
  *lineCount = 0;
  FSSpec fsSpec;
  CStringToFSSpec(path, &fsSpec);
  OSErr err = FSpOpenDF(&fsSpec, fsRdWrPerm, refNum);
  if (err != noErr) return err;

  Ptr buffer = NewPtr(kLineCountBufferSize);
  if (!buffer) {
    FSClose(*refNum);
    *refNum = 0;
    return memFullErr;
  }
  SInt32 lines = 0;
  for (;;) {
    SInt32 count = kLineCountBufferSize;
    err = FSRead(*refNum, &count, buffer);
    if (count <= 0) break;
    if (err == noErr || err == eofErr) lines += CountLineEnds(buffer, count);
  }
  DisposePtr(buffer);
  *lineCount = lines;
  return noErr;
}

OSStatus FSCreatePath(const char* path, OSType creator, OSType fileType) {
  FSSpec fsSpec;
  CStringToFSSpec(path, &fsSpec);
  return FSpCreate(&fsSpec, creator, fileType, smCurrentScript);
}

OSStatus FSDeletePath(const char* path) {
  FSSpec fsSpec;
  CStringToFSSpec(path, &fsSpec);
  return FSpDelete(&fsSpec);
}

void PathFromDirID(SInt32 dirID, SInt16 vRefNum, char* buffer, SInt32 capacity) {
  if (!buffer || capacity <= 0) return;
  buffer[0] = 0;

  // Upwards: ids[0] is the given directory, ids[i + 1] the parent of ids[i].
  // Every id but the last noted one has been asked successfully.
  SInt32 ids[kMaxWalkIDs];
  int noted = 0;
  ids[noted++] = dirID;
  for (;;) {
    SInt32 parent = 0;
    if (DirectoryInfo(ids[noted - 1], vRefNum, nullptr, &parent) != noErr) {
      --noted;  // the one that failed was not reached
      break;
    }
    if (ids[noted - 1] == fsRtDirID) break;
    ids[noted++] = parent;
    if (noted == kMaxWalkIDs) {
      --noted;  // the 64th is only a parent, never asked
      break;
    }
  }

  // Downwards from the highest directory reached.
  SInt32 length = 0;
  for (int i = noted - 1; i >= 0; --i) {
    Str255 name;
    name[0] = 0;
    if (DirectoryInfo(ids[i], vRefNum, name, nullptr) != noErr) break;
    if (length + name[0] + 2 > capacity) break;  // name, '/' and the NUL
    std::memcpy(buffer + length, name + 1, name[0]);
    length += name[0];
    buffer[length++] = '/';
    buffer[length] = 0;
  }
}

void FSSpecToCString(const FSSpec* fsSpec, char* buffer, SInt32 capacity) {
  if (!buffer || capacity <= 0) return;
  PathFromDirID(fsSpec->parID, fsSpec->vRefNum, buffer, capacity);
  SInt32 folderLength = static_cast<SInt32>(std::strlen(buffer));
  SInt32 nameLength = fsSpec->name[0];
  if (folderLength + nameLength < capacity) {
    std::memcpy(buffer + folderLength, fsSpec->name + 1, nameLength);
    buffer[folderLength + nameLength] = 0;
    return;
  }
  // Cut: as much of the name as leaves room for the ellipsis and the NUL. A
  // folder path that leaves no such room loses its last character to them.
  if (capacity < 2) {
    buffer[0] = 0;
    return;
  }
  if (folderLength > capacity - 2) folderLength = capacity - 2;
  SInt32 kept = capacity - folderLength - 2;
  std::memcpy(buffer + folderLength, fsSpec->name + 1, kept);
  buffer[folderLength + kept] = static_cast<char>(kEllipsisChar);
  buffer[folderLength + kept + 1] = 0;
}
