// Rectangle copy between named images with pixel format conversion. The
// constants of the sample rules are fixed by exact arithmetic: every result
// must match the integer and float steps below bit for bit.
#include "dialog/image_rect_copy.h"

#include <math.h>
#include <string.h>

#include "imagestore/named_image.h"
#include "platform/memory.h"

namespace {

enum SampleDepth { kDepth8, kDepth16, kDepthFloat };

struct PixelFormat {
  SampleDepth depth;
  int channels;  // 1 grey, 3 RGB
  int sampleBytes;
};

Boolean _FormatOf(SInt16 bytesPerPixel, PixelFormat* format) {
  switch (bytesPerPixel) {
    case 1: *format = {kDepth8, 1, 1}; return true;
    case 2: *format = {kDepth16, 1, 2}; return true;
    case 3: *format = {kDepth8, 3, 1}; return true;
    case 4: *format = {kDepthFloat, 1, 4}; return true;
    case 6: *format = {kDepth16, 3, 2}; return true;
    case 12: *format = {kDepthFloat, 3, 4}; return true;
    default: return false;
  }
}

// Samples travel as floats: every 8- and 16-bit value is exact in one.
float _ReadSample(const UInt8* p, SampleDepth depth) {
  switch (depth) {
    case kDepth8: return float(*p);
    case kDepth16: {
      UInt16 v;
      memcpy(&v, p, sizeof v);
      return float(v);
    }
    default: {
      float v;
      memcpy(&v, p, sizeof v);
      return v;
    }
  }
}

void _WriteSample(UInt8* p, SampleDepth depth, float value) {
  switch (depth) {
    case kDepth8: *p = UInt8(value); break;
    case kDepth16: {
      UInt16 v = UInt16(value);
      memcpy(p, &v, sizeof v);
      break;
    }
    default: memcpy(p, &value, sizeof value); break;
  }
}

// Float on the 0..255 scale to an 8-bit sample.
float _FloatTo8(float v) {
  if (!(v > 0.0f)) return 0.0f;  // also not a number
  if (v >= 255.0f) return 255.0f;
  return truncf(v);
}

// A float already scaled to 0..32768 to a 16-bit sample.
float _ScaledFloatTo16(float x) {
  if (!(x > 0.0f)) return 0.0f;
  if (x >= 32768.0f) return 32768.0f;
  return truncf(x);
}

// An integer result of the rules, held to the sample's type so that an input
// outside the documented scale cannot overflow the store.
float _Pin(double v, double top) { return float(v > top ? top : v); }

float _ConvertSample(float v, SampleDepth from, SampleDepth to) {
  if (from == to) return v;
  if (from == kDepth8 && to == kDepth16) return float(trunc(double(v) * 128.5));
  if (from == kDepth16 && to == kDepth8) return _Pin(trunc(double(v) * 0.007782101167315175), 255.0);
  if (from == kDepth8 && to == kDepthFloat) return v;
  if (from == kDepthFloat && to == kDepth8) return _FloatTo8(v);
  if (from == kDepth16 && to == kDepthFloat) return v * 0.007781982421875f;  // 255 / 32768
  return _ScaledFloatTo16(float(double(v) * 128.50196078431372));         // 32768 / 255
}

const double kThird = 0.3333333333333333;

// RGB to grey from the single-precision sum S = R + G + B.
float _GreyFromSum(float S, SampleDepth from, SampleDepth to) {
  switch (from) {
    case kDepth8:
      if (to == kDepth8) return float(trunc(double(S + 1.0f) * kThird));
      if (to == kDepth16) return float(trunc(double(S) * 42.67));  // not 128.5 / 3: white is 32642
      return float(double(S) * kThird);
    case kDepth16:
      if (to == kDepth8) return _Pin(trunc(double(S) * 0.0025940337224383916), 255.0);  // S / 385.5
      if (to == kDepth16) return _Pin(trunc(double(S + 1.0f) * kThird), 32768.0);
      return S * 0.002593994140625f;  // 255 / 98304
    default:
      if (to == kDepth8) return _FloatTo8(float(double(S + 1.0f) * kThird));
      if (to == kDepth16) return _ScaledFloatTo16(float(double(S + 1.0f) * 42.83398692810457));  // 32768 / 765
      return float(double(S) * kThird);
  }
}

void _ConvertPixel(const UInt8* in, const PixelFormat& from, UInt8* out, const PixelFormat& to) {
  float s[3];
  for (int c = 0; c < from.channels; c++) s[c] = _ReadSample(in + c * from.sampleBytes, from.depth);
  if (from.channels == 3 && to.channels == 1) {
    const float sum = s[0] + s[1] + s[2];
    _WriteSample(out, to.depth, _GreyFromSum(sum, from.depth, to.depth));
    return;
  }
  for (int c = 0; c < to.channels; c++) {
    const float v = s[from.channels == 1 ? 0 : c];
    _WriteSample(out + c * to.sampleBytes, to.depth, _ConvertSample(v, from.depth, to.depth));
  }
}

// Converts count pixels in place. Widening runs from the row's end so that
// no pixel is overwritten before it is read; narrowing runs from the start.
void _ConvertRow(UInt8* row, SInt32 count, const PixelFormat& from, SInt32 bs, const PixelFormat& to, SInt32 bd) {
  if (bd > bs) {
    for (SInt32 x = count - 1; x >= 0; x--) _ConvertPixel(row + SInt64(x) * bs, from, row + SInt64(x) * bd, to);
  } else {
    for (SInt32 x = 0; x < count; x++) _ConvertPixel(row + SInt64(x) * bs, from, row + SInt64(x) * bd, to);
  }
}

}  // namespace

SInt32 CopyImageRect(NamedImage* source, NamedImage* destination, const Rect* rect, Point position) {
  NamedImageInfo src, dst;
  GetImageData(source, &src);
  GetImageData(destination, &dst);
  const SInt32 bs = src.bytesPerPixel, bd = dst.bytesPerPixel;
  const SInt32 w = SInt32(rect->right) - rect->left;
  PixelFormat from = {}, to = {};
  const Boolean known = _FormatOf(src.bytesPerPixel, &from) && _FormatOf(dst.bytesPerPixel, &to);
  if ((bs != bd || rect->bottom <= rect->top) && !known) return unknownPixelFormatErr;
  if (rect->bottom <= rect->top || w <= 0) return noErr;

  const SInt64 bufferBytes = SInt64(w) * (bs > bd ? bs : bd) + 16;
  Ptr row = NewPtr(Size(bufferBytes));
  if (row == nullptr) return memFullErr;

  SInt32 sourceCount = w;
  if (SInt32(rect->left) + w > src.width) sourceCount = SInt32(src.width) - rect->left;
  SInt32 destinationCount = w;
  if (SInt32(position.h) + w > dst.width) destinationCount = SInt32(dst.width) - position.h;

  for (SInt32 y = rect->top; y < rect->bottom; y++) {
    const SInt32 destinationRow = SInt32(position.v) + (y - rect->top);
    BlockZero(row, Size(SInt64(w) * bs));
    if (y >= 0 && y < src.height && sourceCount > 0)
      GetLine(source, SInt32(rect->left) * bs, y, sourceCount * bs, row);
    if (bs != bd) _ConvertRow((UInt8*)row, w, from, bs, to, bd);
    if (destinationCount > 0)
      PutLine(destination, SInt32(position.h) * bd, destinationRow, destinationCount * bd, row);
  }
  DisposePtr(row);
  return noErr;
}
