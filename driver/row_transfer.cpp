// Row import and export between the host's interleaved rows and the images.
#include "driver/row_transfer.h"

#include "colour/colour_convert.h"
#include "interface/plugin_globals.h"
#include "imagestore/named_image.h"

// Float samples travel as 0..1 and are held as 0..255; both scalings are
// single-precision results, the way back computed in double.
static const float kFloatToHeld = 255.0f;
static const double kHeldToFloat = 1.0 / 255.0;

static void ScaleToHeld(float* samples, SInt64 count) {
  for (SInt64 i = 0; i < count; i++) samples[i] = samples[i] * kFloatToHeld;
}

static void ScaleToFloat(float* samples, SInt64 count) {
  for (SInt64 i = 0; i < count; i++) samples[i] = (float)((double)samples[i] * kHeldToFloat);
}

// Copies the extra samples of every pixel, together, into extra.
template <typename Sample>
static void SplitExtraPlanes(const Sample* row, Sample* extra, const RunLayout* layout) {
  // With 5 planes, k 3 and e 2, pixel 1's extra samples move from row[8] and row[9] to extra[2]
  // and extra[3]. The row itself stays unchanged here.
  const SInt32 planes = layout->planes, k = layout->hostColourPlanes, e = layout->extraPlanes;
  for (SInt32 x = 0; x < layout->width; x++)
    for (SInt32 p = 0; p < e; p++) extra[(SInt64)x * e + p] = row[(SInt64)x * planes + k + p];
}

// Packs the colour samples to the front of the row, forward so that it works
// in place; a pixel whose first extra sample is 0 becomes white. True when a
// pixel was whitened.
template <typename Sample>
static Boolean PackColourPlanes(Sample* row, const Sample* extra, const RunLayout* layout, Sample white) {
  const SInt32 planes = layout->planes, k = layout->hostColourPlanes, e = layout->extraPlanes;
  Boolean whitened = false;
  for (SInt32 x = 0; x < layout->width; x++) {
    // Since k never exceeds planes, the write position never passes the read position: with planes
    // 4 and k 3, pixel 2 moves from index 8 to index 6.
    Sample* to = row + (SInt64)x * k;
    const Sample* from = row + (SInt64)x * planes;
    // Only an exact 0 counts as transparent; a sample of 1 keeps its colours. Reading extra[x * e]
    // requires at least one extra plane, which ImportRow checks before it gets here.
    if (extra[(SInt64)x * e] != 0) {
      for (SInt32 c = 0; c < k; c++) to[c] = from[c];
    } else {
      for (SInt32 c = 0; c < k; c++) to[c] = white;
      whitened = true;
    }
  }
  return whitened;
}

// Spreads packed colour samples and the extra samples back into the host's
// layout, from the last pixel to the first so that nothing is overwritten
// before it has moved.
template <typename Sample>
static void SpreadExtraPlanes(Sample* row, const Sample* extra, const RunLayout* layout) {
  const SInt32 planes = layout->planes, k = layout->hostColourPlanes, e = layout->extraPlanes;
  for (SInt32 x = layout->width - 1; x >= 0; x--) {
    // The extra samples land at or beyond the end of this pixel's packed colours, so writing them
    // first destroys no colour still waiting to move.
    for (SInt32 p = e - 1; p >= 0; p--) row[(SInt64)x * planes + k + p] = extra[(SInt64)x * e + p];
    for (SInt32 c = k - 1; c >= 0; c--) row[(SInt64)x * planes + c] = row[(SInt64)x * k + c];
  }
}

template <typename Sample>
static Boolean SplitAndPack(Sample* row, Sample* extra, const RunLayout* layout, Sample white) {
  // The split has to come first, because packing overwrites the places where the extra samples
  // stood.
  SplitExtraPlanes(row, extra, layout);
  // The cast only takes effect when Sample is float. The extra samples are scaled here, the
  // colours later in ImportRow, which is why white is still 1.0 for floats.
  if (layout->bytesPerSample == 4) ScaleToHeld((float*)extra, (SInt64)layout->width * layout->extraPlanes);
  return PackColourPlanes(row, extra, layout, white);
}

// Expects packed rows without extra samples and leaves three samples per pixel at the front of the
// row. Plain and multichannel rows pass unchanged. Not eight-bit means 16-bit here, as
// GetRunLayout refuses float Lab and CMYK.
static void ConvertToRGB(void* row, const RunLayout* layout) {
  Boolean eightBit = layout->bytesPerSample == 1;
  if (layout->modeClass == kModeClassLab) {
    if (eightBit)
      _ConvertLAB8toRGB24((UInt8*)row, layout->width);
    else
      _ConvertLAB16toRGB48((UInt16*)row, layout->width);
  } else if (layout->modeClass == kModeClassCMYK) {
    if (eightBit)
      _ConvertCMYK8toRGB24((UInt8*)row, layout->width);
    else
      _ConvertCMYK16toRGB48((UInt16*)row, layout->width);
  }
}

// For CMYK the row grows from three to four samples per pixel, so this must run before the extra
// planes are spread in.
static void ConvertFromRGB(void* row, const RunLayout* layout) {
  Boolean eightBit = layout->bytesPerSample == 1;
  if (layout->modeClass == kModeClassLab) {
    if (eightBit)
      _ConvertRGB24toLAB8((UInt8*)row, layout->width);
    else
      _ConvertRGB48toLAB16((UInt16*)row, layout->width);
  } else if (layout->modeClass == kModeClassCMYK) {
    if (eightBit)
      _ConvertRGB24toCMYK8((UInt8*)row, layout->width);
    else
      _ConvertRGB48toCMYK16((UInt16*)row, layout->width);
  }
}

void ImportRow(PluginGlobals* globals, const RunLayout* layout) {
  FilterRecord* record = globals->filterRecord;
  void* row = record->inData;
  const SInt32 bps = layout->bytesPerSample;
  const SInt32 width = layout->width;

  // Without extra planes the host's row is already packed, so it needs no split and nothing can be
  // whitened.
  if (layout->extraPlanes > 0) {
    Boolean whitened;
    if (bps == 1)
      whitened = SplitAndPack((UInt8*)row, (UInt8*)globals->rowBuffer, layout, (UInt8)255);
    else if (bps == 2)
      whitened = SplitAndPack((UInt16*)row, (UInt16*)globals->rowBuffer, layout, (UInt16)kHost16BitTop);
    else
      whitened = SplitAndPack((float*)row, (float*)globals->rowBuffer, layout, 1.0f);
    PutLine(globals->alphaImage, 0, layout->row, width * layout->extraPlanes * bps, globals->rowBuffer);
    // Set but never cleared here, so one whitened pixel in any row marks the whole run.
    if (whitened) globals->transparencySeen = true;
  }
  // Runs after packing because the count covers colour planes only; a whitened 1.0 becomes 255
  // here.
  if (bps == 4) ScaleToHeld((float*)row, (SInt64)width * layout->hostColourPlanes);
  ConvertToRGB(row, layout);
  // The length uses the planes left after conversion: an 8-bit CMYK row of 100 pixels is stored as
  // 300 bytes, not 400.
  PutLine(globals->workingImage, 0, layout->row, width * layout->workingColourPlanes * bps, row);

  if (globals->haveMask) {
    const UInt8* mask = (const UInt8*)record->maskData;
    PutLine(globals->selectionImage, 0, layout->row, width, mask);
    // Running AND over every mask byte of the run, starting from 255. Its top bit survives only if
    // each byte is 128 or more: 200 & 130 gives 128, while 200 & 127 gives 72. BuildRunContext
    // tests that bit to decide whether the mask is used.
    UInt8 all = globals->maskAnd;
    for (SInt32 x = 0; x < width; x++) all &= mask[x];
    globals->maskAnd = all;
  }
}

void ExportRow(PluginGlobals* globals, const RunLayout* layout) {
  void* row = globals->filterRecord->outData;
  const SInt32 bps = layout->bytesPerSample;
  const SInt32 width = layout->width;

  // Undoes the import in reverse order: fetch the packed row, convert, unscale, then spread. The
  // first three need the colours packed.
  GetLine(globals->workingImage, 0, layout->row, width * layout->workingColourPlanes * bps, row);
  ConvertFromRGB(row, layout);
  if (bps == 4) ScaleToFloat((float*)row, (SInt64)width * layout->hostColourPlanes);

  if (layout->extraPlanes > 0) {
    Ptr extra = globals->rowBuffer;
    GetLine(globals->alphaImage, 0, layout->row, width * layout->extraPlanes * bps, extra);
    if (bps == 1) {
      SpreadExtraPlanes((UInt8*)row, (const UInt8*)extra, layout);
    } else if (bps == 2) {
      SpreadExtraPlanes((UInt16*)row, (const UInt16*)extra, layout);
    } else {
      // Undoes the scaling done in SplitAndPack. It changes only the copy in rowBuffer; the alpha
      // image keeps its 0..255 values.
      ScaleToFloat((float*)extra, (SInt64)width * layout->extraPlanes);
      SpreadExtraPlanes((float*)row, (const float*)extra, layout);
    }
  }
}
