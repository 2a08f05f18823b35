// The settings block's exchange with the host's scripting descriptors: values
// of a played-back descriptor into the block's inputs before the filter runs,
// every setting into a new descriptor for recording after it.
#pragma once
#include "interface/host_interface.h"
#include "platform/types.h"

struct PluginGlobals;
struct SPSettings;

#define kUnitsKey FOUR_CHAR_CODE("unCd")
#define kUnitsEnumType FOUR_CHAR_CODE("UniT")
// Radio settings have kinds whose first two characters are 'rB'.
enum { kRadioKindHigh = 0x7242 };

// Takes the played-back values into the block's inputs; true when the host
// asked for the dialog to be left out.
Boolean _ReadScriptParamFromPS(PluginGlobals* globals, SPSettings* block);

// Records every input and output of the block; 0 in every case.
SInt16 _WriteScriptParamToPS(PluginGlobals* globals, SPSettings* block);

// Whether the host's descriptor suite is there and new enough. *newer (when
// given) says whether the host's parameters are of a later version.
Boolean HostDescriptorAvailable(PIDescriptorParameters* parameters, Boolean* newer);

// True when the host asks for the dialog on playback.
Boolean HostPlayDialog(PIDescriptorParameters* parameters);

// Closes the read token and releases the played-back descriptor; the close
// procedure's result.
OSErr HostCloseReader(PIDescriptorParameters* parameters, HandleProcs* handleProcs, PIReadDescriptor* token);

// Closes the write token and stores the new descriptor; always 0.
OSErr HostCloseWriter(PIDescriptorParameters* parameters, HandleProcs* handleProcs, PIWriteDescriptor* token);
