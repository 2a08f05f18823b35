// The image-mode table and the layout of a run.
#include "driver/run_layout.h"

#include "interface/plugin_globals.h"

// The planes argument matters only for multichannel modes; the others have a fixed count. On false
// neither output is written.
Boolean LookupImageMode(SInt16 imageMode, SInt32 planes, SInt32* colourPlanes, SInt16* modeClass) {
  switch (imageMode) {
    case plugInModeGrayScale:
    case plugInModeGray16:
    case plugInModeGray32:
      *colourPlanes = 1;
      *modeClass = kModeClassPlain;
      return true;
    case plugInModeRGBColor:
    case plugInModeRGB48:
    case plugInModeRGB96:
      *colourPlanes = 3;
      *modeClass = kModeClassPlain;
      return true;
    case plugInModeCMYKColor:
    case plugInModeCMYK64:
      *colourPlanes = 4;
      *modeClass = kModeClassCMYK;
      return true;
    case plugInModeMultichannel:
    case plugInModeDeepMultichannel:
      *colourPlanes = planes;
      *modeClass = kModeClassMultichannel;
      return true;
    case plugInModeLabColor:
    case plugInModeLab48:
      *colourPlanes = 3;
      *modeClass = kModeClassLab;
      return true;
    default:
      return false;
  }
}

// A named image keeps its sizes and bytes per pixel in 16 bits.
enum { kMaxBytesPerPixel = 32767, kMaxImageSide = 32767 };

// The layout is filled as the checks proceed, so after an error it is only partly set and must not
// be used.
OSErr GetRunLayout(const PluginGlobals* globals, RunLayout* layout) {
  const FilterRecord* record = globals->filterRecord;
  layout->bytesPerSample = globals->bitsPerSample / 8;
  // Widened to 32 bits because a rectangle from -20000 to 20000 is 40000 wide, which the side
  // check below then refuses.
  layout->width = (SInt32)record->filterRect.right - record->filterRect.left;
  layout->height = (SInt32)record->filterRect.bottom - record->filterRect.top;
  layout->planes = record->planes;
  // The row counts from the top of the filter rectangle: a filter top of 10 and an out top of 14
  // give row 4.
  layout->row = (SInt32)record->outRect.top - record->filterRect.top;

  SInt32 colourPlanes = 0;
  SInt16 modeClass = kModeClassPlain;
  if (!LookupImageMode(record->imageMode, layout->planes, &colourPlanes, &modeClass)) return filterBadParameters;
  // Keeps extraPlanes from going negative and also refuses a multichannel image with no planes.
  if (colourPlanes < 1 || layout->planes < colourPlanes) return filterBadParameters;
  if (layout->width <= 0 || layout->height <= 0) return filterBadParameters;
  // Named images and the run context keep sizes in 16 bits.
  if (layout->width > kMaxImageSide || layout->height > kMaxImageSide) return filterBadParameters;
  if (layout->row < 0 || layout->row >= layout->height) return filterBadParameters;

  Boolean heldAsRGB = modeClass == kModeClassCMYK || modeClass == kModeClassLab;
  // The Lab and CMYK conversions exist for 8 and 16 bits only.
  if (heldAsRGB && layout->bytesPerSample == 4) return filterBadParameters;

  layout->hostColourPlanes = colourPlanes;
  // CMYK with one extra plane has planes 5, hostColourPlanes 4, workingColourPlanes 3 and
  // extraPlanes 1.
  layout->workingColourPlanes = heldAsRGB ? 3 : colourPlanes;
  layout->extraPlanes = layout->planes - colourPlanes;
  layout->modeClass = modeClass;

  // Colour and extra samples go to separate images, so each is checked alone. With float samples
  // 8191 planes make 32764 bytes and fit; 8192 make 32768 and are refused.
  if ((SInt64)layout->bytesPerSample * layout->workingColourPlanes > kMaxBytesPerPixel ||
      (SInt64)layout->bytesPerSample * layout->extraPlanes > kMaxBytesPerPixel)
    return filterBadParameters;
  return noErr;
}
