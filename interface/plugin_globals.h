// The plug-in's state between selector calls, kept in a handle that the host
// stores for the plug-in, and the handlers of the selectors.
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

// The entry point's whole work: keeps the record in the handle of *data,
// dispatches the selector and stores the outcome through result. Nothing thrown
// below it leaves it. The module exports it as `main`.
void PluginEntry(SInt16 selector, FilterRecord* filterRecord, intptr_t* data, SInt16* result);

void InitGlobals(PluginGlobals* globals);
SInt16 DoParameters(PluginGlobals* globals);
SInt16 DoPrepare(PluginGlobals* globals);
SInt16 DoStart(PluginGlobals* globals);
SInt16 DoContinue(PluginGlobals* globals);
SInt16 DoFinish(PluginGlobals* globals);

// Frees the alpha, working and selection images that the record holds, in
// this order, and sets their fields to null; safe on any record. The run driver
// defines it: every release of the run's images goes through it.
void ReleaseRunImages(PluginGlobals* globals);

// The host's advanceState, or userCanceledErr when the host has none.
SInt16 HostAdvanceState(PluginGlobals* globals);
