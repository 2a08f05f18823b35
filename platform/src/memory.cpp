// Memory Manager on the C heap. A handle points at the first field of a master
// record that holds the block's address, its size and its state flags.
#include "platform/memory.h"
#include "src/faults_internal.h"
#include "src/prepared_memory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct MasterPointer {
  Ptr block;  // must stay first: a Handle is the address of this field
  Size size;
  SInt8 state;
};

struct PtrHeader {
  Size size;
  Size pad;  // keeps the block 16-byte aligned
};

enum : SInt8 { kLockedFlag = static_cast<SInt8>(0x80), kPurgeableFlag = 0x40 };

thread_local OSErr gMemError = noErr;
std::atomic<Size> gTempLimit{-1};
std::atomic<long> gLiveBlocks{0};  // pointer blocks and handles not yet disposed of
std::atomic<Size> gLiveBytes{0};
std::atomic<Size> gPeakBytes{0};

void CountBytes(Size delta) {
  Size live = gLiveBytes += delta;
  Size peak = gPeakBytes.load();
  while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
  }
}

MasterPointer* Master(Handle h) { return reinterpret_cast<MasterPointer*>(h); }

bool SizeAcceptable(Size n) { return n >= 0 && n < (Size(1) << 46); }

Ptr AllocatePtr(Size n, bool clear) {
  if (!SizeAcceptable(n) || PlatformFaultShouldFail(kPlatformFaultAllocation)) {
    gMemError = memFullErr;
    return nullptr;
  }
  void* raw = clear ? std::calloc(1, sizeof(PtrHeader) + size_t(n)) : std::malloc(sizeof(PtrHeader) + size_t(n));
  if (!raw) {
    gMemError = memFullErr;
    return nullptr;
  }
  AdviseHugePages(raw, sizeof(PtrHeader) + size_t(n));
  auto* header = static_cast<PtrHeader*>(raw);
  header->size = n;
  ++gLiveBlocks;
  CountBytes(n);
  gMemError = noErr;
  return reinterpret_cast<Ptr>(header + 1);
}

// Temporary memory may take the block a host prepared for it.
Handle AllocateHandle(Size n, bool clear, bool temporary = false) {
  if (!SizeAcceptable(n) || PlatformFaultShouldFail(kPlatformFaultAllocation)) {
    gMemError = memFullErr;
    return nullptr;
  }
  auto* master = static_cast<MasterPointer*>(std::malloc(sizeof(MasterPointer)));
  // A zero-sized handle still gets a block so that *h is never null.
  void* block = temporary && !clear ? TakePreparedBlock(size_t(n)) : nullptr;
  if (!block) block = clear ? std::calloc(1, size_t(n ? n : 1)) : std::malloc(size_t(n ? n : 1));
  if (!master || !block) {
    std::free(master);
    std::free(block);
    gMemError = memFullErr;
    return nullptr;
  }
  AdviseHugePages(block, size_t(n));
  master->block = static_cast<Ptr>(block);
  master->size = n;
  master->state = 0;
  ++gLiveBlocks;
  CountBytes(n);
  gMemError = noErr;
  return &master->block;
}

}  // namespace

// Image-sized blocks ask for transparent huge pages: a 4000 x 3000 RGB working
// copy otherwise costs some 9,000 page faults on first touch, more than the
// host's copying of its rows. Only the whole 2 MB pages inside the block are
// advised; a refusal (no such support) changes nothing.
void AdviseHugePages(void* block, size_t n) {
  const size_t kHugePage = size_t(2) << 20, kHugeBlock = size_t(4) << 20;
  if (n < kHugeBlock) return;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + n) & ~uintptr_t(kHugePage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

Ptr NewPtr(Size byteCount) { return AllocatePtr(byteCount, false); }
Ptr NewPtrClear(Size byteCount) { return AllocatePtr(byteCount, true); }

void DisposePtr(Ptr p) {
  if (p) {
    CountBytes(-(reinterpret_cast<PtrHeader*>(p) - 1)->size);
    std::free(reinterpret_cast<PtrHeader*>(p) - 1);
    --gLiveBlocks;
  }
  gMemError = noErr;
}

Size GetPtrSize(Ptr p) { return p ? (reinterpret_cast<PtrHeader*>(p) - 1)->size : 0; }

Handle NewHandle(Size byteCount) { return AllocateHandle(byteCount, false); }
Handle NewHandleClear(Size byteCount) { return AllocateHandle(byteCount, true); }

Handle TempNewHandle(Size byteCount, OSErr* resultCode) {
  Size limit = gTempLimit;
  Handle h = nullptr;
  if (limit < 0 || byteCount <= limit) {
    h = AllocateHandle(byteCount, false, true);
  } else {
    // A request refused by the cap is still an allocation attempt: counting it
    // lets a test see that memory was asked for.
    PlatformFaultShouldFail(kPlatformFaultAllocation);
    gMemError = memFullErr;
  }
  if (resultCode) *resultCode = h ? noErr : memFullErr;
  return h;
}

void DisposeHandle(Handle h) {
  if (h) {
    CountBytes(-Master(h)->size);
    ReleasingBlock(Master(h)->block);
    std::free(Master(h)->block);
    std::free(Master(h));
    --gLiveBlocks;
  }
  gMemError = noErr;
}

Size GetHandleSize(Handle h) {
  if (!h) {
    gMemError = nilHandleErr;
    return 0;
  }
  gMemError = noErr;
  return Master(h)->size;
}

void SetHandleSize(Handle h, Size newSize) {
  if (!h || !SizeAcceptable(newSize)) {
    gMemError = h ? memFullErr : nilHandleErr;
    return;
  }
  MasterPointer* m = Master(h);
  if (newSize > m->size) {
    if (m->state & kLockedFlag) {  // a locked block cannot move to grow
      gMemError = memWZErr;
      return;
    }
    if (PlatformFaultShouldFail(kPlatformFaultAllocation)) {
      gMemError = memFullErr;
      return;
    }
    ReleasingBlock(m->block);
    void* grown = std::realloc(m->block, size_t(newSize));
    if (!grown) {
      gMemError = memFullErr;
      return;
    }
    AdviseHugePages(grown, size_t(newSize));
    m->block = static_cast<Ptr>(grown);
  }
  CountBytes(newSize - m->size);
  m->size = newSize;
  gMemError = noErr;
}

void HLock(Handle h) {
  if (h) Master(h)->state |= kLockedFlag;
}
void HUnlock(Handle h) {
  if (h) Master(h)->state &= ~kLockedFlag;
}
void HNoPurge(Handle h) {
  if (h) Master(h)->state &= ~kPurgeableFlag;
}
void HPurge(Handle h) {
  if (h) Master(h)->state |= kPurgeableFlag;
}
SInt8 HGetState(Handle h) { return h ? Master(h)->state : 0; }
void HSetState(Handle h, SInt8 flags) {
  if (h) Master(h)->state = flags;
}

OSErr MemError(void) { return gMemError; }

void BlockMoveData(const void* src, void* dst, Size byteCount) {
  if (byteCount > 0) std::memmove(dst, src, size_t(byteCount));
}

void BlockZero(void* dst, Size byteCount) {
  if (byteCount > 0) std::memset(dst, 0, size_t(byteCount));
}

void PlatformSetTempMemoryLimit(Size bytes) { gTempLimit = bytes; }

long PlatformLiveAllocationCount(void) { return gLiveBlocks; }
Size PlatformLiveAllocationBytes(void) { return gLiveBytes; }
Size PlatformPeakAllocationBytes(void) { return gPeakBytes; }
void PlatformResetPeakAllocationBytes(void) { gPeakBytes = gLiveBytes.load(); }
