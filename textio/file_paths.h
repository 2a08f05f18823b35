// File operations on full path texts (POSIX paths here; a folder path ends
// with '/'), and file records (FSSpec) turned back into path texts.
//
// Each path operation makes an FSSpec of the path, ignoring whether the
// file exists yet, and returns the File Manager's error of the one call that
// follows. A null path stands for an FSSpec that names nothing, so the
// call fails with the File Manager's own error.
#pragma once
#include "platform/files.h"
#include "platform/types.h"

enum { kLineCountBufferSize = 32768 };

void CStringToFSSpec(const char* path, FSSpec* fsSpec);
// Opens the data fork with the current permission.
OSStatus FSOpenPath(const char* path, SInt16* refNum);
// Opens the data fork for reading and writing with the mark at the end, and
// counts the carriage returns already in the file. fnfErr when the file does
// not exist (count 0); memFullErr, with the file closed again, when the read
// buffer cannot be had.
OSStatus FSOpenAndAppendPath(const char* path, SInt16* refNum, SInt32* lineCount);
OSStatus FSCreatePath(const char* path, OSType creator, OSType fileType);
OSStatus FSDeletePath(const char* path);

// The folder path of a directory, ending with '/'; the longest leading part
// that fits into capacity bytes with its NUL. Empty when the directory is
// unknown. A walk of more than 63 levels keeps the lowest 63.
void PathFromDirID(SInt32 dirID, SInt16 vRefNum, char* buffer, SInt32 capacity);
// The full path of an FSSpec; a name that does not fit is cut and ends
// with 0xC9 (the Mac OS Roman ellipsis) so that the text fills the buffer.
void FSSpecToCString(const FSSpec* fsSpec, char* buffer, SInt32 capacity);
