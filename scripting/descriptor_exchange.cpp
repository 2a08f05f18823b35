// Playback and recording of the settings block through the host's descriptor
// suite. Errors of the host's procedures are not passed on: a value that
// cannot be read leaves its setting as it was, one that cannot be written is
// missing from the recording.
#include "scripting/descriptor_exchange.h"

#include <string.h>

#include "interface/plugin_globals.h"
#include "platform/memory.h"
#include "scripting/settings_block.h"
#include "textio/strings.h"

// Text handles of recorded strings: 513 characters and a NUL.
enum { kRecordedTextSize = 514 };

static PIDescriptorParameters* DescriptorParameters(PluginGlobals* globals) {
  if (globals->filterRecord == nullptr) return nullptr;
  return globals->filterRecord->descriptorParameters;
}

static HandleProcs* HandleProcsOf(PluginGlobals* globals) {
  if (globals->filterRecord == nullptr) return nullptr;
  return globals->filterRecord->handleProcs;
}

static Boolean IsRadioKind(OSType kind) { return (kind >> 16) == kRadioKindHigh; }

// Float fields of an entry hold the float's bits.
static float FloatOfWord(UInt32 word) {
  float value;
  memcpy(&value, &word, sizeof(value));
  return _ByteSwapFloat(value);
}

Boolean HostDescriptorAvailable(PIDescriptorParameters* parameters, Boolean* newer) {
  Boolean available = false;
  if (parameters != nullptr && parameters->descriptorParametersVersion > 0) {
    if (newer != nullptr) *newer = true;
    return false;
  }
  if (parameters != nullptr && parameters->descriptorParametersVersion == 0) {
    const ReadDescriptorProcs* reader = parameters->readDescriptorProcs;
    const WriteDescriptorProcs* writer = parameters->writeDescriptorProcs;
    available = reader != nullptr && writer != nullptr && reader->readDescriptorProcsVersion >= 0 &&
                (UInt16)reader->numReadDescriptorProcs >= kCurrentReadDescriptorProcsCount &&
                writer->writeDescriptorProcsVersion >= 0 &&
                (UInt16)writer->numWriteDescriptorProcs >= kCurrentWriteDescriptorProcsCount;
  }
  if (newer != nullptr) *newer = false;
  return available;
}

Boolean HostPlayDialog(PIDescriptorParameters* parameters) { return parameters->playInfo == plugInDialogDisplay; }

// The host's own disposal when its handle procedures are complete, the
// Memory Manager's otherwise.
static void DisposeDescriptorHandle(HandleProcs* procs, Handle h) {
  if (procs != nullptr && procs->handleProcsVersion == 1 && procs->numHandleProcs >= 4 &&
      procs->newProc != nullptr && procs->disposeProc != nullptr && procs->getSizeProc != nullptr &&
      procs->setSizeProc != nullptr)
    procs->disposeProc(h);
  else
    DisposeHandle(h);
}

OSErr HostCloseReader(PIDescriptorParameters* parameters, HandleProcs* handleProcs, PIReadDescriptor* token) {
  OSErr err = noErr;
  CloseReadDescriptorProc close = parameters->readDescriptorProcs->closeReadDescriptorProc;
  if (close != nullptr) err = close(*token);
  if (parameters->descriptor != nullptr) DisposeDescriptorHandle(handleProcs, parameters->descriptor);
  parameters->descriptor = nullptr;
  *token = nullptr;
  return err;
}

OSErr HostCloseWriter(PIDescriptorParameters* parameters, HandleProcs* handleProcs, PIWriteDescriptor* token) {
  if (parameters->descriptor != nullptr) DisposeDescriptorHandle(handleProcs, parameters->descriptor);
  parameters->descriptor = nullptr;
  PIDescriptorHandle made = nullptr;
  CloseWriteDescriptorProc close = parameters->writeDescriptorProcs->closeWriteDescriptorProc;
  if (close != nullptr) close(*token, &made);
  parameters->descriptor = made;
  parameters->recordInfo = plugInDialogOptional;
  *token = nullptr;
  return noErr;
}

// ---- Playback -----------------------------------------------------------------

// A played-back text: its characters up to the first NUL or the handle's end.
static void TakeText(SPSettings* block, SInt32 index, Handle text) {
  Size size = GetHandleSize(text);
  if (size < 0) return;
  const char* chars = *text;
  Size length = 0;
  while (length < size && chars[length] != 0) length++;
  Ptr copy = NewPtr(length + 1);
  if (copy == nullptr) return;
  BlockMoveData(chars, copy, length);
  copy[length] = 0;
  SetSPInputSettingCString(block, index, copy);
  DisposePtr(copy);
}

// Reads the value under the current key into input index by the input's kind;
// a value outside the input's range, or one the host could not deliver,
// leaves the input as it was.
static void ReadSetting(const ReadDescriptorProcs* procs, PIReadDescriptor token, SPSettings* block,
                         SInt32 index) {
  SPSetting* entry = SPInputEntry(block, index);
  OSType key = _ByteSwapOSType(entry->key);
  OSType kind = _ByteSwapOSType(entry->kind);

  if (kind == kSPKindBool) {
    Boolean value = false;
    if (procs->getBooleanProc != nullptr && procs->getBooleanProc(token, &value) == noErr)
      entry->value = (UInt32)_ByteSwapLong(value ? 1 : 0);
  } else if (kind == kSPKindFloat) {
    double value = 0.0;
    if (procs->getFloatProc == nullptr || procs->getFloatProc(token, &value) != noErr) return;
    float narrowed = (float)value;
    if (FloatOfWord(entry->min) <= narrowed && narrowed <= FloatOfWord(entry->max))
      SetSPInputSettingFloat(block, index, narrowed);
  } else if ((kind == kSPKindLong && key == kUnitsKey) || IsRadioKind(kind)) {
    DescriptorEnumID value = 0;
    if (procs->getEnumeratedProc == nullptr || procs->getEnumeratedProc(token, &value) != noErr) return;
    UInt32 min = (UInt32)_ByteSwapLong((SInt32)entry->min);
    UInt32 max = (UInt32)_ByteSwapLong((SInt32)entry->max);
    if (min <= value && value <= max) entry->value = (UInt32)_ByteSwapLong((SInt32)value);
  } else if (kind == kSPKindLong) {
    SInt32 value = 0;
    if (procs->getIntegerProc == nullptr || procs->getIntegerProc(token, &value) != noErr) return;
    SInt32 min = _ByteSwapLong((SInt32)entry->min);
    SInt32 max = _ByteSwapLong((SInt32)entry->max);
    if (min <= value && value <= max) entry->value = (UInt32)_ByteSwapLong(value);
  } else if (kind == kSPKindPath) {
    Handle text = nullptr;
    if (procs->getTextProc == nullptr) return;
    OSErr err = procs->getTextProc(token, &text);
    if (text == nullptr) return;
    if (err == noErr) TakeText(block, index, text);
    DisposeHandle(text);
  }
}

static void ReadDescriptor(PIDescriptorParameters* parameters, HandleProcs* handleProcs, SPSettings* block,
                            const DescriptorKeyID* keys, SInt32 inputs) {
  const ReadDescriptorProcs* procs = parameters->readDescriptorProcs;
  if (procs->openReadDescriptorProc == nullptr) return;
  PIReadDescriptor token = procs->openReadDescriptorProc(parameters->descriptor, keys);
  if (token == nullptr) return;
  DescriptorKeyID key = 0;
  DescriptorTypeID type = 0;
  SInt32 flags = 0;
  while (procs->getKeyProc != nullptr && procs->getKeyProc(token, &key, &type, &flags)) {
    for (SInt32 i = 0; i < inputs; i++)
      if (_ByteSwapOSType(SPInputEntry(block, i)->key) == key) ReadSetting(procs, token, block, i);
  }
  HostCloseReader(parameters, handleProcs, &token);
}

// Keys of a 22-slot block (at most 20 inputs) and the ending 0 word.
enum { kLocalKeyCount = 24 };

Boolean _ReadScriptParamFromPS(PluginGlobals* globals, SPSettings* block) {
  PIDescriptorParameters* parameters = DescriptorParameters(globals);
  if (!HostDescriptorAvailable(parameters, nullptr)) return false;

  SInt32 inputs = CountSPInputs(block);
  if (inputs > 0) {
    // The keys the plug-in wants, in index order, ended by a 0 word. The
    // blocks of this system fit the local list: a list that cannot be had
    // would drop the played values while the dialog stays out.
    DescriptorKeyID localKeys[kLocalKeyCount];
    DescriptorKeyID* keys = localKeys;
    if (inputs + 1 > kLocalKeyCount)
      keys = (DescriptorKeyID*)NewPtr((Size)(inputs + 1) * (Size)sizeof(DescriptorKeyID));
    if (keys != nullptr) {
      for (SInt32 i = 0; i < inputs; i++) keys[i] = _ByteSwapOSType(SPInputEntry(block, i)->key);
      keys[inputs] = 0;
      ReadDescriptor(parameters, HandleProcsOf(globals), block, keys, inputs);
      if (keys != localKeys) DisposePtr((Ptr)keys);
    }
  }
  return !HostPlayDialog(parameters);
}

// ---- Recording ----------------------------------------------------------------

// One setting's value as the block's getters give it.
struct SettingValue {
  SInt32 word;         // integer, radio and other kinds
  Boolean flag;        // 'bool'
  float real;          // 'doub'
  const char* string;  // 'Pth '
};

static void WriteSetting(const WriteDescriptorProcs* procs, PIWriteDescriptor token, const SPSetting* entry,
                          const SettingValue* value) {
  OSType key = _ByteSwapOSType(entry->key);
  OSType kind = _ByteSwapOSType(entry->kind);

  if (kind == kSPKindBool) {
    if (procs->putBooleanProc != nullptr) procs->putBooleanProc(token, key, value->flag);
  } else if (kind == kSPKindFloat) {
    double wide = value->real;
    if (procs->putFloatProc != nullptr) procs->putFloatProc(token, key, &wide);
  } else if (kind == kSPKindLong && key == kUnitsKey) {
    if (procs->putEnumeratedProc != nullptr)
      procs->putEnumeratedProc(token, kUnitsKey, kUnitsEnumType, (DescriptorEnumID)value->word);
  } else if (kind == kSPKindLong) {
    if (procs->putIntegerProc != nullptr) procs->putIntegerProc(token, key, value->word);
  } else if (kind == kSPKindPath) {
    // A string that cannot get its text handle is left out of the recording.
    Handle text = NewHandle(kRecordedTextSize);
    if (text == nullptr) return;
    DuplicateCString(value->string != nullptr ? value->string : "", *text, kRecordedTextSize);
    if (procs->putTextProc != nullptr) procs->putTextProc(token, key, text);
    DisposeHandle(text);
  } else {
    // Radio settings, and kinds this system does not know, as enumerations
    // of their own kind.
    if (procs->putEnumeratedProc != nullptr)
      procs->putEnumeratedProc(token, key, kind, (DescriptorEnumID)value->word);
  }
}

static void InputValue(SPSettings* block, SInt32 index, SettingValue* value) {
  OSType kind = _ByteSwapOSType(SPInputEntry(block, index)->kind);
  value->word = 0;
  value->flag = false;
  value->real = 0.0f;
  value->string = nullptr;
  if (kind == kSPKindBool)
    value->flag = GetSPInputSettingBoolean(block, index);
  else if (kind == kSPKindFloat)
    value->real = GetSPInputSettingFloat(block, index);
  else if (kind == kSPKindPath)
    value->string = GetSPInputSettingCString(block, index);
  else
    value->word = GetSPInputSettingLong(block, index);
}

static void OutputValue(SPSettings* block, SInt32 index, SettingValue* value) {
  OSType kind = _ByteSwapOSType(SPOutputEntry(block, index)->kind);
  value->word = 0;
  value->flag = false;
  value->real = 0.0f;
  value->string = nullptr;
  if (kind == kSPKindBool)
    value->flag = GetSPOutputSettingBoolean(block, index);
  else if (kind == kSPKindFloat)
    value->real = GetSPOutputSettingFloat(block, index);
  else if (kind == kSPKindPath)
    value->string = GetSPOutputSettingCString(block, index);
  else
    value->word = GetSPOutputSettingLong(block, index);
}

SInt16 _WriteScriptParamToPS(PluginGlobals* globals, SPSettings* block) {
  SInt32 inputs = CountSPInputs(block);
  SInt32 outputs = CountSPOutputs(block);
  if (inputs == 0 && outputs == 0) return noErr;
  PIDescriptorParameters* parameters = DescriptorParameters(globals);
  if (!HostDescriptorAvailable(parameters, nullptr)) return noErr;
  const WriteDescriptorProcs* procs = parameters->writeDescriptorProcs;
  if (procs->openWriteDescriptorProc == nullptr) return noErr;
  PIWriteDescriptor token = procs->openWriteDescriptorProc();
  if (token == nullptr) return noErr;

  SettingValue value;
  for (SInt32 i = 0; i < inputs; i++) {
    InputValue(block, i, &value);
    WriteSetting(procs, token, SPInputEntry(block, i), &value);
  }
  for (SInt32 j = 0; j < outputs; j++) {
    OutputValue(block, j, &value);
    WriteSetting(procs, token, SPOutputEntry(block, j), &value);
  }
  return HostCloseWriter(parameters, HandleProcsOf(globals), &token);
}
