// The processor's instruction sets, for the run-time choice among the
// compiled versions of the vector code. The vector library's shared object
// would tell them too, but loading it calibrates a timer for its benchmark
// helpers, some 6 ms at every start of a program that loads the module; these
// are the only calls of it the module makes, so the library is used as
// headers alone. A set counts only when the processor has every feature the
// library's version for it may use and the system saves its registers.
#include <cpuid.h>
#include <stdint.h>

#include <atomic>

#include "hwy/targets.h"

namespace {

std::atomic<int64_t> gTargetsForTest{0};

bool All(unsigned word, unsigned bits) { return (word & bits) == bits; }

// The register states the system saves on a switch (XCR0): 0x6 for the
// 256-bit registers, 0xE0 more for the 512-bit ones and their masks.
uint64_t SavedStates() {
  unsigned low, high;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (uint64_t(high) << 32) | low;
}

int64_t DetectTargets() {
  int64_t targets = HWY_SCALAR | HWY_EMU128;
#if HWY_ARCH_X86
  unsigned a, b, c1, d1;
  if (!__get_cpuid(1, &a, &b, &c1, &d1)) return targets;
  unsigned b7 = 0, c, d;
  // The highest leaves, basic and extended (the compilers' headers differ on
  // the type).
  if (unsigned(__get_cpuid_max(0, nullptr)) >= 7) __cpuid_count(7, 0, a, b7, c, d);
  unsigned cx = 0;
  if (unsigned(__get_cpuid_max(0x80000000u, nullptr)) >= 0x80000001u) __cpuid(0x80000001u, a, b, cx, d);
  const uint64_t saved = All(c1, bit_OSXSAVE) ? SavedStates() : 0;

  const bool ssse3 = All(d1, bit_SSE | bit_SSE2) && All(c1, bit_SSE3 | bit_SSSE3);
  const bool sse4 = ssse3 && All(c1, bit_SSE4_1 | bit_SSE4_2 | bit_PCLMUL | bit_AES | bit_POPCNT);
  const bool avx2 = sse4 && (saved & 0x6) == 0x6 && All(c1, bit_AVX | bit_FMA | bit_F16C | bit_MOVBE) &&
                    All(b7, bit_AVX2 | bit_BMI | bit_BMI2) && All(cx, bit_LZCNT);
  const bool avx3 = avx2 && (saved & 0xE6) == 0xE6 &&
                    All(b7, bit_AVX512F | bit_AVX512VL | bit_AVX512DQ | bit_AVX512BW);
  if (ssse3) targets |= HWY_SSSE3;
  if (sse4) targets |= HWY_SSE4;
  if (avx2) targets |= HWY_AVX2;
  if (avx3) targets |= HWY_AVX3;
#endif
  return targets;
}

}  // namespace

namespace hwy {

int64_t SupportedTargets() {
  const int64_t forced = gTargetsForTest.load();
  if (forced != 0) return forced;
  static const int64_t detected = DetectTargets();
  return detected;
}

// Tests run every version on one machine: a nonzero mask stands for the
// processor's until it is set back to 0.
void SetSupportedTargetsForTest(int64_t targets) {
  gTargetsForTest.store(targets);
  GetChosenTarget().DeInit();  // the next dispatch chooses again
}

ChosenTarget& GetChosenTarget() {
  static ChosenTarget chosen;
  return chosen;
}

}  // namespace hwy
