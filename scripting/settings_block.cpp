// The settings block: one zero-filled Memory Manager pointer block of equal
// slots (the header fills the first two) followed by one string pointer per
// slot, for the strings that the block owns. Nothing here checks an index or
// the room left; the code that adds settings keeps within the block.
#include "scripting/settings_block.h"

#include "platform/memory.h"

#include <cstddef>
#include <cstring>

static_assert(sizeof(SPSetting) == 6 * sizeof(UInt32), "a setting is six 32-bit words");
static_assert(sizeof(SPSettingsHeader) <= 2 * sizeof(SPSetting), "the header fits two slots");
static_assert(offsetof(SPSettings, slots) == 2 * sizeof(SPSetting), "input 0 lies in slot 2");

namespace {

enum { kHeaderSlots = 2 };
constexpr Size kBytesPerSlot = sizeof(SPSetting) + sizeof(char*);

SPSetting* SlotAt(SPSettings* block, SInt32 slot) { return reinterpret_cast<SPSetting*>(block) + slot; }

SInt32 SlotCount(SPSettings* block) { return SInt32(GetPtrSize(reinterpret_cast<Ptr>(block)) / kBytesPerSlot); }

char** SlotString(SPSettings* block, SInt32 slot) {
  char* strings = reinterpret_cast<char*>(block) + Size(SlotCount(block)) * Size(sizeof(SPSetting));
  return reinterpret_cast<char**>(strings) + slot;
}

SInt32 InputSlot(SInt32 index) { return kHeaderSlots + index; }
SInt32 OutputSlot(SPSettings* block, SInt32 index) { return kHeaderSlots + block->header.inputs + index; }

UInt32 WordOfFloat(float value) {
  UInt32 word;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

float FloatOfWord(UInt32 word) {
  float value;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

// Replaces the slot's string with a copy of string (or with null); the value
// word records whether there is one. A copy that cannot be made leaves null.
void StoreSlotString(SPSettings* block, SInt32 slot, const char* string) {
  char* copy = nullptr;
  if (string) {
    Size length = Size(std::strlen(string));
    copy = NewPtr(length + 1);
    if (copy) std::memcpy(copy, string, size_t(length) + 1);
  }
  char** held = SlotString(block, slot);
  DisposePtr(*held);  // after the copy: string may be the one held
  *held = copy;
  SlotAt(block, slot)->value = copy ? 1 : 0;
}

// Fills a slot as every adding operation does. A string left in the slot by
// an entry that no longer counts is released.
void FillSlot(SPSettings* block, SInt32 slot, OSType key, OSType kind, UInt32 min, UInt32 max, UInt32 value) {
  SPSetting* entry = SlotAt(block, slot);
  entry->key = _ByteSwapOSType(key);
  entry->kind = _ByteSwapOSType(kind);
  entry->used = 1;
  entry->min = min;
  entry->max = max;
  entry->value = value;
  char** held = SlotString(block, slot);
  DisposePtr(*held);
  *held = nullptr;
}

// A string setting: min 0, max left as it was, the copy of string as value.
void FillStringSlot(SPSettings* block, SInt32 slot, OSType key, const char* string) {
  SPSetting* entry = SlotAt(block, slot);
  FillSlot(block, slot, key, kSPKindPath, 0, entry->max, 0);
  StoreSlotString(block, slot, string);
}

SInt32 NextInput(SPSettings* block) { return block->header.inputs++; }
SInt32 NextOutput(SPSettings* block) { return block->header.outputs++; }

UInt32 LongWord(SInt32 value) { return UInt32(_ByteSwapLong(value)); }
UInt32 FloatWord(float value) { return WordOfFloat(_ByteSwapFloat(value)); }

}  // namespace

OSType _ByteSwapOSType(OSType value) { return value; }
SInt32 _ByteSwapLong(SInt32 value) { return value; }
float _ByteSwapFloat(float value) { return value; }

// Returns a zero-filled block of slotCount slots (the header takes two), or
// null when memory is short or the count leaves no room for the header.
SPSettings* _AllocateSPBlock(SInt32 slotCount) {
  if (slotCount < kHeaderSlots) return nullptr;
  return reinterpret_cast<SPSettings*>(NewPtrClear(Size(slotCount) * kBytesPerSlot));
}

// Releases the block and every string it holds, counted or not.
void _DisposeSPBlock(SPSettings* block) {
  if (!block) return;
  SInt32 slots = SlotCount(block);
  for (SInt32 slot = 0; slot < slots; ++slot) DisposePtr(*SlotString(block, slot));
  DisposePtr(reinterpret_cast<Ptr>(block));
}

// Entries already in the slots stay where they are but no longer count.
void InitializeSPSettings(SPSettings* block, OSType signature, Boolean needsMaskImage, Boolean skipWriteback) {
  block->header.inputs = 0;
  block->header.outputs = 0;
  block->header.signature = _ByteSwapOSType(signature);
  block->header.needsMaskImage = needsMaskImage ? 1 : 0;
  block->header.skipWriteback = skipWriteback ? 1 : 0;
}

OSType GetSPNORVSignature(SPSettings* block) { return _ByteSwapOSType(block->header.signature); }
SInt32 CountSPInputs(SPSettings* block) { return block->header.inputs; }
SInt32 CountSPOutputs(SPSettings* block) { return block->header.outputs; }
Boolean SPNeedsMaskImage(SPSettings* block) { return block->header.needsMaskImage != 0; }
Boolean SPSkipWritebackStatus(SPSettings* block) { return block->header.skipWriteback != 0; }

SPSetting* SPInputEntry(SPSettings* block, SInt32 index) { return SlotAt(block, InputSlot(index)); }
SPSetting* SPOutputEntry(SPSettings* block, SInt32 index) { return SlotAt(block, OutputSlot(block, index)); }

// Inputs go before any output: an input added later takes the first output's
// slot.
SInt32 AddSPInputSettingFloat(SPSettings* block, OSType key, float min, float max, float value) {
  FillSlot(block, InputSlot(block->header.inputs), key, kSPKindFloat, FloatWord(min), FloatWord(max),
            FloatWord(value));
  return NextInput(block);
}

SInt32 AddSPInputSettingLong(SPSettings* block, OSType key, SInt32 min, SInt32 max, SInt32 value) {
  FillSlot(block, InputSlot(block->header.inputs), key, kSPKindLong, LongWord(min), LongWord(max),
            LongWord(value));
  return NextInput(block);
}

SInt32 AddSPInputSettingBoolean(SPSettings* block, OSType key, Boolean value) {
  FillSlot(block, InputSlot(block->header.inputs), key, kSPKindBool, LongWord(0), LongWord(1),
            LongWord(value ? 1 : 0));
  return NextInput(block);
}

SInt32 AddSPInputSettingCString(SPSettings* block, OSType key, const char* string) {
  FillStringSlot(block, InputSlot(block->header.inputs), key, string);
  return NextInput(block);
}

SInt32 AddSPInputSettingRadio(SPSettings* block, OSType key, OSType kind, OSType min, OSType max, OSType value) {
  FillSlot(block, InputSlot(block->header.inputs), key, kind, _ByteSwapOSType(min), _ByteSwapOSType(max),
            _ByteSwapOSType(value));
  return NextInput(block);
}

SInt32 AddSPOutputSettingLong(SPSettings* block, OSType key, SInt32 min, SInt32 max, SInt32 value) {
  FillSlot(block, OutputSlot(block, block->header.outputs), key, kSPKindLong, LongWord(min), LongWord(max),
            LongWord(value));
  return NextOutput(block);
}

SInt32 AddSPOutputSettingFloat(SPSettings* block, OSType key, float min, float max, float value) {
  FillSlot(block, OutputSlot(block, block->header.outputs), key, kSPKindFloat, FloatWord(min), FloatWord(max),
            FloatWord(value));
  return NextOutput(block);
}

SInt32 AddSPOutputSettingBoolean(SPSettings* block, OSType key, Boolean value) {
  FillSlot(block, OutputSlot(block, block->header.outputs), key, kSPKindBool, LongWord(0), LongWord(1),
            LongWord(value ? 1 : 0));
  return NextOutput(block);
}

SInt32 AddSPOutputSettingCString(SPSettings* block, OSType key, const char* string) {
  FillStringSlot(block, OutputSlot(block, block->header.outputs), key, string);
  return NextOutput(block);
}

// Getters and setters: no index is checked, and a float is stored as given,
// without clamping to the setting's min and max.
float GetSPInputSettingFloat(SPSettings* block, SInt32 index) {
  return _ByteSwapFloat(FloatOfWord(SPInputEntry(block, index)->value));
}

void SetSPInputSettingFloat(SPSettings* block, SInt32 index, float value) {
  SPInputEntry(block, index)->value = FloatWord(value);
}

SInt32 GetSPInputSettingLong(SPSettings* block, SInt32 index) {
  return _ByteSwapLong(SInt32(SPInputEntry(block, index)->value));
}

Boolean GetSPInputSettingBoolean(SPSettings* block, SInt32 index) { return SPInputEntry(block, index)->value != 0; }

char* GetSPInputSettingCString(SPSettings* block, SInt32 index) {
  return *SlotString(block, InputSlot(index));
}

void SetSPInputSettingCString(SPSettings* block, SInt32 index, const char* string) {
  StoreSlotString(block, InputSlot(index), string);
}

float GetSPOutputSettingFloat(SPSettings* block, SInt32 index) {
  return _ByteSwapFloat(FloatOfWord(SPOutputEntry(block, index)->value));
}

SInt32 GetSPOutputSettingLong(SPSettings* block, SInt32 index) {
  return _ByteSwapLong(SInt32(SPOutputEntry(block, index)->value));
}

Boolean GetSPOutputSettingBoolean(SPSettings* block, SInt32 index) { return SPOutputEntry(block, index)->value != 0; }

char* GetSPOutputSettingCString(SPSettings* block, SInt32 index) {
  return *SlotString(block, OutputSlot(block, index));
}
