// Brightness and colour rebuilding across pixels, chosen at run time like the
// row arithmetic. Divisions by 3 go through single precision: with 1/3
// rounded up to 0.33333334f, trunc(n x 0.33333334f) equals n / 3 truncated
// for every |n| below 2^22, far beyond the sums that occur here (the tests
// check the whole range exhaustively), so the results are the integer ones.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/brightness_simd.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#include "filter/dog_rows.h"

HWY_BEFORE_NAMESPACE();
namespace dog_brightness {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DI = hn::ScalableTag<int32_t>;
using DF = hn::Rebind<float, DI>;

HWY_INLINE hn::Vec<DI> DivideBy3(DI di, hn::Vec<DI> n) {
  const DF df;
  return hn::ConvertTo(di, hn::Mul(hn::ConvertTo(df, n), hn::Set(df, 1.0f / 3.0f)));
}

template <typename T>
HWY_INLINE void Brightness(const T* row, SInt32 samplesPerPixel, SInt32 width, float* out) {
  const DI di;
  const DF df;
  const hn::Rebind<T, DI> dt;
  const SInt32 N = (SInt32)hn::Lanes(di);
  SInt32 x = 0;
  if (samplesPerPixel == 3) {
    for (; x + N <= width; x += N) {
      hn::Vec<decltype(dt)> r, g, b;
      hn::LoadInterleaved3(dt, row + 3 * x, r, g, b);
      auto sum = hn::Add(hn::Add(hn::PromoteTo(di, r), hn::PromoteTo(di, g)), hn::Add(hn::PromoteTo(di, b), hn::Set(di, 1)));
      hn::StoreU(hn::ConvertTo(df, DivideBy3(di, sum)), df, out + x);
    }
  } else {
    for (; x + N <= width; x += N) hn::StoreU(hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(dt, row + x))), df, out + x);
  }
  for (; x < width; x++) {
    if (samplesPerPixel == 3) {
      const T* p = row + 3 * x;
      out[x] = (float)(((SInt32)p[0] + p[1] + p[2] + 1) / 3);
    } else {
      out[x] = (float)row[x];
    }
  }
}

void Brightness8(const UInt8* row, SInt32 samplesPerPixel, SInt32 width, float* out) {
  Brightness(row, samplesPerPixel, width, out);
}
void Brightness16(const UInt16* row, SInt32 samplesPerPixel, SInt32 width, float* out) {
  Brightness(row, samplesPerPixel, width, out);
}

// Whole vectors of pixels; returns how many pixels were done.
template <typename T>
HWY_INLINE SInt32 Rebuild(const T* colour, const T* brightness, SInt32 width, SInt32 top, T* out) {
  const DI di;
  const hn::Rebind<T, DI> dt;
  const SInt32 N = (SInt32)hn::Lanes(di);
  const auto zero = hn::Zero(di), upper = hn::Set(di, top);
  SInt32 x = 0;
  for (; x + N <= width; x += N) {
    hn::Vec<decltype(dt)> r8, g8, b8;
    hn::LoadInterleaved3(dt, colour + 3 * x, r8, g8, b8);
    const auto r = hn::PromoteTo(di, r8), g = hn::PromoteTo(di, g8), b = hn::PromoteTo(di, b8);
    const auto y = hn::PromoteTo(di, hn::LoadU(dt, brightness + x));
    const auto d = hn::Sub(hn::ShiftRight<1>(hn::Add(r, g)), b);  // r + g >= 0: the shift is the division
    const auto rg = hn::Sub(r, g);
    // (r - g) / 2 truncated: add 1 to negative odd differences before the shift
    const hn::RebindToUnsigned<DI> du;
    const auto h = hn::ShiftRight<1>(hn::Add(rg, hn::BitCast(di, hn::ShiftRight<31>(hn::BitCast(du, rg)))));
    const auto e = DivideBy3(di, d);
    const auto nr = hn::Min(hn::Max(hn::Add(hn::Add(y, h), e), zero), upper);
    const auto ng = hn::Min(hn::Max(hn::Add(hn::Sub(y, h), e), zero), upper);
    const auto nb = hn::Min(hn::Max(hn::Sub(y, DivideBy3(di, hn::Add(d, d))), zero), upper);
    hn::StoreInterleaved3(hn::DemoteTo(dt, nr), hn::DemoteTo(dt, ng), hn::DemoteTo(dt, nb), dt, out + 3 * x);
  }
  return x;
}

SInt32 Rebuild8(const UInt8* colour, const UInt8* brightness, SInt32 width, UInt8* out) {
  return Rebuild(colour, brightness, width, 255, out);
}
SInt32 Rebuild16(const UInt16* colour, const UInt16* brightness, SInt32 width, SInt32 top, UInt16* out) {
  return Rebuild(colour, brightness, width, top, out);
}

}  // namespace HWY_NAMESPACE
}  // namespace dog_brightness
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dog_brightness {
HWY_EXPORT(Brightness8);
HWY_EXPORT(Brightness16);
HWY_EXPORT(Rebuild8);
HWY_EXPORT(Rebuild16);
}  // namespace dog_brightness

void _DOGBrightness8(const UInt8* row, SInt32 samplesPerPixel, SInt32 width, float* out) {
  HWY_DYNAMIC_DISPATCH(dog_brightness::Brightness8)(row, samplesPerPixel, width, out);
}

void _DOGBrightness16(const UInt16* row, SInt32 samplesPerPixel, SInt32 width, float* out) {
  HWY_DYNAMIC_DISPATCH(dog_brightness::Brightness16)(row, samplesPerPixel, width, out);
}

void _DOGRebuildColours8(const UInt8* colour, const UInt8* brightness, SInt32 width, UInt8* out) {
  SInt32 done = HWY_DYNAMIC_DISPATCH(dog_brightness::Rebuild8)(colour, brightness, width, out);
  _RebuildColours8(colour + 3 * done, brightness + done, width - done, out + 3 * done);
}

void _DOGRebuildColours16(const UInt16* colour, const UInt16* brightness, SInt32 width, SInt32 top, UInt16* out) {
  SInt32 done = HWY_DYNAMIC_DISPATCH(dog_brightness::Rebuild16)(colour, brightness, width, top, out);
  _RebuildColours16(colour + 3 * done, brightness + done, width - done, top, out + 3 * done);
}
#endif
