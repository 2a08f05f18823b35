/*
 * Works out the expected document in one buffer that is filled, filtered and emptied again. Colour
 * samples go in with transparent pixels made white and floats scaled, each row is converted to RGB
 * in place, and the whole image passes through the filter. The rows are then converted back and
 * written over a copy of the source. Get and Put carry samples as doubles, so the same loops serve
 * all three sample sizes. Rows always lie k samples per pixel apart, even while a converted row
 * fills only three.
 */
#include "tests/driver/reference_run.h"

#include <gtest/gtest.h>
#include <string.h>

#include "colour/colour_convert.h"
#include "interface/run_context.h"
#include "filter/dog_filter.h"
#include "imagestore/named_image.h"

namespace testhost {

// Counts planes as the document holds them, before any conversion, so modes 4 and 13 give 4
// although they are filtered as three. Modes 7 and 14 count every plane as colour, which leaves no
// extra planes.
SInt32 HostColourPlanes(SInt16 mode, SInt32 planes) {
  switch (mode) {
    case 1: case 10: case 17: return 1;
    case 3: case 11: case 16: case 9: case 12: return 3;
    case 4: case 13: return 4;
    case 7: case 14: return planes;
    default: return 0;
  }
}

bool HeldAsRGB(SInt16 mode) { return mode == 4 || mode == 13 || mode == 9 || mode == 12; }
bool Multichannel(SInt16 mode) { return mode == 7 || mode == 14; }

void MakeTransparentPixels(Document* doc, SInt32 period) {
  SInt32 k = HostColourPlanes(doc->imageMode, doc->planes);
  // Plane k is the first extra one. Without it there is nothing to make transparent, and writing
  // there would hit the next pixel.
  if (doc->planes <= k) return;
  for (SInt32 y = 0; y < doc->height; y++)
    for (SInt32 x = 0; x < doc->width; x++)
      if ((x + y) % period == 0) memset(doc->Sample(x, y, k), 0, doc->BytesPerSample());
}

namespace {

// One pixel's sample as a double, and back.
double Get(const UInt8* at, SInt32 bps) {
  // Any size other than 1 or 2 is read as a float. A double holds all three kinds exactly, so Get
  // followed by Put changes nothing.
  if (bps == 1) return *at;
  if (bps == 2) {
    UInt16 v;
    memcpy(&v, at, 2);
    return v;
  }
  float f;
  memcpy(&f, at, 4);
  return f;
}

// The casts cut off fractions and do not clamp, so the caller must pass values within the sample's
// range.
void Put(UInt8* at, SInt32 bps, double v) {
  if (bps == 1) {
    *at = (UInt8)v;
  } else if (bps == 2) {
    UInt16 s = (UInt16)v;
    memcpy(at, &s, 2);
  } else {
    float f = (float)v;
    memcpy(at, &f, 4);
  }
}

// At most one line applies. For the other modes the row is already in the form the filter takes
// and stays as it is.
void ToRGB(SInt16 mode, SInt32 bps, UInt8* row, SInt32 width) {
  if (mode == 9) _ConvertLAB8toRGB24(row, width);
  if (mode == 12) _ConvertLAB16toRGB48((UInt16*)row, width);
  if (mode == 4) _ConvertCMYK8toRGB24(row, width);
  if (mode == 13) _ConvertCMYK16toRGB48((UInt16*)row, width);
  (void)bps;
}

void FromRGB(SInt16 mode, UInt8* row, SInt32 width) {
  if (mode == 9) _ConvertRGB24toLAB8(row, width);
  if (mode == 12) _ConvertRGB48toLAB16((UInt16*)row, width);
  if (mode == 4) _ConvertRGB24toCMYK8(row, width);
  if (mode == 13) _ConvertRGB48toCMYK16((UInt16*)row, width);
}

}  // namespace

// The rectangle must lie inside the document. Starting from a copy keeps every pixel outside it
// unchanged.
Document ExpectedRun(const Document& source, const Rect& r, float w1, float w2, float gain) {
  Document out = source;
  const SInt32 bps = source.BytesPerSample();
  const SInt32 k = HostColourPlanes(source.imageMode, source.planes);
  const SInt32 w = HeldAsRGB(source.imageMode) ? 3 : k;
  const SInt32 e = source.planes - k;
  const SInt32 width = r.right - r.left, height = r.bottom - r.top;
  const double white = bps == 1 ? 255 : bps == 2 ? 32768 : 1.0;

  // Colour samples of each pixel, k per pixel, with room for the mode's
  // conversions in place.
  std::vector<UInt8> held((size_t)width * height * k * bps);
  for (SInt32 y = 0; y < height; y++) {
    UInt8* row = held.data() + (size_t)y * width * k * bps;
    for (SInt32 x = 0; x < width; x++) {
      // Only an exact 0 in the first extra plane counts as transparent. The test of e comes first,
      // because without extra planes sample k would belong to the next pixel.
      bool transparent = e > 0 && Get(source.Sample(r.left + x, r.top + y, k), bps) == 0;
      for (SInt32 c = 0; c < k; c++) {
        double v = transparent ? white : Get(source.Sample(r.left + x, r.top + y, c), bps);
        if (bps == 4) v = (float)((float)v * 255.0f);
        Put(row + ((size_t)x * k + c) * bps, bps, v);
      }
    }
    ToRGB(source.imageMode, bps, row, width);
  }

  // Multichannel and float documents are not filtered; float ones still go through the scaling
  // below.
  if (!Multichannel(source.imageMode) && bps != 4) {
    NamedImage* image = nullptr;
    EXPECT_EQ(MakeImage((SInt16)width, (SInt16)height, (SInt16)(w * bps), &image), noErr);
    // Reads w samples per pixel from rows spaced for k: a CMYK row of 20 pixels at 8 bits gives 60
    // bytes, with rows 80 bytes apart.
    for (SInt32 y = 0; y < height; y++) PutLine(image, 0, y, width * w * bps, held.data() + (size_t)y * width * k * bps);
    RunContext context;
    memset(&context, 0, sizeof(context));
    context.width = (SInt16)width;
    context.height = (SInt16)height;
    context.colourPlanes = (SInt16)w;
    SInt32 err = bps == 1 ? DOG8(image, &context, w1, w2, gain, 0) : DOG16(image, &context, w1, w2, gain);
    EXPECT_EQ(err, noErr);
    for (SInt32 y = 0; y < height; y++) GetLine(image, 0, y, width * w * bps, held.data() + (size_t)y * width * k * bps);
    TossImage(image);
  }

  for (SInt32 y = 0; y < height; y++) {
    UInt8* row = held.data() + (size_t)y * width * k * bps;
    FromRGB(source.imageMode, row, width);
    for (SInt32 x = 0; x < width; x++)
      for (SInt32 c = 0; c < k; c++) {
        double v = Get(row + ((size_t)x * k + c) * bps, bps);
        // Multiplies by the reciprocal as a double and rounds once to float. A plain division
        // could differ in the last bit, which matters when pixels are compared exactly.
        if (bps == 4) v = (float)(v * (1.0 / 255.0));
        Put(out.Sample(r.left + x, r.top + y, c), bps, v);
      }
    // Extra planes: float ones go to 0..255 and back.
    if (bps == 4)
      for (SInt32 x = 0; x < width; x++)
        for (SInt32 p = k; p < source.planes; p++) {
          // The copy of the source is not enough here, as scaling up and back can change a float's
          // last bit.
          float held255 = (float)Get(source.Sample(r.left + x, r.top + y, p), 4) * 255.0f;
          Put(out.Sample(r.left + x, r.top + y, p), 4, (float)((double)held255 * (1.0 / 255.0)));
        }
  }
  return out;
}

}  // namespace testhost
