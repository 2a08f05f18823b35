// Copies with non-temporal stores: the calling thread hands raw rows to the
// workers this way. An ordinary store to a line that a worker has read needs
// that line back first, which stalls the thread that bounds the engine; a
// streaming store does not wait for it.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/row_stream_simd.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/cache_control.h"
#include "hwy/highway.h"

#include <string.h>

#include "filter/dog_rows.h"

HWY_BEFORE_NAMESPACE();
namespace dog_stream {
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
}  // namespace dog_stream
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dog_stream {
HWY_EXPORT(StreamCopy);
}  // namespace dog_stream

void _DOGStreamCopy(const UInt8* from, UInt8* to, SInt32 bytes) {
  HWY_DYNAMIC_DISPATCH(dog_stream::StreamCopy)(from, to, bytes);
}

void _DOGStreamFence(void) { hwy::FlushStream(); }
#endif
