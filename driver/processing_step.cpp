// The processing step: one call between the import and the export that
// settles the filter's settings with the preferences and the host's scripting
// system and runs the filter's hooks over the working copy.
#include <math.h>

#include "driver/do_continue.h"
#include "driver/output_report.h"
#include "driver/preferences.h"
#include "driver/row_transfer.h"
#include "interface/run_context.h"
#include "driver/run_driver.h"
#include "interface/plugin_globals.h"
#include "filter/dog_hooks.h"
#include "platform/memory.h"
#include "scripting/descriptor_exchange.h"
#include "scripting/settings_block.h"

// Header and 20 settings.
enum { kSettingsBlockSlots = 22 };
#define kUndefinedSignature FOUR_CHAR_CODE("udef")

// Inches, and a pixel of 1/72 inch, stand in for units never chosen.
static const float kDefaultUnitsCode = 6.0f;
static const float kDefaultUnitsPerPixel = 1.0f / 72.0f;

void BuildRunContext(PluginGlobals* globals, const RunLayout* layout, RunContext* context) {
  BlockZero(context, sizeof(RunContext));
  context->width = (SInt16)layout->width;
  context->height = (SInt16)layout->height;
  context->colourPlanes = (SInt16)layout->workingColourPlanes;
  context->extraPlanes = (SInt16)layout->extraPlanes;
  context->filterRecord = globals->filterRecord;
  context->alphaImage = globals->alphaImage;
  context->filterLeft = globals->filterLeft;
  context->filterTop = globals->filterTop;

  // A mask whose every byte is 128 or more selects everything and is not
  // handed on.
  if (globals->haveMask && (SInt8)globals->maskAnd >= 0) {
    context->selectionImage = globals->selectionImage;
    globals->hostMaskUsed = true;
  }
  if (context->selectionImage == nullptr && globals->alphaImage != nullptr && globals->transparencySeen)
    SelectionFromTransparency(globals, layout, context);
  context->hostMaskUsed = globals->hostMaskUsed;
  context->transparencySeen = globals->transparencySeen;
}

static void DefaultUnits(RunContext* context) {
  float units = GetPrefFloat(context, kPrefUnitsCode);
  if (units == 0.0f || isnan(units)) {
    SetPrefFloat(context, kPrefUnitsPerPixel, kDefaultUnitsPerPixel);
    SetPrefFloat(context, kPrefUnitsCode, kDefaultUnitsCode);
  }
}

// The hooks in their order. Images of float samples and multichannel images
// have no processing hook and pass through.
static SInt32 RunHooks(PluginGlobals* globals, const RunLayout* layout, RunContext* context, SPSettings* block,
                        Boolean skipDialog) {
  SInt32 err = GetParameters(globals->workingImage, context, &globals->parameterHandle, block, skipDialog);
  if (err != noErr || layout->modeClass == kModeClassMultichannel) return err;
  if (layout->bytesPerSample == 1)
    err = ProcessImage(globals->workingImage, context, globals->parameterHandle, block, skipDialog);
  else if (layout->bytesPerSample == 2)
    err = ProcessImage16_48(globals->workingImage, context, globals->parameterHandle, block, skipDialog);
  return err;
}

SInt16 ProcessingStep(PluginGlobals* globals, const RunLayout* layout) {
  RunContext context;
  BuildRunContext(globals, layout, &context);
  PrefsFile prefs;
  ReadPrefsFile(&context, &prefs);
  // Without a preferences file (a first run) the last-used values start at
  // the filter's defaults rather than at 0, which would filter with a plain
  // stretch that looks like the input.
  if (!prefs.isOpen) StartLastUsedValues(&context);

  SInt32 err = noErr;
  SPSettings* block = _AllocateSPBlock(kSettingsBlockSlots);
  if (block == nullptr) {
    err = memFullErr;
  } else {
    InitializeSPSettings(block, kUndefinedSignature, false, false);
    GetDefaultSettings(&context, block);
  }
  DefaultUnits(&context);

  if (block != nullptr) {
    Boolean skipDialog = _ReadScriptParamFromPS(globals, block);
    err = RunHooks(globals, layout, &context, block, skipDialog);
    // A row the filter could not store or fetch (a full disk under a file
    // image) means the working copy is damaged.
    if (err == noErr) err = TakeRunRowErrors(globals);
  }
  if (err != noErr) {
    globals->phase = kPhaseFinished;
    globals->result = (SInt16)err;
  }

  if (block != nullptr) _WriteScriptParamToPS(globals, block);
  // Outputs go to the parameter record and the run log, and a run log left
  // open is closed, also after an error or a cancel.
  ReportOutputSettings(&context, block);
  if (block != nullptr) _DisposeSPBlock(block);
  WritePrefsFile(&context, &prefs);

  if (globals->phase == kPhaseProcessing)
    globals->phase = kPhaseExport;
  else
    ReleaseRunImages(globals);
  return globals->result;
}
