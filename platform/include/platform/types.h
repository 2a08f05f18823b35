// Basic types, four-character codes and status numbers shared by the
// platform layer, the plug-in and the host.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define PLATFORM_API extern "C" __attribute__((visibility("default")))
#else
#define PLATFORM_API __attribute__((visibility("default")))
#endif

typedef int8_t SInt8;
typedef uint8_t UInt8;
typedef int16_t SInt16;
typedef uint16_t UInt16;
typedef int32_t SInt32;
typedef uint32_t UInt32;
typedef int64_t SInt64;
typedef uint64_t UInt64;

typedef SInt16 OSErr;
typedef SInt32 OSStatus;
typedef UInt32 OSType;
typedef UInt32 ResType;
typedef UInt8 Boolean;
typedef char* Ptr;
typedef Ptr* Handle;
typedef long Size;  // 64-bit on this platform; callers check their products

// Counted strings: a length byte and up to 255 Mac OS Roman characters.
typedef unsigned char Str255[256];
typedef unsigned char Str63[64];
typedef unsigned char* StringPtr;
typedef const unsigned char* ConstStr255Param;
typedef unsigned char** StringHandle;

struct Rect {
  SInt16 top;
  SInt16 left;
  SInt16 bottom;
  SInt16 right;
};
struct Point {
  SInt16 v;
  SInt16 h;
};

enum {
  noErr = 0,
  dskFulErr = -34,
  nsvErr = -35,
  ioErr = -36,
  bdNamErr = -37,
  fnOpnErr = -38,
  eofErr = -39,
  posErr = -40,
  tmfoErr = -42,
  fnfErr = -43,
  wPrErr = -44,
  fLckdErr = -45,
  fBsyErr = -47,  // file open, or folder not empty
  dupFNErr = -48,
  opWrErr = -49,
  paramErr = -50,
  rfNumErr = -51,
  permErr = -54,
  wrPermErr = -61,
  memFullErr = -108,
  nilHandleErr = -109,
  memWZErr = -111,
  dirNFErr = -120,
  userCanceledErr = -128,
  resNotFound = -192,
  afpAccessDenied = -5000,
};

// A four-character code: the first character is the most significant byte.
#define FOUR_CHAR_CODE(s) \
  ((OSType)(((UInt32)(UInt8)(s)[0] << 24) | ((UInt32)(UInt8)(s)[1] << 16) | \
            ((UInt32)(UInt8)(s)[2] << 8) | (UInt32)(UInt8)(s)[3]))

#ifndef __cplusplus
#define nullptr ((void*)0)
#endif
