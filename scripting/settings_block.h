// The settings block of one run: a header and up to 20 keyed settings.
#pragma once
#include "platform/types.h"

// One setting: six 32-bit words. min, max and value hold an int32, the bits of
// a float, or an OSType. A string setting's text does not fit a word: the
// block keeps it in a pointer array after its slots (one pointer per slot) and
// its value word only says whether there is one (1) or not (0).
struct SPSetting {
  OSType key;
  OSType kind;
  UInt32 used;  // set to 1 by every adding operation; nothing reads it
  UInt32 min;
  UInt32 max;
  UInt32 value;
};

struct SPSettingsHeader {
  SInt32 inputs;
  SInt32 outputs;
  OSType signature;
  UInt32 needsMaskImage;
  UInt32 skipWriteback;
};

// The block: slot 0 and 1 hold the header, input i is slot 2 + i, output j is
// slot 2 + inputs + j. The allocation holds the block's slot count of slots
// and then one string pointer per slot; reach entries through SPInputEntry and
// SPOutputEntry.
struct SPSettings {
  SPSettingsHeader header;
  UInt32 headerPad[12 - 5];
  SPSetting slots[1];  // slot 2; the allocation holds slot count - 2 entries
};

#define kSPKindLong FOUR_CHAR_CODE("long")
#define kSPKindFloat FOUR_CHAR_CODE("doub")
#define kSPKindBool FOUR_CHAR_CODE("bool")
#define kSPKindPath FOUR_CHAR_CODE("Pth ")

SPSettings* _AllocateSPBlock(SInt32 slotCount);
void _DisposeSPBlock(SPSettings* block);
void InitializeSPSettings(SPSettings* block, OSType signature, Boolean needsMaskImage, Boolean skipWriteback);
SInt32 CountSPInputs(SPSettings* block);
SInt32 CountSPOutputs(SPSettings* block);
// The toolkit's readers of the header; nothing here reads them yet.
OSType GetSPNORVSignature(SPSettings* block);
Boolean SPNeedsMaskImage(SPSettings* block);
Boolean SPSkipWritebackStatus(SPSettings* block);

SInt32 AddSPInputSettingFloat(SPSettings* block, OSType key, float min, float max, float value);
float GetSPInputSettingFloat(SPSettings* block, SInt32 index);
void SetSPInputSettingFloat(SPSettings* block, SInt32 index, float value);
SInt32 GetSPInputSettingLong(SPSettings* block, SInt32 index);
Boolean GetSPInputSettingBoolean(SPSettings* block, SInt32 index);
char* GetSPInputSettingCString(SPSettings* block, SInt32 index);
void SetSPInputSettingCString(SPSettings* block, SInt32 index, const char* string);

// Adders for the other kinds, inputs and outputs, as the toolkit's filters
// declare them. Each fills the next free slot (the word after kind set to 1)
// and returns the new setting's index. A string is copied into the block; a
// radio setting's kind is any code whose first two characters are 'rB'.
// This filter declares none of them; the descriptor exchange and the output
// report handle every kind, and their tests build blocks with these.
SInt32 AddSPInputSettingLong(SPSettings* block, OSType key, SInt32 min, SInt32 max, SInt32 value);
SInt32 AddSPInputSettingBoolean(SPSettings* block, OSType key, Boolean value);
SInt32 AddSPInputSettingCString(SPSettings* block, OSType key, const char* string);
SInt32 AddSPInputSettingRadio(SPSettings* block, OSType key, OSType kind, OSType min, OSType max, OSType value);
SInt32 AddSPOutputSettingLong(SPSettings* block, OSType key, SInt32 min, SInt32 max, SInt32 value);
SInt32 AddSPOutputSettingFloat(SPSettings* block, OSType key, float min, float max, float value);
SInt32 AddSPOutputSettingBoolean(SPSettings* block, OSType key, Boolean value);
SInt32 AddSPOutputSettingCString(SPSettings* block, OSType key, const char* string);

SInt32 GetSPOutputSettingLong(SPSettings* block, SInt32 index);
float GetSPOutputSettingFloat(SPSettings* block, SInt32 index);
Boolean GetSPOutputSettingBoolean(SPSettings* block, SInt32 index);
char* GetSPOutputSettingCString(SPSettings* block, SInt32 index);

// The block's entry of input or output i, for code that reads fields directly.
SPSetting* SPInputEntry(SPSettings* block, SInt32 index);
SPSetting* SPOutputEntry(SPSettings* block, SInt32 index);

// Conversion points between block fields and values in use; identity here.
OSType _ByteSwapOSType(OSType value);
SInt32 _ByteSwapLong(SInt32 value);
float _ByteSwapFloat(float value);
