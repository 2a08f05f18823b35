// The host interface: the filter parameter block, its procedures, the
// scripting descriptor suite and the handle procedures, shared by the plug-in
// and every host of it. Field order is this project's own.
#pragma once
#include "platform/files.h"
#include "platform/types.h"

struct EventRecord;

// Selectors of the entry point.
enum {
  filterSelectorAbout = 0,
  filterSelectorParameters = 1,
  filterSelectorPrepare = 2,
  filterSelectorStart = 3,
  filterSelectorContinue = 4,
  filterSelectorFinish = 5,
};

enum { filterBadParameters = -30100 };

// Image modes.
enum {
  plugInModeBitmap = 0,
  plugInModeGrayScale = 1,
  plugInModeIndexedColor = 2,
  plugInModeRGBColor = 3,
  plugInModeCMYKColor = 4,
  plugInModeHSLColor = 5,
  plugInModeHSBColor = 6,
  plugInModeMultichannel = 7,
  plugInModeDuotone = 8,
  plugInModeLabColor = 9,
  plugInModeGray16 = 10,
  plugInModeRGB48 = 11,
  plugInModeLab48 = 12,
  plugInModeCMYK64 = 13,
  plugInModeDeepMultichannel = 14,
  plugInModeDuotone16 = 15,
  plugInModeRGB96 = 16,
  plugInModeGray32 = 17,
};

// The top of the host's 16-bit samples, which run from 0 to 32768, not 65535
// (fixed by the plug-in interface): every 16-bit conversion and the filter
// clamp to it.
enum { kHost16BitTop = 32768 };

// Dialog requests of the descriptor suite.
enum {
  plugInDialogDontDisplay = 0,
  plugInDialogDisplay = 1,
  plugInDialogSilent = 2,
  plugInDialogOptional = 0,
};

// ---- Scripting descriptors --------------------------------------------------

typedef Handle PIDescriptorHandle;
typedef struct PIOpaqueReadDescriptor* PIReadDescriptor;
typedef struct PIOpaqueWriteDescriptor* PIWriteDescriptor;
typedef UInt32 DescriptorKeyID;
typedef UInt32 DescriptorTypeID;
typedef UInt32 DescriptorEnumID;
typedef UInt32 DescriptorEnumTypeID;

typedef PIReadDescriptor (*OpenReadDescriptorProc)(PIDescriptorHandle descriptor, const DescriptorKeyID* keyList);
typedef OSErr (*CloseReadDescriptorProc)(PIReadDescriptor token);
typedef Boolean (*GetKeyProc)(PIReadDescriptor token, DescriptorKeyID* key, DescriptorTypeID* type, SInt32* flags);
typedef OSErr (*GetIntegerProc)(PIReadDescriptor token, SInt32* value);
typedef OSErr (*GetFloatProc)(PIReadDescriptor token, double* value);
typedef OSErr (*GetBooleanProc)(PIReadDescriptor token, Boolean* value);
typedef OSErr (*GetTextProc)(PIReadDescriptor token, Handle* text);
typedef OSErr (*GetEnumeratedProc)(PIReadDescriptor token, DescriptorEnumID* value);

typedef PIWriteDescriptor (*OpenWriteDescriptorProc)(void);
typedef OSErr (*CloseWriteDescriptorProc)(PIWriteDescriptor token, PIDescriptorHandle* newDescriptor);
typedef OSErr (*PutIntegerProc)(PIWriteDescriptor token, DescriptorKeyID key, SInt32 value);
typedef OSErr (*PutFloatProc)(PIWriteDescriptor token, DescriptorKeyID key, const double* value);
typedef OSErr (*PutBooleanProc)(PIWriteDescriptor token, DescriptorKeyID key, Boolean value);
typedef OSErr (*PutTextProc)(PIWriteDescriptor token, DescriptorKeyID key, Handle text);
typedef OSErr (*PutEnumeratedProc)(PIWriteDescriptor token, DescriptorKeyID key, DescriptorTypeID type,
                                   DescriptorEnumID value);

// A slot of a procedure table that this system never calls.
typedef void* UnusedDescriptorProc;

struct ReadDescriptorProcs {
  SInt16 readDescriptorProcsVersion;
  SInt16 numReadDescriptorProcs;  // 18 in this version
  OpenReadDescriptorProc openReadDescriptorProc;
  CloseReadDescriptorProc closeReadDescriptorProc;
  GetKeyProc getKeyProc;
  GetIntegerProc getIntegerProc;
  GetFloatProc getFloatProc;
  UnusedDescriptorProc getUnitFloatProc;
  GetBooleanProc getBooleanProc;
  GetTextProc getTextProc;
  UnusedDescriptorProc getAliasProc;
  GetEnumeratedProc getEnumeratedProc;
  UnusedDescriptorProc getClassProc;
  UnusedDescriptorProc getSimpleReferenceProc;
  UnusedDescriptorProc getObjectProc;
  UnusedDescriptorProc getCountProc;
  UnusedDescriptorProc getStringProc;
  UnusedDescriptorProc getPinnedIntegerProc;
  UnusedDescriptorProc getPinnedFloatProc;
  UnusedDescriptorProc getPinnedUnitFloatProc;
};
enum { kCurrentReadDescriptorProcsVersion = 0, kCurrentReadDescriptorProcsCount = 18 };

struct WriteDescriptorProcs {
  SInt16 writeDescriptorProcsVersion;
  SInt16 numWriteDescriptorProcs;  // 16 in this version
  OpenWriteDescriptorProc openWriteDescriptorProc;
  CloseWriteDescriptorProc closeWriteDescriptorProc;
  PutIntegerProc putIntegerProc;
  PutFloatProc putFloatProc;
  UnusedDescriptorProc putUnitFloatProc;
  PutBooleanProc putBooleanProc;
  PutTextProc putTextProc;
  UnusedDescriptorProc putAliasProc;
  PutEnumeratedProc putEnumeratedProc;
  UnusedDescriptorProc putClassProc;
  UnusedDescriptorProc putSimpleReferenceProc;
  UnusedDescriptorProc putObjectProc;
  UnusedDescriptorProc putCountProc;
  UnusedDescriptorProc putStringProc;
  UnusedDescriptorProc putScopedClassProc;
  UnusedDescriptorProc putScopedObjectProc;
};
enum { kCurrentWriteDescriptorProcsVersion = 0, kCurrentWriteDescriptorProcsCount = 16 };

struct PIDescriptorParameters {
  SInt16 descriptorParametersVersion;  // 0
  SInt16 playInfo;
  SInt16 recordInfo;
  PIDescriptorHandle descriptor;
  WriteDescriptorProcs* writeDescriptorProcs;
  ReadDescriptorProcs* readDescriptorProcs;
};

// ---- Handle procedures ------------------------------------------------------

typedef Handle (*NewPIHandleProc)(SInt32 size);
typedef void (*DisposePIHandleProc)(Handle h);
typedef SInt32 (*GetPIHandleSizeProc)(Handle h);
typedef OSErr (*SetPIHandleSizeProc)(Handle h, SInt32 newSize);

struct HandleProcs {
  SInt16 handleProcsVersion;  // 1
  SInt16 numHandleProcs;      // 4
  NewPIHandleProc newProc;
  DisposePIHandleProc disposeProc;
  GetPIHandleSizeProc getSizeProc;
  SetPIHandleSizeProc setSizeProc;
};

// ---- The document and the parameter block ------------------------------------

// What the host says about the document: its file, or null when never saved.
struct DocumentInfo {
  FSSpec* fileSpec;
};

typedef SInt16 (*AdvanceStateProc)(void);
typedef void (*ProgressProc)(SInt32 done, SInt32 total);
typedef Boolean (*TestAbortProc)(void);
typedef void (*ProcessEventProc)(EventRecord* event);

struct FilterRecord {
  // The document.
  SInt16 imageMode;
  SInt32 depth;  // bits per sample: 8, 16 or 32
  SInt16 planes;
  Rect filterRect;
  Boolean haveMask;
  DocumentInfo* documentInfo;

  // Rows requested by the plug-in and delivered by the host.
  Rect inRect;
  SInt16 inLoPlane;
  SInt16 inHiPlane;
  void* inData;
  SInt32 inRowBytes;
  Rect outRect;
  SInt16 outLoPlane;
  SInt16 outHiPlane;
  void* outData;
  SInt32 outRowBytes;
  Rect maskRect;
  void* maskData;
  SInt32 maskRowBytes;

  // Plug-in storage and buffer negotiation.
  Handle parameters;
  SInt32 bufferSpace;

  // Host procedures.
  AdvanceStateProc advanceState;
  ProgressProc progressProc;
  TestAbortProc abortProc;
  ProcessEventProc processEvent;
  HandleProcs* handleProcs;
  PIDescriptorParameters* descriptorParameters;
};

// The entry point that every module of this interface exports as `main`.
// data is the host's storage word for the plug-in (wide enough for a handle).
typedef void (*PluginEntryProc)(SInt16 selector, FilterRecord* filterRecord, intptr_t* data, SInt16* result);
