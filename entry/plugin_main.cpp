// The entry point's body: the record kept across calls, the selector
// dispatch, and the small handlers.
#include <new>

#include "driver/do_continue.h"
#include "entry/plugin_entry.h"
#include "platform/memory.h"

// What the parameters handle holds: two int16 values that nothing reads back.
enum { kParametersFirstWord = 50, kParametersSecondWord = 1 };

void InitGlobals(PluginGlobals* globals) {
  BlockZero(globals, sizeof(PluginGlobals));
  globals->phase = kPhaseNotStarted;
  globals->result = noErr;
  globals->workingImage = nullptr;
  globals->parametersRequested = false;
}

// Makes the host's parameters handle when it has none and marks it as asked
// for. Returns memFullErr, leaving everything as it was, when it cannot.
SInt16 DoParameters(PluginGlobals* globals) {
  FilterRecord* record = globals->filterRecord;
  if (record->parameters == nullptr) {
    Handle h = NewHandle(2 * sizeof(SInt16));
    if (h == nullptr) return memFullErr;
    record->parameters = h;
    ((SInt16*)*h)[0] = kParametersFirstWord;
  }
  ((SInt16*)*record->parameters)[1] = kParametersSecondWord;
  globals->parametersRequested = true;
  return noErr;
}

// The plug-in allocates its own buffers.
SInt16 DoPrepare(PluginGlobals* globals) {
  globals->filterRecord->bufferSpace = 0;
  return noErr;
}

// Releases what the record still holds; safe to call any number of times.
SInt16 DoFinish(PluginGlobals* globals) {
  ReleaseRunImages(globals);
  if (globals->rowBuffer != nullptr) {
    DisposePtr(globals->rowBuffer);
    globals->rowBuffer = nullptr;
  }
  if (globals->parameterHandle != nullptr) {
    DisposeHandle(globals->parameterHandle);
    globals->parameterHandle = nullptr;
  }
  return noErr;
}

static SInt16 DispatchSelector(SInt16 selector, PluginGlobals* globals) {
  if (selector < filterSelectorAbout || selector > filterSelectorFinish) return filterBadParameters;
  if (selector != filterSelectorAbout && globals->filterRecord == nullptr) return paramErr;
  switch (selector) {
    case filterSelectorAbout: return noErr;
    case filterSelectorParameters: return DoParameters(globals);
    case filterSelectorPrepare: return DoPrepare(globals);
    case filterSelectorStart: return DoStart(globals);
    case filterSelectorContinue: return DoContinue(globals);
    case filterSelectorFinish: return DoFinish(globals);
    default: return filterBadParameters;
  }
}

// Runs the handler; anything thrown below (by a library or a host procedure)
// becomes a status here and goes no further.
static SInt16 DispatchSafely(SInt16 selector, PluginGlobals* globals) {
  try {
    return DispatchSelector(selector, globals);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  } catch (...) {
    return paramErr;
  }
}

void PluginEntry(SInt16 selector, FilterRecord* filterRecord, intptr_t* data, SInt16* result) {
  if (result == nullptr) return;
  if (data == nullptr) {
    *result = paramErr;
    return;
  }
  if (*data == 0) {
    Handle h = NewHandle(sizeof(PluginGlobals));
    if (h == nullptr) {
      *result = memFullErr;
      return;
    }
    InitGlobals((PluginGlobals*)*h);
    *data = (intptr_t)h;
  }
  Handle globalsHandle = (Handle)*data;

  // The handlers work on a copy: none of them holds a pointer into the handle.
  PluginGlobals globals;
  BlockMoveData(*globalsHandle, &globals, sizeof(PluginGlobals));
  globals.filterRecord = filterRecord;
  globals.result = noErr;

  globals.result = DispatchSafely(selector, &globals);

  *result = globals.result;
  BlockMoveData(&globals, *globalsHandle, sizeof(PluginGlobals));
}
