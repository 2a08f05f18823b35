// The host's channel into the platform layer: settings that the real system's
// preferences would hold, and the fault switch for tests. The plug-in never
// calls the setters; it may read the settings.
#pragma once
#include "platform/types.h"

// Fault switch. Kinds of operation that can be made to fail on purpose.
enum PlatformFaultKind {
  kPlatformFaultAllocation = 0,  // NewPtr, NewHandle, TempNewHandle, SetHandleSize (growing)
  kPlatformFaultFileWrite = 1,   // FSWrite: fails with dskFulErr, nothing written
  kPlatformFaultKindCount = 2
};
// Clears every armed fault and zeroes the counters.
PLATFORM_API void PlatformFaultReset(void);
// The nth operation of this kind from now on (1 = the next one) fails; 0 disarms.
// With persistent set, that one and every later one fail.
PLATFORM_API void PlatformFaultArm(enum PlatformFaultKind kind, long nth, Boolean persistent);
// Operations of this kind counted since the last reset (failed ones included).
PLATFORM_API long PlatformFaultCount(enum PlatformFaultKind kind);
// How many injected failures of this kind have happened since the last reset.
PLATFORM_API long PlatformFaultFiredCount(enum PlatformFaultKind kind);

// Leak checks for tests: pointer blocks and handles not yet disposed of, and
// files of the File Manager still open, in the whole process.
PLATFORM_API long PlatformLiveAllocationCount(void);
PLATFORM_API long PlatformOpenFileCount(void);
// Bytes in live pointer blocks and handles, and the most there have been at
// once since the last PlatformResetPeakAllocationBytes (for benchmarks).
PLATFORM_API Size PlatformLiveAllocationBytes(void);
PLATFORM_API Size PlatformPeakAllocationBytes(void);
PLATFORM_API void PlatformResetPeakAllocationBytes(void);

// TempNewHandle refuses requests above this many bytes (negative: no cap).
PLATFORM_API void PlatformSetTempMemoryLimit(Size bytes);
// A block of this many bytes whose pages a helper thread faults in from now
// on; the next TempNewHandle of at least half and at most this size takes
// it. A host calls it when it learns the size of the plug-in's working copy
// (from the document's header) and with 0 after the run, which gives back a
// block nobody took. A new call drops the block an earlier one prepared.
PLATFORM_API void PlatformPrepareTempMemory(Size bytes);
// Whether the helpers are done (for benchmarks), and the size of the block
// still waiting for its request (0: none, or taken).
PLATFORM_API Boolean PlatformTempMemoryPrepared(void);
PLATFORM_API Size PlatformPreparedTempMemoryBytes(void);

// Worker threads that the filter may use inside one call: 0 means the
// machine's cores; the answer of PlatformMaxWorkerThreads is at least 1.
PLATFORM_API void PlatformSetMaxWorkerThreads(SInt32 count);
PLATFORM_API SInt32 PlatformMaxWorkerThreads(void);

// Removes the private image folder of this process (also done at exit).
PLATFORM_API void PlatformRemovePrivateFolder(void);
// From a signal handler (async-signal-safe): removes the private folder when
// it holds no image file, as when no plug-in run is under way. A folder
// left behind is removed by the next process that starts.
PLATFORM_API void PlatformRemoveEmptyPrivateFolderFromSignal(void);

// Window system settings: back end, dialog script, parent window, test hooks.
#include "platform/dialog_control.h"
