// The plug-in's state between selector calls, kept in a handle that the host
// stores for the plug-in.
#pragma once
#include "interface/host_interface.h"
#include "platform/types.h"

struct NamedImage;

// Steps of a run.
enum {
  kPhaseNotStarted = 0,
  kPhaseImport = 1,
  kPhaseProcessing = 2,
  kPhaseExport = 3,
  kPhaseFinished = 4,
};

struct PluginGlobals {
  SInt16 phase;
  SInt16 result;
  NamedImage* workingImage;    // "BackingStore": the colour planes, RGB for Lab and CMYK
  Handle parameterHandle;      // made by the GetParameters hook
  FilterRecord* filterRecord;  // the host's block of the current call
  Ptr rowBuffer;               // width + width x planes x bytes per sample
  NamedImage* alphaImage;      // "AlphaImage": the extra planes
  NamedImage* selectionImage;  // "SelectionImage": the host's mask
  Boolean haveMask;
  Boolean parametersRequested;
  SInt32 filterLeft;
  SInt32 filterTop;
  UInt8 maskAnd;  // AND of every mask byte so far; tested as a signed byte
  SInt16 bitsPerSample;
  Boolean transparencySeen;
  Boolean hostMaskUsed;
};
