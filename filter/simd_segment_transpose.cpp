// Rows into and out of the segmented layout (dog_segments.h), in 128-bit
// blocks that every vector instruction set has: 4 x 4 floats going in,
// 8 x 8 samples coming out. Only moves; no arithmetic.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here once for each further target, so the path must
// stay that of this file, as the include folders see it.
#define HWY_TARGET_INCLUDE "filter/simd_segment_transpose.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#include "filter/dog_segments.h"

// Turns on the compiler's code generation for the current target. Functions that use vector
// operations must stand between this and HWY_AFTER_NAMESPACE.
HWY_BEFORE_NAMESPACE();
namespace simd_segment_transpose {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// The scalar target has one-lane vectors, which the 128-bit blocks below cannot use. With length
// 10 and eight segments, lane 2's index 3 goes from padded[23] to out[26]. Nothing is rounded up
// here.
void SegmentRow(const float* padded, SInt32 length, SInt32 indices, float* out) {
  for (SInt32 lane = 0; lane < kDOGSegments; lane++)
    for (SInt32 i = 0; i < indices; i++) out[(Size)i * kDOGSegments + lane] = padded[(Size)lane * length + i];
}

// The inverse, walked by output pixel: with length 10, x = 23 is lane 2, index 3, read from
// segmented[26]. It needs length above zero, and width at most kDOGSegments * length so that lane
// stays in range.
template <typename T>
void Unsegment(const T* segmented, SInt32 length, SInt32 width, T* out) {
  for (SInt32 x = 0; x < width; x++) {
    SInt32 lane = x / length;
    out[x] = segmented[(Size)(x - lane * length) * kDOGSegments + lane];
  }
}
#else
// Four indices of four lanes per block; indices rounded up to whole blocks
// (the rows carry slack for it).
void SegmentRow(const float* padded, SInt32 length, SInt32 indices, float* out) {
  const hn::FixedTag<float, 4> d;
  const hn::Repartition<double, decltype(d)> d64;
  // Each pass fills four neighbouring lanes of every output row, and the next pass fills the four
  // after them.
  for (SInt32 l0 = 0; l0 < kDOGSegments; l0 += 4) {
    const float* a = padded + (Size)l0 * length;
    const Size L = (Size)length;
    // With indices = 10 the last block starts at 8 and still moves four, so both rows need room up
    // to index 11.
    for (SInt32 i = 0; i < indices; i += 4) {
      const auto r0 = hn::LoadU(d, a + i), r1 = hn::LoadU(d, a + L + i);
      const auto r2 = hn::LoadU(d, a + 2 * L + i), r3 = hn::LoadU(d, a + 3 * L + i);
      // Seen as doubles, each pair of floats from two lanes moves as one unit in the second round.
      const auto t0 = hn::BitCast(d64, hn::InterleaveLower(d, r0, r1));  // r0[0] r1[0] r0[1] r1[1]
      const auto t1 = hn::BitCast(d64, hn::InterleaveLower(d, r2, r3));
      const auto t2 = hn::BitCast(d64, hn::InterleaveUpper(d, r0, r1));
      const auto t3 = hn::BitCast(d64, hn::InterleaveUpper(d, r2, r3));
      float* o = out + (Size)i * kDOGSegments + l0;
      // t0 and t1 start with index i of lanes l0 to l0 + 3, so their lower halves make one
      // finished output row. Their upper halves are index i + 1, and t2 and t3 give i + 2 and i +
      // 3.
      hn::StoreU(hn::BitCast(d, hn::InterleaveLower(d64, t0, t1)), d, o);
      hn::StoreU(hn::BitCast(d, hn::InterleaveUpper(d64, t0, t1)), d, o + kDOGSegments);
      hn::StoreU(hn::BitCast(d, hn::InterleaveLower(d64, t2, t3)), d, o + 2 * kDOGSegments);
      hn::StoreU(hn::BitCast(d, hn::InterleaveUpper(d64, t2, t3)), d, o + 3 * kDOGSegments);
    }
  }
}

// Stores the eight samples of a lane's block, or those inside the row.
template <typename T, class D>
HWY_INLINE void StoreLane(D d, hn::Vec<D> v, T* to, SInt32 room) {
  // A full store needs eight places left in the row. The callers pass what remains after the
  // lane's start, which may be zero or negative.
  if (room >= 8) {
    hn::StoreU(v, d, to);
    return;
  }
  // Store needs an aligned address, which the output does not promise, so a partial block goes
  // through this buffer.
  HWY_ALIGN T lanes[16];
  hn::Store(v, d, lanes);
  // Copies nothing when room is zero or less, which is how lanes wholly past the row's end are
  // skipped.
  for (SInt32 k = 0; k < room; k++) to[k] = lanes[k];
}

// Eight indices of eight 8-bit lanes per block: 64 bytes, three rounds of
// interleaving. Samples of a lane's indices past its segment are those of
// the next segment's first pixels (same columns, same bits), so only the
// row's end limits a store.
void Unsegment8(const UInt8* segmented, SInt32 length, SInt32 width, UInt8* out) {
  const hn::FixedTag<uint8_t, 16> d8;
  const hn::FixedTag<uint8_t, 8> dh;
  const hn::Repartition<uint32_t, decltype(d8)> d32;
  // With length 10 the block at i = 8 loads indices 8 to 15, so the segmented row must hold them.
  // Its lane 0 store covers out[8..15], over the out[10..15] that lane 1 wrote one block earlier.
  // This works only while both hold equal samples.
  for (SInt32 i = 0; i < length; i += 8) {
    const UInt8* s = segmented + (Size)i * kDOGSegments;
    const auto v0 = hn::LoadU(d8, s), v1 = hn::LoadU(d8, s + 16);  // indices i, i+1 | i+2, i+3
    const auto v2 = hn::LoadU(d8, s + 32), v3 = hn::LoadU(d8, s + 48);
    // Pairing rows 0 with 2 and 1 with 3 first lets the next round put rows 0, 1, 2, 3 of a lane
    // side by side.
    const auto a = hn::InterleaveLower(d8, v0, v1), b = hn::InterleaveUpper(d8, v0, v1);  // rows 0,2 | 1,3
    const auto c = hn::InterleaveLower(d8, v2, v3), e = hn::InterleaveUpper(d8, v2, v3);  // rows 4,6 | 5,7
    const auto lo03 = hn::BitCast(d32, hn::InterleaveLower(d8, a, b));  // lanes 0-3, rows 0-3
    const auto hi03 = hn::BitCast(d32, hn::InterleaveUpper(d8, a, b));  // lanes 4-7, rows 0-3
    const auto lo47 = hn::BitCast(d32, hn::InterleaveLower(d8, c, e));  // lanes 0-3, rows 4-7
    const auto hi47 = hn::BitCast(d32, hn::InterleaveUpper(d8, c, e));
    // Each 32-bit unit is four rows of one lane. Joining rows 0-3 with 4-7 leaves one whole lane
    // in each half of the vector.
    const auto l01 = hn::BitCast(d8, hn::InterleaveLower(d32, lo03, lo47));
    const auto l23 = hn::BitCast(d8, hn::InterleaveUpper(d32, lo03, lo47));
    const auto l45 = hn::BitCast(d8, hn::InterleaveLower(d32, hi03, hi47));
    const auto l67 = hn::BitCast(d8, hn::InterleaveUpper(d32, hi03, hi47));
    // Room is counted from each lane's own start: with width 75 and length 10, lane 7 has 5 places
    // at i = 0 and -3 at i = 8.
    const SInt32 room0 = width - i;
    const SInt32 L = length;
    StoreLane(dh, hn::LowerHalf(dh, l01), out + i, room0);
    StoreLane(dh, hn::UpperHalf(dh, l01), out + L + i, room0 - L);
    StoreLane(dh, hn::LowerHalf(dh, l23), out + 2 * L + i, room0 - 2 * L);
    StoreLane(dh, hn::UpperHalf(dh, l23), out + 3 * L + i, room0 - 3 * L);
    StoreLane(dh, hn::LowerHalf(dh, l45), out + 4 * L + i, room0 - 4 * L);
    StoreLane(dh, hn::UpperHalf(dh, l45), out + 5 * L + i, room0 - 5 * L);
    StoreLane(dh, hn::LowerHalf(dh, l67), out + 6 * L + i, room0 - 6 * L);
    StoreLane(dh, hn::UpperHalf(dh, l67), out + 7 * L + i, room0 - 7 * L);
  }
}

// The same with 16-bit lanes: 128 bytes per block, one index per vector.
void Unsegment16(const UInt16* segmented, SInt32 length, SInt32 width, UInt16* out) {
  const hn::FixedTag<uint16_t, 8> d16;
  const hn::Repartition<uint32_t, decltype(d16)> d32;
  const hn::Repartition<uint64_t, decltype(d16)> d64;
  // Blocks overlap the next segment as in Unsegment8, so the order of stores matters as little,
  // under the same condition of equal samples.
  for (SInt32 i = 0; i < length; i += 8) {
    const UInt16* s = segmented + (Size)i * kDOGSegments;
    const auto r0 = hn::LoadU(d16, s), r1 = hn::LoadU(d16, s + 8), r2 = hn::LoadU(d16, s + 16);
    const auto r3 = hn::LoadU(d16, s + 24), r4 = hn::LoadU(d16, s + 32), r5 = hn::LoadU(d16, s + 40);
    const auto r6 = hn::LoadU(d16, s + 48), r7 = hn::LoadU(d16, s + 56);
    // pairs of rows, lanes 0-3 and 4-7
    const auto a0 = hn::BitCast(d32, hn::InterleaveLower(d16, r0, r1)), a1 = hn::BitCast(d32, hn::InterleaveUpper(d16, r0, r1));
    // Each 32-bit unit now holds one lane's samples from two successive rows, which the following
    // round joins to four.
    const auto b0 = hn::BitCast(d32, hn::InterleaveLower(d16, r2, r3)), b1 = hn::BitCast(d32, hn::InterleaveUpper(d16, r2, r3));
    const auto c0 = hn::BitCast(d32, hn::InterleaveLower(d16, r4, r5)), c1 = hn::BitCast(d32, hn::InterleaveUpper(d16, r4, r5));
    const auto e0 = hn::BitCast(d32, hn::InterleaveLower(d16, r6, r7)), e1 = hn::BitCast(d32, hn::InterleaveUpper(d16, r6, r7));
    // rows 0-3 and rows 4-7 of lanes 0-1, 2-3, 4-5, 6-7
    const auto p0 = hn::BitCast(d64, hn::InterleaveLower(d32, a0, b0)), p1 = hn::BitCast(d64, hn::InterleaveUpper(d32, a0, b0));
    const auto p2 = hn::BitCast(d64, hn::InterleaveLower(d32, a1, b1)), p3 = hn::BitCast(d64, hn::InterleaveUpper(d32, a1, b1));
    const auto q0 = hn::BitCast(d64, hn::InterleaveLower(d32, c0, e0)), q1 = hn::BitCast(d64, hn::InterleaveUpper(d32, c0, e0));
    const auto q2 = hn::BitCast(d64, hn::InterleaveLower(d32, c1, e1)), q3 = hn::BitCast(d64, hn::InterleaveUpper(d32, c1, e1));
    const SInt32 room0 = width - i;
    const SInt32 L = length;
    // p has a lane's rows 0-3 and q its rows 4-7. The lower 64 bits belong to the even lane and
    // the upper to the odd one.
    StoreLane(d16, hn::BitCast(d16, hn::InterleaveLower(d64, p0, q0)), out + i, room0);
    StoreLane(d16, hn::BitCast(d16, hn::InterleaveUpper(d64, p0, q0)), out + L + i, room0 - L);
    StoreLane(d16, hn::BitCast(d16, hn::InterleaveLower(d64, p1, q1)), out + 2 * L + i, room0 - 2 * L);
    StoreLane(d16, hn::BitCast(d16, hn::InterleaveUpper(d64, p1, q1)), out + 3 * L + i, room0 - 3 * L);
    StoreLane(d16, hn::BitCast(d16, hn::InterleaveLower(d64, p2, q2)), out + 4 * L + i, room0 - 4 * L);
    StoreLane(d16, hn::BitCast(d16, hn::InterleaveUpper(d64, p2, q2)), out + 5 * L + i, room0 - 5 * L);
    StoreLane(d16, hn::BitCast(d16, hn::InterleaveLower(d64, p3, q3)), out + 6 * L + i, room0 - 6 * L);
    StoreLane(d16, hn::BitCast(d16, hn::InterleaveUpper(d64, p3, q3)), out + 7 * L + i, room0 - 7 * L);
  }
}
#endif

#if HWY_TARGET == HWY_SCALAR
// Gives the scalar target the same plain names as the vector ones, since the export below looks
// for each name in every target's namespace.
void Unsegment8(const UInt8* segmented, SInt32 length, SInt32 width, UInt8* out) {
  Unsegment(segmented, length, width, out);
}
void Unsegment16(const UInt16* segmented, SInt32 length, SInt32 width, UInt16* out) {
  Unsegment(segmented, length, width, out);
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace simd_segment_transpose
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace simd_segment_transpose {
// Builds a table of one function pointer per compiled target. It stands under HWY_ONCE because the
// file is compiled several times over but the table may exist once.
HWY_EXPORT(SegmentRow);
HWY_EXPORT(Unsegment8);
HWY_EXPORT(Unsegment16);
}  // namespace simd_segment_transpose

// Dispatch goes by the chosen target kept in simd_targets.cpp, so a mask forced for tests takes
// effect here at the next call.
void DOGSegmentRow(const float* padded, const DOGSegments* seg, float* out) {
  HWY_DYNAMIC_DISPATCH(simd_segment_transpose::SegmentRow)(padded, seg->length, seg->indices, out);
}

// Passes the width, not the count of indices: the extra indices serve the filter's neighbours and
// are not separate output pixels.
void DOGUnsegment8(const UInt8* segmented, const DOGSegments* seg, UInt8* out) {
  HWY_DYNAMIC_DISPATCH(simd_segment_transpose::Unsegment8)(segmented, seg->length, seg->width, out);
}

void DOGUnsegment16(const UInt16* segmented, const DOGSegments* seg, UInt16* out) {
  HWY_DYNAMIC_DISPATCH(simd_segment_transpose::Unsegment16)(segmented, seg->length, seg->width, out);
}
#endif
