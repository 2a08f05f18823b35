// A selection for the processing step made from the first extra plane, for
// runs whose host gave no mask but whose import whitened transparent pixels.
#include <string.h>

#include "driver/row_transfer.h"
#include "interface/run_context.h"
#include "interface/plugin_globals.h"
#include "imagestore/named_image.h"

// 16-bit samples run to 32768, which must come out as 255 (fixed arithmetic).
static const double kSixteenToByte = 1.0 / 128.5;

// The alpha row sits behind one byte per pixel in the row buffer, so its
// samples need not be aligned.
static UInt16 LoadSample16(const UInt8* at) {
  UInt16 value;
  memcpy(&value, at, sizeof(value));
  return value;
}

static float LoadSampleFloat(const UInt8* at) {
  float value;
  memcpy(&value, at, sizeof(value));
  return value;
}

static UInt8 Sample16ToSelectionByte(UInt16 sample) {
  SInt32 byte = (SInt32)((double)sample * kSixteenToByte);
  return (UInt8)(byte > 255 ? 255 : byte);
}

// Held float samples are already 0..255; anything outside (a host that sent
// floats beyond 0..1) is held to the byte range rather than wrapped.
static UInt8 FloatToSelectionByte(float sample) {
  if (!(sample > 0.0f)) return 0;
  if (sample >= 255.0f) return 255;
  return (UInt8)(SInt32)sample;
}

void SelectionFromTransparency(PluginGlobals* globals, const RunLayout* layout, RunContext* context) {
  // With one byte per sample the alpha image's rows are already a selection
  // (the first extra plane leads each pixel's extra samples).
  if (layout->bytesPerSample == 1) {
    context->selectionImage = globals->alphaImage;
    return;
  }

  NamedImageInfo info;
  GetImageData(globals->alphaImage, &info);
  // A mask image that the host's all-selecting mask left unused makes room.
  if (globals->selectionImage != nullptr) {
    TossSelectionImage(globals->selectionImage);
    globals->selectionImage = nullptr;
  }
  if (MakeSelectionImage(info.width, info.height, 1, &globals->selectionImage) != noErr) {
    if (globals->selectionImage != nullptr) TossSelectionImage(globals->selectionImage);
    globals->selectionImage = nullptr;
    return;
  }

  const SInt32 e = layout->extraPlanes;
  const SInt32 w = info.width;
  UInt8* selection = (UInt8*)globals->rowBuffer;
  const SInt32 bps = layout->bytesPerSample;
  UInt8* alpha = (UInt8*)globals->rowBuffer + layout->width;
  for (SInt32 r = 0; r < info.height; r++) {
    GetLine(globals->alphaImage, 0, r, w * e * bps, alpha);
    for (SInt32 x = 0; x < w; x++) {
      const UInt8* first = alpha + (SInt64)x * e * bps;
      selection[x] = bps == 2 ? Sample16ToSelectionByte(LoadSample16(first))
                              : FloatToSelectionByte(LoadSampleFloat(first));
    }
    PutLine(globals->selectionImage, 0, r, w, selection);
  }
  context->selectionImage = globals->selectionImage;
}
