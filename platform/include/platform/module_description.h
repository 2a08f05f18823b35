// The module description: what a host reads from a module's resources to list
// it without running it (resource 'mdsc' 1, compiled from resources/).
#pragma once
#include "platform/types.h"

#define kModuleDescriptionType FOUR_CHAR_CODE("mdsc")
enum { kModuleDescriptionID = 1, kModuleDescriptionMaxModes = 32, kModuleDescriptionMaxDepths = 8,
       kModuleDescriptionMaxKeys = 20 };

struct PlatformModuleKey {
  OSType key;   // the script key, e.g. 'DOGa'
  OSType type;  // 'doub' (float), 'long' (integer) or 'bool'
  double minValue;
  double maxValue;
  double defaultValue;
  Str255 name;   // readable name, Mac OS Roman
  Str255 units;  // unit text, Mac OS Roman (may be empty)
};

struct PlatformModuleDescription {
  Str255 name;
  Str255 category;  // the menu the host lists the module under
  SInt16 modeCount;
  SInt16 modes[kModuleDescriptionMaxModes];  // image modes (plugInMode... numbers)
  SInt16 depthCount;
  SInt16 depths[kModuleDescriptionMaxDepths];  // bits per sample
  SInt16 keyCount;
  PlatformModuleKey keys[kModuleDescriptionMaxKeys];
  // The narrowest filter rectangle the module filters; narrower ones it
  // declines, leaving the image unchanged. 0: no limit (or not stated).
  SInt16 minimumWidth;
};

// Reads the description from an 'mdsc' resource's bytes: noErr, or
// mapReadErr when they are damaged or hold more than the record takes.
PLATFORM_API OSErr PlatformParseModuleDescription(const void* bytes, Size length, PlatformModuleDescription* out);
// Opens the module's resources (a module or table file by path), reads its
// description and closes them again, leaving the current file as it was.
PLATFORM_API OSErr PlatformReadModuleDescription(const char* path, PlatformModuleDescription* out);
