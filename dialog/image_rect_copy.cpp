// Rectangle copy between named images with pixel format conversion. The
// constants of the sample rules are fixed by exact arithmetic: every result
// must match the integer and float steps below bit for bit.
#include "dialog/image_rect_copy.h"

#include <math.h>
#include <string.h>

#include "interface/host_interface.h"
#include "imagestore/named_image.h"
#include "platform/memory.h"

namespace {

// Every pair of formats gets its own loop with the rules folded in.
#define FORCE_INLINE inline __attribute__((always_inline))

enum SampleDepth { kDepth8, kDepth16, kDepthFloat };

struct PixelFormat {
  SampleDepth depth;
  int channels;  // 1 grey, 3 RGB
  int sampleBytes;
};

Boolean FormatOf(SInt16 bytesPerPixel, PixelFormat* format) {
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
FORCE_INLINE float ReadSample(const UInt8* p, SampleDepth depth) {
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

FORCE_INLINE void WriteSample(UInt8* p, SampleDepth depth, float value) {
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

// trunc() is a library call on the baseline instruction set; a round trip
// through an integer is the same for every |x| < 2^52 (the results only
// become integer samples, so the sign of a zero does not matter).
FORCE_INLINE double Trunc(double x) { return fabs(x) < 4503599627370496.0 ? double(SInt64(x)) : trunc(x); }

// Float on the 0..255 scale to an 8-bit sample.
FORCE_INLINE float FloatTo8(float v) {
  if (!(v > 0.0f)) return 0.0f;  // also not a number
  if (v >= 255.0f) return 255.0f;
  return float(SInt32(v));
}

// A float already scaled to 0..32768 to a 16-bit sample.
FORCE_INLINE float ScaledFloatTo16(float x) {
  if (!(x > 0.0f)) return 0.0f;
  if (x >= float(kHost16BitTop)) return float(kHost16BitTop);
  return float(SInt32(x));
}

// An integer result of the rules, held to the sample's type so that an input
// outside the documented scale cannot overflow the store.
FORCE_INLINE float Pin(double v, double top) { return float(v > top ? top : v); }

FORCE_INLINE float ConvertSample(float v, SampleDepth from, SampleDepth to) {
  if (from == to) return v;
  if (from == kDepth8 && to == kDepth16) return float(Trunc(double(v) * 128.5));
  if (from == kDepth16 && to == kDepth8) return Pin(Trunc(double(v) * 0.007782101167315175), 255.0);
  if (from == kDepth8 && to == kDepthFloat) return v;
  if (from == kDepthFloat && to == kDepth8) return FloatTo8(v);
  if (from == kDepth16 && to == kDepthFloat) return v * 0.007781982421875f;  // 255 / 32768
  return ScaledFloatTo16(float(double(v) * 128.50196078431372));         // 32768 / 255
}

const double kThird = 0.3333333333333333;

// RGB to grey from the single-precision sum S = R + G + B.
FORCE_INLINE float GreyFromSum(float S, SampleDepth from, SampleDepth to) {
  switch (from) {
    case kDepth8:
      if (to == kDepth8) return float(Trunc(double(S + 1.0f) * kThird));
      if (to == kDepth16) return float(Trunc(double(S) * 42.67));  // not 128.5 / 3: white is 32642
      return float(double(S) * kThird);
    case kDepth16:
      if (to == kDepth8) return Pin(Trunc(double(S) * 0.0025940337224383916), 255.0);  // S / 385.5
      if (to == kDepth16) return Pin(Trunc(double(S + 1.0f) * kThird), double(kHost16BitTop));
      return S * 0.002593994140625f;  // 255 / 98304
    default:
      if (to == kDepth8) return FloatTo8(float(double(S + 1.0f) * kThird));
      if (to == kDepth16) return ScaledFloatTo16(float(double(S + 1.0f) * 42.83398692810457));  // 32768 / 765
      return float(double(S) * kThird);
  }
}

FORCE_INLINE void ConvertPixel(const UInt8* in, const PixelFormat& from, UInt8* out, const PixelFormat& to) {
  float s[3];
  for (int c = 0; c < from.channels; c++) s[c] = ReadSample(in + c * from.sampleBytes, from.depth);
  if (from.channels == 3 && to.channels == 1) {
    const float sum = s[0] + s[1] + s[2];
    WriteSample(out, to.depth, GreyFromSum(sum, from.depth, to.depth));
    return;
  }
  for (int c = 0; c < to.channels; c++) {
    const float v = s[from.channels == 1 ? 0 : c];
    WriteSample(out + c * to.sampleBytes, to.depth, ConvertSample(v, from.depth, to.depth));
  }
}

// The 16- to 8-bit rule for every 16-bit value, made once: the preview
// narrows each visible sample of a 16-bit document at every change.
const UInt8* Narrowing16To8() {
  static const struct Table {
    UInt8 value[65536];
    Table() {
      for (SInt32 v = 0; v < 65536; v++) value[v] = UInt8(ConvertSample(float(v), kDepth16, kDepth8));
    }
  } table;
  return table.value;
}

// Converts count pixels from in to out. The formats are template arguments
// so that each pair's loop is compiled with its own rule folded in: the
// preview converts every visible pixel at every change.
template <SampleDepth kFromDepth, int kFromChannels, SampleDepth kToDepth, int kToChannels>
void ConvertRowOf(const UInt8* in, UInt8* out, SInt32 count) {
  constexpr PixelFormat from = {kFromDepth, kFromChannels, kFromDepth == kDepth8 ? 1 : kFromDepth == kDepth16 ? 2 : 4};
  constexpr PixelFormat to = {kToDepth, kToChannels, kToDepth == kDepth8 ? 1 : kToDepth == kDepth16 ? 2 : 4};
  constexpr SInt64 bs = from.channels * from.sampleBytes, bd = to.channels * to.sampleBytes;
  if constexpr (kFromDepth == kDepth16 && kToDepth == kDepth8 && kFromChannels <= kToChannels) {
    const UInt8* narrow = Narrowing16To8();
    for (SInt32 x = 0; x < count; x++)
      for (int c = 0; c < kToChannels; c++) {
        UInt16 v;
        memcpy(&v, in + x * bs + (kFromChannels == 1 ? 0 : 2 * c), sizeof v);
        out[x * bd + c] = narrow[v];
      }
  } else {
    for (SInt32 x = 0; x < count; x++) ConvertPixel(in + x * bs, from, out + x * bd, to);
  }
}

template <SampleDepth kFromDepth, int kFromChannels>
void ConvertRowFrom(const UInt8* in, UInt8* out, SInt32 count, SInt32 bd) {
  switch (bd) {
    case 1: ConvertRowOf<kFromDepth, kFromChannels, kDepth8, 1>(in, out, count); break;
    case 2: ConvertRowOf<kFromDepth, kFromChannels, kDepth16, 1>(in, out, count); break;
    case 3: ConvertRowOf<kFromDepth, kFromChannels, kDepth8, 3>(in, out, count); break;
    case 4: ConvertRowOf<kFromDepth, kFromChannels, kDepthFloat, 1>(in, out, count); break;
    case 6: ConvertRowOf<kFromDepth, kFromChannels, kDepth16, 3>(in, out, count); break;
    case 12: ConvertRowOf<kFromDepth, kFromChannels, kDepthFloat, 3>(in, out, count); break;
  }
}

// Both sizes are those of known formats.
void ConvertRow(const UInt8* in, UInt8* out, SInt32 count, SInt32 bs, SInt32 bd) {
  switch (bs) {
    case 1: ConvertRowFrom<kDepth8, 1>(in, out, count, bd); break;
    case 2: ConvertRowFrom<kDepth16, 1>(in, out, count, bd); break;
    case 3: ConvertRowFrom<kDepth8, 3>(in, out, count, bd); break;
    case 4: ConvertRowFrom<kDepthFloat, 1>(in, out, count, bd); break;
    case 6: ConvertRowFrom<kDepth16, 3>(in, out, count, bd); break;
    case 12: ConvertRowFrom<kDepthFloat, 3>(in, out, count, bd); break;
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
  const Boolean known = FormatOf(src.bytesPerPixel, &from) && FormatOf(dst.bytesPerPixel, &to);
  if ((bs != bd || rect->bottom <= rect->top) && !known) return unknownPixelFormatErr;
  if (rect->bottom <= rect->top || w <= 0) return noErr;

  // The row as read and, for another format, the row converted.
  const SInt64 rowBytes = SInt64(w) * bs;
  Ptr row = NewPtr(Size(rowBytes + (bs != bd ? SInt64(w) * bd : 0) + 16));
  if (row == nullptr) return memFullErr;
  Ptr converted = bs != bd ? row + rowBytes : row;

  SInt32 sourceCount = w;
  if (SInt32(rect->left) + w > src.width) sourceCount = SInt32(src.width) - rect->left;
  SInt32 destinationCount = w;
  if (SInt32(position.h) + w > dst.width) destinationCount = SInt32(dst.width) - position.h;

  for (SInt32 y = rect->top; y < rect->bottom; y++) {
    const SInt32 destinationRow = SInt32(position.v) + (y - rect->top);
    BlockZero(row, Size(rowBytes));
    if (y >= 0 && y < src.height && sourceCount > 0)
      GetLine(source, SInt32(rect->left) * bs, y, sourceCount * bs, row);
    if (bs != bd) ConvertRow((const UInt8*)row, (UInt8*)converted, w, bs, bd);
    if (destinationCount > 0)
      PutLine(destination, SInt32(position.h) * bd, destinationRow, destinationCount * bd, converted);
  }
  DisposePtr(row);
  return noErr;
}
