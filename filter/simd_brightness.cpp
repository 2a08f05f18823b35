// Brightness and colour rebuilding across pixels, chosen at run time like the
// row arithmetic. The results are the integer ones; the tests check every
// 8-bit colour and every 16-bit colour difference exhaustively.
//
// Divisions by 3: 8-bit rows work in 16-bit lanes, where for 0 <= n < 2^16
// (n x 43691) >> 17 is n / 3, and for |n| <= 510 (|n| x 21846) >> 16 is
// |n| / 3. 16-bit rows go through single precision: with 1/3 rounded up to
// 0.33333334f, trunc(n x 0.33333334f) is n / 3 truncated for |n| < 2^22.
#undef HWY_TARGET_INCLUDE
// Turns rows of pixels into float brightness values and puts new brightness back into colour rows
// while keeping the colour differences. The file names itself here so that foreach_target.h can
// include it again for each instruction set; the part under HWY_ONCE is compiled once and picks a
// version at run time. Brightness rows go through a 16-bit-lane or half-vector loop first, and the
// generic Brightness finishes what is left inside the same target. The rebuilding functions handle
// whole vectors only and return the pixels done, and the DOG wrappers finish the row with the
// plain functions.
#define HWY_TARGET_INCLUDE "filter/simd_brightness.cpp"
#include "filter/simd.h"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace simd_brightness {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DI = hn::ScalableTag<int32_t>;
using DF = hn::Rebind<float, DI>;

// The conversion back to integers truncates toward zero, as C division does: -4 becomes -1.33 and
// then -1. Callers must keep |n| below the 2^22 bound given above.
HWY_INLINE hn::Vec<DI> DivideBy3(DI di, hn::Vec<DI> n) {
  const DF df;
  return hn::ConvertTo(di, hn::Mul(hn::ConvertTo(df, n), hn::Set(df, 1.0f / 3.0f)));
}

// Brightness is (r + g + b + 1) / 3 for three samples per pixel; with any other samplesPerPixel
// the row is read as one sample per pixel and only converted. For 10, 20, 31 the sum is 62 and the
// result 20.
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
  // The tail takes the pixels that do not fill a vector, or the whole row if it is narrower than
  // one, without reading past its end. It must give the same values as the loops above.
  for (; x < width; x++) {
    if (samplesPerPixel == 3) {
      const T* p = row + 3 * x;
      out[x] = (float)(((SInt32)p[0] + p[1] + p[2] + 1) / 3);
    } else {
      out[x] = (float)row[x];
    }
  }
}

#if HWY_TARGET != HWY_SCALAR
using D16 = hn::ScalableTag<int16_t>;

// |n| / 3 truncated toward zero, for |n| <= 510.
HWY_INLINE hn::Vec<D16> SmallDivideBy3(D16 d16, hn::Vec<D16> n) {
  const hn::RebindToUnsigned<D16> du16;
  // MulHigh keeps the upper 16 bits of the product, which is the shift by 16. The quotient is
  // taken from |n| and the sign put back afterwards, because shifting a negative number would
  // round down: for -5, 5 x 21846 >> 16 is 1, giving -1 and not -2.
  const auto q = hn::BitCast(d16, hn::MulHigh(hn::BitCast(du16, hn::Abs(n)), hn::Set(du16, 21846)));
  return hn::IfThenElse(hn::Lt(n, hn::Zero(d16)), hn::Neg(q), q);
}

// 8-bit colour rows, 16 pixels at a time in 16-bit lanes.
HWY_INLINE SInt32 Brightness8x3(const UInt8* row, SInt32 width, float* out) {
  const hn::RebindToUnsigned<D16> du16;
  const hn::Rebind<uint8_t, D16> d8;
  const hn::Half<decltype(du16)> dh;
  const DI di;
  const DF df;
  const SInt32 N = (SInt32)hn::Lanes(du16);
  SInt32 x = 0;
  for (; x + N <= width; x += N) {
    hn::Vec<decltype(d8)> r, g, b;
    hn::LoadInterleaved3(d8, row + 3 * x, r, g, b);
    // The largest sum is 3 x 255 + 1 = 766, so unsigned 16-bit lanes cannot overflow.
    const auto n = hn::Add(hn::Add(hn::PromoteTo(du16, r), hn::PromoteTo(du16, g)),
                           hn::Add(hn::PromoteTo(du16, b), hn::Set(du16, 1)));
    // MulHigh shifts by 16 and the extra shift makes it 17; 766 gives 255.
    const auto q = hn::ShiftRight<1>(hn::MulHigh(n, hn::Set(du16, 43691)));
    // Each 16-bit vector widens to two float vectors: the lower half holds the first N / 2 pixels,
    // the upper half the rest.
    hn::StoreU(hn::ConvertTo(df, hn::PromoteTo(di, hn::LowerHalf(dh, q))), df, out + x);
    hn::StoreU(hn::ConvertTo(df, hn::PromoteTo(di, hn::UpperHalf(dh, q))), df, out + x + N / 2);
  }
  return x;
}

void Brightness8(const UInt8* row, SInt32 samplesPerPixel, SInt32 width, float* out) {
  // done counts pixels, so the row pointer moves by done x samplesPerPixel but out by done alone.
  // Rows that are not three samples per pixel start at 0 and go wholly through Brightness.
  SInt32 done = samplesPerPixel == 3 ? Brightness8x3(row, width, out) : 0;
  Brightness(row + done * samplesPerPixel, samplesPerPixel, width - done, out + done);
}

// 16-bit colour rows, a whole vector of pixels at a time, the sums in 32-bit
// halves; floor of the product is the truncated quotient (all are >= 0).
HWY_INLINE SInt32 Brightness16x3(const UInt16* row, SInt32 width, float* out) {
  const hn::ScalableTag<uint16_t> d16;
  const hn::Half<decltype(d16)> dh;
  const hn::Rebind<int32_t, decltype(dh)> d32;
  const hn::Rebind<float, decltype(d32)> df;
  const SInt32 N = (SInt32)hn::Lanes(d16);
  const auto one = hn::Set(d32, 1);
  const auto third = hn::Set(df, 1.0f / 3.0f);
  SInt32 x = 0;
  for (; x + N <= width; x += N) {
    hn::Vec<decltype(d16)> r, g, b;
    hn::LoadInterleaved3(d16, row + 3 * x, r, g, b);
    // The sum can reach 3 x 65535 + 1 = 196606, too large for 16 bits, so each half is widened
    // before adding.
    const auto lo = hn::Add(hn::Add(hn::PromoteTo(d32, hn::LowerHalf(dh, r)), hn::PromoteTo(d32, hn::LowerHalf(dh, g))),
                            hn::Add(hn::PromoteTo(d32, hn::LowerHalf(dh, b)), one));
    const auto hi = hn::Add(hn::Add(hn::PromoteTo(d32, hn::UpperHalf(dh, r)), hn::PromoteTo(d32, hn::UpperHalf(dh, g))),
                            hn::Add(hn::PromoteTo(d32, hn::UpperHalf(dh, b)), one));
    // Floor stays in floating point and so saves the trip to integers and back that DivideBy3
    // makes.
    hn::StoreU(hn::Floor(hn::Mul(hn::ConvertTo(df, lo), third)), df, out + x);
    hn::StoreU(hn::Floor(hn::Mul(hn::ConvertTo(df, hi), third)), df, out + x + N / 2);
  }
  return x;
}

void Brightness16(const UInt16* row, SInt32 samplesPerPixel, SInt32 width, float* out) {
  SInt32 done = samplesPerPixel == 3 ? Brightness16x3(row, width, out) : 0;
  Brightness(row + done * samplesPerPixel, samplesPerPixel, width - done, out + done);
}
#else   // one lane: the plain forms
void Brightness8(const UInt8* row, SInt32 samplesPerPixel, SInt32 width, float* out) {
  Brightness(row, samplesPerPixel, width, out);
}
void Brightness16(const UInt16* row, SInt32 samplesPerPixel, SInt32 width, float* out) {
  Brightness(row, samplesPerPixel, width, out);
}
#endif
// Whole vectors of pixels; returns how many pixels were done.
template <typename T>
HWY_INLINE SInt32 Rebuild(const T* colour, const T* brightness, SInt32 width, SInt32 top, T* out) {
  // Finds r, g, b with brightness y that keep the differences r - g and (r + g) / 2 - b, apart
  // from rounding and clamping. For colour 100, 50, 30 and y = 90: d = 45, h = 25, e = 15, giving
  // 130, 80, 60.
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
    // The unsigned shift leaves 1 for a negative difference and 0 otherwise. Even negatives get
    // the 1 too, without harm: -4 becomes -3 and shifts to -2, while -3 becomes -2 and shifts to
    // -1.
    const auto h = hn::ShiftRight<1>(hn::Add(rg, hn::BitCast(di, hn::ShiftRight<31>(hn::BitCast(du, rg)))));
    const auto e = DivideBy3(di, d);
    // Clamping comes before the narrowing because top may lie below the largest value of T. A
    // clamped channel no longer keeps its colour difference.
    const auto nr = hn::Min(hn::Max(hn::Add(hn::Add(y, h), e), zero), upper);
    const auto ng = hn::Min(hn::Max(hn::Add(hn::Sub(y, h), e), zero), upper);
    // 2d is divided as a whole; doubling e would lose a remainder: for d = 2, 4 / 3 is 1 but 2 x
    // (2 / 3) is 0.
    const auto nb = hn::Min(hn::Max(hn::Sub(y, DivideBy3(di, hn::Add(d, d))), zero), upper);
    hn::StoreInterleaved3(hn::DemoteTo(dt, nr), hn::DemoteTo(dt, ng), hn::DemoteTo(dt, nb), dt, out + 3 * x);
  }
  return x;
}

#if HWY_TARGET == HWY_SCALAR
// With one lane, Rebuild's loop reaches every pixel and returns width. The 16-bit-lane form below
// needs D16 and SmallDivideBy3, which this target does not define.
SInt32 RebuildColours8(const UInt8* colour, const UInt8* brightness, SInt32 width, UInt8* out) {
  return Rebuild(colour, brightness, width, 255, out);
}
#else
// The steps of Rebuild in 16-bit lanes, twice as many pixels per vector. It fits because d lies in
// -255 ... 255, so 2d stays within SmallDivideBy3's limit of 510 and no sum leaves the signed
// 16-bit range.
SInt32 RebuildColours8(const UInt8* colour, const UInt8* brightness, SInt32 width, UInt8* out) {
  const D16 d16;
  const hn::RebindToUnsigned<D16> du16;
  const hn::Rebind<uint8_t, D16> d8;
  const SInt32 N = (SInt32)hn::Lanes(d16);
  const auto zero = hn::Zero(d16), upper = hn::Set(d16, 255);
  SInt32 x = 0;
  for (; x + N <= width; x += N) {
    hn::Vec<decltype(d8)> r8, g8, b8;
    hn::LoadInterleaved3(d8, colour + 3 * x, r8, g8, b8);
    const auto r = hn::PromoteTo(d16, r8), g = hn::PromoteTo(d16, g8), b = hn::PromoteTo(d16, b8);
    const auto y = hn::PromoteTo(d16, hn::LoadU(d8, brightness + x));
    const auto d = hn::Sub(hn::ShiftRight<1>(hn::Add(r, g)), b);
    const auto rg = hn::Sub(r, g);
    const auto h = hn::ShiftRight<1>(hn::Add(rg, hn::BitCast(d16, hn::ShiftRight<15>(hn::BitCast(du16, rg)))));
    const auto e = SmallDivideBy3(d16, d);
    const auto nr = hn::Min(hn::Max(hn::Add(hn::Add(y, h), e), zero), upper);
    const auto ng = hn::Min(hn::Max(hn::Add(hn::Sub(y, h), e), zero), upper);
    const auto nb = hn::Min(hn::Max(hn::Sub(y, SmallDivideBy3(d16, hn::Add(d, d))), zero), upper);
    hn::StoreInterleaved3(hn::DemoteTo(d8, nr), hn::DemoteTo(d8, ng), hn::DemoteTo(d8, nb), d8, out + 3 * x);
  }
  return x;
}
#endif
// Differences of 16-bit samples do not fit 16-bit lanes, so this uses the 32-bit form; 2d is at
// most 131070 in size, well inside DivideBy3's range.
SInt32 RebuildColours16(const UInt16* colour, const UInt16* brightness, SInt32 width, SInt32 top, UInt16* out) {
  return Rebuild(colour, brightness, width, top, out);
}

}  // namespace HWY_NAMESPACE
}  // namespace simd_brightness
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace simd_brightness {
HWY_EXPORT(Brightness8);
HWY_EXPORT(Brightness16);
HWY_EXPORT(RebuildColours8);
HWY_EXPORT(RebuildColours16);
}  // namespace simd_brightness

// No tail is needed here, since the dispatched function covers the full width itself.
void DOGBrightness8(const UInt8* row, SInt32 samplesPerPixel, SInt32 width, float* out) {
  HWY_DYNAMIC_DISPATCH(simd_brightness::Brightness8)(row, samplesPerPixel, width, out);
}

void DOGBrightness16(const UInt16* row, SInt32 samplesPerPixel, SInt32 width, float* out) {
  HWY_DYNAMIC_DISPATCH(simd_brightness::Brightness16)(row, samplesPerPixel, width, out);
}

void DOGRebuildColours8(const UInt8* colour, const UInt8* brightness, SInt32 width, UInt8* out) {
  SInt32 done = HWY_DYNAMIC_DISPATCH(simd_brightness::RebuildColours8)(colour, brightness, width, out);
  // At this scope the unqualified name is the plain function, not the one in simd_brightness.
  // Colour offsets count three samples per pixel: with 16 of 20 pixels done, it starts at sample
  // 48 and does 4.
  RebuildColours8(colour + 3 * done, brightness + done, width - done, out + 3 * done);
}

void DOGRebuildColours16(const UInt16* colour, const UInt16* brightness, SInt32 width, SInt32 top, UInt16* out) {
  SInt32 done = HWY_DYNAMIC_DISPATCH(simd_brightness::RebuildColours16)(colour, brightness, width, top, out);
  RebuildColours16(colour + 3 * done, brightness + done, width - done, top, out + 3 * done);
}
#endif
