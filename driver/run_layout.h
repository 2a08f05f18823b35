// What every step of a run derives from the host's block and the record:
// sizes, bytes per sample, the mode's colour planes and its class.
#pragma once
#include "platform/types.h"

struct PluginGlobals;

// How the row transfer treats a document's colour planes.
enum {
  kModeClassPlain = 0,         // grey and RGB: stored as they come
  kModeClassCMYK = 1,          // held as RGB
  kModeClassLab = 2,           // held as RGB
  kModeClassMultichannel = 3,  // every plane a colour plane, never filtered
};

struct RunLayout {
  SInt32 bytesPerSample;       // 1, 2 or 4
  SInt32 width;
  SInt32 height;
  SInt32 planes;               // per host pixel
  SInt32 hostColourPlanes;     // K: colour planes in the host's rows
  SInt32 workingColourPlanes;  // W: colour planes of the working copy
  SInt32 extraPlanes;          // E = planes - K
  SInt16 modeClass;
  SInt32 row;                  // image row of the current call
};

// Colour planes and class of a host image mode; false for modes that have no
// colour planes this system handles (bitmap, indexed, duotone, HSL, HSB, ...).
Boolean LookupImageMode(SInt16 imageMode, SInt32 planes, SInt32* colourPlanes, SInt16* modeClass);

// Fills the layout of the current call. filterBadParameters for a mode without
// colour planes, fewer planes than the mode has, an empty filter rectangle or
// one wider or taller than 32767, an out rectangle outside it, a Lab or CMYK
// document of float samples, or pixels too wide for a named image.
OSErr GetRunLayout(const PluginGlobals* globals, RunLayout* layout);
