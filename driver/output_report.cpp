// Output settings reported to the parameter record and the run log.
#include "driver/output_report.h"

#include "interface/run_context.h"
#include "interface/host_interface.h"
#include "scripting/key_names.h"
#include "scripting/settings_block.h"
#include "textio/file_paths.h"
#include "textio/run_log.h"
#include "textio/strings.h"
#include "textio/text_writer.h"

#include <cmath>
#include <cstring>

namespace {

enum { kTextCapacity = 514, kUnitIndexInches = 6 };

const OSType kLineEndKey = FOUR_CHAR_CODE("crlf");
const char kNotSaved[] = "<not_saved>";

// One output as the report needs it, its fields passed through the block's
// conversion points.
struct ReportedOutput {
  OSType key;
  OSType kind;
  SInt32 valueWord;
  float realValue;
  const char* string;
};

ReportedOutput ReadOutput(SPSettings* block, SInt32 index) {
  SPSetting* entry = SPOutputEntry(block, index);
  ReportedOutput output;
  output.key = _ByteSwapOSType(entry->key);
  output.kind = _ByteSwapOSType(entry->kind);
  output.valueWord = _ByteSwapLong(static_cast<SInt32>(entry->value));
  output.realValue = output.kind == kSPKindFloat ? GetSPOutputSettingFloat(block, index) : 0.0f;
  output.string = output.kind == kSPKindPath ? GetSPOutputSettingCString(block, index) : nullptr;
  return output;
}

// The user's length unit; inches when it is unset or has no calibration.
SInt32 UnitIndex(const RunContext* context) {
  float code = GetPrefFloat(context, kPrefUnitsCode);
  float perPixel = GetPrefFloat(context, kPrefUnitsPerPixel);
  SInt32 index = std::isfinite(code) && std::fabs(code) < 1e9f ? static_cast<SInt32>(code) : 0;
  if (index == 0 || perPixel == 0.0f || std::isnan(perPixel)) index = kUnitIndexInches;
  return index;
}

// Where the document lives, or empty for one never saved.
void DocumentPath(const RunContext* context, char* path) {
  path[0] = 0;
  const FilterRecord* record = context->filterRecord;
  if (record && record->documentInfo && record->documentInfo->fileSpec)
    FSSpecToCString(record->documentInfo->fileSpec, path, kTextCapacity);
}

void ToPString(const char* text, StringPtr counted) {
  size_t length = std::strlen(text);
  if (length > 255) length = 255;
  counted[0] = static_cast<unsigned char>(length);
  std::memcpy(counted + 1, text, length);
}

// A record item followed by its tab; nothing for an empty optional text.
void WriteItem(SInt16 refNum, const char* text) { (void)WriteCString(refNum, text, true, false); }
void WriteOptionalItem(SInt16 refNum, const char* text) {
  if (text[0]) WriteItem(refNum, text);
}

void WriteRecordOutput(SInt16 refNum, const ReportedOutput& output, const char* label, const char* units,
                       const char* documentPath) {
  if (output.key == kLineEndKey) {
    WriteItem(refNum, documentPath[0] ? documentPath : kNotSaved);
    (void)WriteCString(refNum, label, false, true);
    return;
  }
  WriteOptionalItem(refNum, label);
  if (output.kind == kSPKindBool)
    WriteItem(refNum, output.valueWord != 0 ? "TRUE" : "FALSE");
  else if (output.kind == kSPKindPath)
    WriteItem(refNum, output.string ? output.string : "NULL");
  else if (output.kind == kSPKindFloat)
    (void)WriteReal(refNum, output.realValue, true, false);
  else
    (void)WriteVal(refNum, output.valueWord, true, false);
  WriteOptionalItem(refNum, units);
}

// True when the path names an existing folder.
bool NamesFolder(const char* path) {
  FSSpec fsSpec;
  CStringToFSSpec(path, &fsSpec);
  CInfoPBRec pb;
  std::memset(&pb, 0, sizeof pb);
  pb.ioNamePtr = fsSpec.name;
  pb.ioVRefNum = fsSpec.vRefNum;
  pb.ioDrDirID = fsSpec.parID;
  return fsSpec.name[0] != 0 && PBGetCatInfoSync(&pb) == noErr && pb.isDirectory;
}

// The record file, created when missing (once more after deleting whatever
// is in the way, unless that is a folder: a folder opens as missing too, and
// must not be deleted); false when it cannot be had.
bool OpenRecord(const char* path, SInt16* refNum) {
  const OSType creator = FOUR_CHAR_CODE("ttxt");
  const OSType fileType = FOUR_CHAR_CODE("TEXT");
  SInt32 lineCount = 0;
  OSStatus err = FSOpenAndAppendPath(path, refNum, &lineCount);
  if (err == fnfErr) {
    if (FSCreatePath(path, creator, fileType) != noErr) {
      if (NamesFolder(path)) return false;
      (void)FSDeletePath(path);
      (void)FSCreatePath(path, creator, fileType);
    }
    err = FSOpenAndAppendPath(path, refNum, &lineCount);
  }
  return err == noErr;
}

void WriteRecord(const char* path, SPSettings* block, SInt32 unitIndex, char* label, char* units,
                 const char* documentPath) {
  SInt16 refNum = 0;
  if (!OpenRecord(path, &refNum)) return;
  SInt32 outputs = CountSPOutputs(block);
  for (SInt32 j = 0; j < outputs; ++j) {
    ReportedOutput output = ReadOutput(block, j);
    if (_LookupParamKeyName(output.key, label, units, unitIndex) != noErr) continue;
    WriteRecordOutput(refNum, output, label, units, documentPath);
  }
  (void)FSClose(refNum);
}

// "label" + " " + suffix as one log line.
void LogLabelLine(RunContext* context, ConstStr255Param labelWithBlank, const char* suffix) {
  Str255 line;
  Str255 tail;
  ToPString(suffix, tail);
  ConcatPStrings(labelWithBlank, tail, line);
  (void)LogPString(context, line);
}

void WriteLogEntries(RunContext* context, SPSettings* block, SInt32 unitIndex, char* label, char* units,
                     const char* documentPath) {
  SInt32 outputs = CountSPOutputs(block);
  for (SInt32 j = 0; j < outputs; ++j) {
    ReportedOutput output = ReadOutput(block, j);
    if (_LookupParamKeyName(output.key, label, units, unitIndex) != noErr) continue;
    // Labels and units go to the log as counted strings; the label gets the
    // blank that separates it from the value.
    Str255 labelWithBlank;
    Str255 unitsText;
    Str255 blank = {1, ' '};
    ToPString(label, labelWithBlank);
    ConcatPStrings(labelWithBlank, blank, labelWithBlank);
    ToPString(units, unitsText);

    if (output.key == kLineEndKey) {
      (void)LogCString(context, documentPath[0] ? documentPath : kNotSaved);
      (void)LogPString(context, labelWithBlank);
    } else if (output.kind == kSPKindBool) {
      LogLabelLine(context, labelWithBlank, output.valueWord != 0 ? " TRUE" : " FALSE");
    } else if (output.kind == kSPKindPath) {
      Str255 blankFirst = {1, ' '};
      Str255 text;
      ToPString(output.string ? output.string : "NULL", text);
      ConcatPStrings(blankFirst, text, blankFirst);
      ConcatPStrings(labelWithBlank, blankFirst, labelWithBlank);
      (void)LogPString(context, labelWithBlank);
    } else if (output.kind == kSPKindFloat) {
      (void)LogLabelReal(context, labelWithBlank, output.realValue, unitsText);
    } else {
      (void)LogLabelVal(context, labelWithBlank, output.valueWord, unitsText);
    }
  }
}

}  // namespace

void ReportOutputSettings(RunContext* context, SPSettings* block) {
  const char* recordPath = context->stringPrefs[kStringPrefRecordPath];
  SInt32 unitIndex = UnitIndex(context);
  SInt32 outputs = block ? CountSPOutputs(block) : 0;

  char* label = AllocateCString(kTextCapacity);
  char* units = AllocateCString(kTextCapacity);
  char* documentPath = AllocateCString(kTextCapacity);
  if (label && units && documentPath && outputs > 0) {
    DocumentPath(context, documentPath);
    if (recordPath && recordPath[0]) WriteRecord(recordPath, block, unitIndex, label, units, documentPath);
    if (recordPath) WriteLogEntries(context, block, unitIndex, label, units, documentPath);
  }
  // Every run closes a log left open, whatever it reported.
  if (recordPath && HTMLlogfref != 0) (void)_CloseIndexHTML();
  DisposeCString(label);
  DisposeCString(units);
  DisposeCString(documentPath);
}
