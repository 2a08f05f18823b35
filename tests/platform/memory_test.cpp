// Memory Manager: handles, pointer blocks, temporary memory and its cap, and
// the fault switch that makes chosen allocations fail.
#include "platform/control.h"
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

class MemoryTest : public ::testing::Test {
 protected:
  // The fault switch and the cap are state of the platform layer that outlives a test, so both are
  // reset before and after each one. A limit of -1 means no cap.
  void SetUp() override {
    PlatformFaultReset();
    PlatformSetTempMemoryLimit(-1);
  }
  void TearDown() override {
    PlatformFaultReset();
    PlatformSetTempMemoryLimit(-1);
  }
};

// True for a size of 0, where no byte is read.
bool AllZero(const char* p, Size n) {
  for (Size i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

TEST_F(MemoryTest, HandlesKeepTheirSizesAndClearWhenAsked) {
  for (Size n : {Size(0), Size(1), Size(4097)}) {
    Handle plain = NewHandle(n);
    Handle clear = NewHandleClear(n);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(clear, nullptr);
    EXPECT_NE(*plain, nullptr) << "a handle of " << n << " bytes still has a block";
    EXPECT_EQ(GetHandleSize(plain), n);
    EXPECT_EQ(GetHandleSize(clear), n);
    EXPECT_TRUE(AllZero(*clear, n));
    DisposeHandle(plain);
    DisposeHandle(clear);
  }
  // A null handle has size 0, and only MemError tells this from a handle to an empty block.
  EXPECT_EQ(GetHandleSize(nullptr), 0);
  EXPECT_EQ(MemError(), nilHandleErr);
}

// Growing may move the block, so the contents are read through *h again after each resize; a
// pointer kept from before could be stale. Locking forbids the move.
TEST_F(MemoryTest, ResizingKeepsContentsAndALockedBlockCannotGrow) {
  Handle h = NewHandle(16);
  ASSERT_NE(h, nullptr);
  std::memcpy(*h, "0123456789abcdef", 16);

  SetHandleSize(h, 1 << 20);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetHandleSize(h), 1 << 20);
  EXPECT_EQ(std::memcmp(*h, "0123456789abcdef", 16), 0);

  SetHandleSize(h, 8);
  EXPECT_EQ(GetHandleSize(h), 8);
  EXPECT_EQ(std::memcmp(*h, "01234567", 8), 0);

  HLock(h);
  // 0x80 is the lock bit in the handle's state.
  EXPECT_NE(HGetState(h) & 0x80, 0);
  Ptr lockedBlock = *h;
  SetHandleSize(h, 1 << 20);
  EXPECT_EQ(MemError(), memWZErr);
  // A refused resize must leave the size and the address as they were.
  EXPECT_EQ(GetHandleSize(h), 8);
  EXPECT_EQ(*h, lockedBlock);
  SetHandleSize(h, 4);  // shrinking never moves the block
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(*h, lockedBlock);

  // Saved while locked, so restoring it after HUnlock must lock the handle again.
  SInt8 state = HGetState(h);
  HUnlock(h);
  EXPECT_EQ(HGetState(h) & 0x80, 0);
  HSetState(h, state);
  EXPECT_NE(HGetState(h) & 0x80, 0);
  HUnlock(h);
  DisposeHandle(h);
}

TEST_F(MemoryTest, PointerBlocks) {
  Ptr p = NewPtrClear(1000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetPtrSize(p), 1000);
  EXPECT_TRUE(AllZero(p, 1000));
  DisposePtr(p);
  // Disposing of null must simply return.
  DisposePtr(nullptr);

  // Negative sizes are refused as if memory were full, for pointers and handles alike.
  EXPECT_EQ(NewPtr(-1), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(NewHandle(-1), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
}

TEST_F(MemoryTest, BlockMoveHandlesOverlap) {
  char text[] = "abcdefgh";
  // Source and target share four bytes. A plain copy from front to back would overwrite bytes
  // before reading them and give "abababab".
  BlockMoveData(text, text + 2, 6);
  EXPECT_STREQ(text, "ababcdef");
  BlockMoveData(text + 2, text, 6);
  EXPECT_STREQ(text, "abcdefef");
  BlockZero(text, 3);
  // Compared with memcmp because the text now starts with a zero byte, where a string comparison
  // would stop at once.
  EXPECT_EQ(std::memcmp(text, "\0\0\0defef", 8), 0);
}

TEST_F(MemoryTest, TemporaryMemoryObeysTheCap) {
  struct Case {
    Size limit;
    Size request;
    bool granted;
  };
  // The cap is inclusive: with 4096, a request of 4096 passes and 4097 fails. A cap of 0 still
  // grants an empty handle.
  const Case cases[] = {
      {-1, 1 << 20, true}, {4096, 4096, true}, {4096, 4097, false}, {0, 0, true}, {0, 1, false},
  };
  for (const Case& c : cases) {
    PlatformSetTempMemoryLimit(c.limit);
    // Starts at a value that is neither expected result, so the check shows that the call wrote it
    // on success too.
    OSErr err = 1;
    Handle h = TempNewHandle(c.request, &err);
    EXPECT_EQ(h != nullptr, c.granted) << "limit " << c.limit << ", request " << c.request;
    EXPECT_EQ(err, c.granted ? noErr : memFullErr);
    EXPECT_EQ(MemError(), c.granted ? noErr : memFullErr);
    if (h) {
      EXPECT_EQ(GetHandleSize(h), c.request);
      DisposeHandle(h);
    }
  }
}

// A prepared block goes to the first temporary request of at least half and
// at most its size, once; other requests, ordinary handles and refused ones
// leave it waiting; a new preparation or 0 drops it. Freed, resized or
// dropped while its helpers still fault it in, it is safe to use and free.
TEST_F(MemoryTest, PreparedTemporaryMemoryGoesToTheRequestItFits) {
  const Size kBlock = Size(12) << 20;
  struct Case {
    Size request;
    bool temporary, refused, takes;
  };
  // The block is 12 MiB, so the smallest request that takes it is 6 MiB. One byte less, or one
  // byte more than the whole, must be served by other memory.
  const Case cases[] = {
      {kBlock, true, false, true},      {kBlock / 2, true, false, true}, {kBlock - 6, true, false, true},
      {kBlock + 1, true, false, false}, {kBlock / 2 - 1, true, false, false},
      {kBlock, false, false, false},    {kBlock, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.request << (c.temporary ? " temporary" : " ordinary")
                                    << (c.refused ? " refused" : ""));
    // Each round prepares anew, which also replaces a block the last round left waiting.
    PlatformPrepareTempMemory(kBlock);
    EXPECT_EQ(PlatformPreparedTempMemoryBytes(), kBlock);
    // Armed after the preparation, so the first allocation counted is the request itself and not
    // the block.
    if (c.refused) PlatformFaultArm(kPlatformFaultAllocation, 1, false);
    OSErr err = noErr;
    Handle h = c.temporary ? TempNewHandle(c.request, &err) : NewHandle(c.request);
    EXPECT_EQ(h == nullptr, c.refused);
    EXPECT_EQ(PlatformPreparedTempMemoryBytes(), c.takes ? 0 : kBlock);
    if (h) {
      EXPECT_EQ(GetHandleSize(h), c.request);
      std::memset(*h, 0x5a, size_t(c.request));  // beside helpers still faulting it in
      EXPECT_EQ((*h)[c.request - 1], 0x5a);
      // For a request of the full size this grows past the prepared block, so a handle that took
      // it must resize like any other.
      if (c.takes) SetHandleSize(h, c.request + 4096);
      EXPECT_EQ(MemError(), noErr);
      DisposeHandle(h);
    }
  }
  PlatformPrepareTempMemory(kBlock);
  PlatformPrepareTempMemory(kBlock / 4);  // replaces it
  // The second size alone, 3 MiB, and not the sum of both.
  EXPECT_EQ(PlatformPreparedTempMemoryBytes(), kBlock / 4);
  PlatformPrepareTempMemory(0);
  EXPECT_EQ(PlatformPreparedTempMemoryBytes(), 0);
  EXPECT_TRUE(PlatformTempMemoryPrepared());
}

// Each case arms the switch, then makes six allocations of mixed kinds and
// compares which of them failed ('f') with the expected pattern.
TEST_F(MemoryTest, FaultSwitchFailsTheChosenAllocations) {
  struct Case {
    long nth;
    bool persistent;
    const char* pattern;
  };
  // nth counts from 1. With 4, only the fourth attempt fails, "sssfss"; with 3 and persistent, the
  // third and all later ones fail, "ssffff". 0 never fires, and 7 lies beyond the six attempts.
  const Case cases[] = {
      {0, false, "ssssss"}, {1, false, "fsssss"}, {4, false, "sssfss"},
      {6, false, "sssssf"}, {3, true, "ssffff"}, {7, false, "ssssss"},
  };
  for (const Case& c : cases) {
    PlatformFaultReset();
    PlatformFaultArm(kPlatformFaultAllocation, c.nth, c.persistent);
    std::string pattern;
    std::vector<Handle> handles;
    std::vector<Ptr> ptrs;
    for (int i = 0; i < 6; ++i) {
      bool ok;
      // The kinds take turns, pointer, handle, temporary handle, so the pattern also proves that
      // all three share one counter.
      switch (i % 3) {
        case 0: {
          Ptr p = NewPtr(64);
          ok = p != nullptr;
          if (p) ptrs.push_back(p);
          break;
        }
        case 1: {
          Handle h = NewHandleClear(64);
          ok = h != nullptr;
          if (h) handles.push_back(h);
          break;
        }
        default: {
          OSErr err;
          Handle h = TempNewHandle(64, &err);
          ok = h != nullptr && err == noErr;
          if (h) handles.push_back(h);
          break;
        }
      }
      if (!ok) {
        EXPECT_EQ(MemError(), memFullErr);
      }
      pattern += ok ? 's' : 'f';
    }
    EXPECT_EQ(pattern, c.pattern) << "nth " << c.nth << (c.persistent ? " persistent" : "");
    // Failed attempts count as well, so the total is 6 whatever the pattern.
    EXPECT_EQ(PlatformFaultCount(kPlatformFaultAllocation), 6);
    EXPECT_EQ(PlatformFaultFiredCount(kPlatformFaultAllocation), long(std::count(pattern.begin(), pattern.end(), 'f')));
    EXPECT_EQ(PlatformFaultCount(kPlatformFaultFileWrite), 0) << "kinds are counted apart";
    for (Handle h : handles) DisposeHandle(h);
    for (Ptr p : ptrs) DisposePtr(p);
  }
}

TEST_F(MemoryTest, FaultSwitchCountsGrowingResizesAndCappedRequests) {
  Handle h = NewHandle(8);
  ASSERT_NE(h, nullptr);
  // Zeroes the counters, so the handle just made does not show in the counts below.
  PlatformFaultReset();
  PlatformFaultArm(kPlatformFaultAllocation, 1, false);
  SetHandleSize(h, 4);  // shrinking allocates nothing and is not counted
  EXPECT_EQ(MemError(), noErr);
  SetHandleSize(h, 4096);
  EXPECT_EQ(MemError(), memFullErr);
  // The failed growth leaves the handle at the size it was shrunk to.
  EXPECT_EQ(GetHandleSize(h), 4);
  EXPECT_EQ(PlatformFaultCount(kPlatformFaultAllocation), 1);

  // A request above the cap is refused and counted as an attempt.
  PlatformSetTempMemoryLimit(16);
  OSErr err;
  // The single fault was spent on the resize, so this refusal comes from the cap alone.
  EXPECT_EQ(TempNewHandle(17, &err), nullptr);
  EXPECT_EQ(PlatformFaultCount(kPlatformFaultAllocation), 2);
  DisposeHandle(h);

  PlatformFaultArm(kPlatformFaultAllocation, 1, true);
  PlatformFaultReset();  // disarms and zeroes the counters
  EXPECT_EQ(PlatformFaultCount(kPlatformFaultAllocation), 0);
  Ptr p = NewPtr(8);
  // Had the persistent fault survived the reset, this allocation would fail.
  EXPECT_NE(p, nullptr);
  DisposePtr(p);
  EXPECT_EQ(PlatformFaultFiredCount(kPlatformFaultAllocation), 0);
}

}  // namespace
