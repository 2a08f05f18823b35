// Copies with non-temporal stores: the calling thread hands raw rows to the
// workers this way. An ordinary store to a line that a worker has read needs
// that line back first, which stalls the thread that bounds the engine; a
// streaming store does not wait for it.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/simd_row_stream.cpp"
#include <string.h>

#include "filter/simd.h"
#include "hwy/cache_control.h"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace simd_row_stream {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void StreamCopy(const UInt8* from, UInt8* to, SInt32 bytes) {
#if HWY_TARGET == HWY_SCALAR
  memcpy(to, from, (size_t)bytes);
#else
  const hn::ScalableTag<uint8_t> d;
  const SInt32 N = (SInt32)hn::Lanes(d);
  for (SInt32 i = 0; i < bytes; i += N) hn::Stream(hn::LoadU(d, from + i), d, to + i);
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace simd_row_stream
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace simd_row_stream {
HWY_EXPORT(StreamCopy);
}  // namespace simd_row_stream

void DOGStreamCopy(const UInt8* from, UInt8* to, SInt32 bytes) {
  HWY_DYNAMIC_DISPATCH(simd_row_stream::StreamCopy)(from, to, bytes);
}

void DOGStreamFence(void) { hwy::FlushStream(); }
#endif
