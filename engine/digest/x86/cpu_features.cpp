// CPU feature detection: cpuid for what the processor has, XGETBV for which register states
// the operating system saves (so wide registers are used only where they survive a switch).
#include "x86/cpu_features.h"

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#define SUMBRIX_X86 1
#endif

namespace digest {
namespace {

#ifdef SUMBRIX_X86

struct TRegs {
  uint32_t A = 0, B = 0, C = 0, D = 0;
};

TRegs CpuId(uint32_t Leaf, uint32_t SubLeaf) {
  TRegs R;
#if defined(_MSC_VER)
  int Out[4];
  __cpuidex(Out, static_cast<int>(Leaf), static_cast<int>(SubLeaf));
  R = {static_cast<uint32_t>(Out[0]), static_cast<uint32_t>(Out[1]), static_cast<uint32_t>(Out[2]),
       static_cast<uint32_t>(Out[3])};
#else
  __cpuid_count(Leaf, SubLeaf, R.A, R.B, R.C, R.D);
#endif
  return R;
}

uint64_t XGetBv0() {
#if defined(_MSC_VER)
  return _xgetbv(0);
#else
  uint32_t Lo, Hi;
  __asm__ volatile("xgetbv" : "=a"(Lo), "=d"(Hi) : "c"(0));
  return (uint64_t{Hi} << 32) | Lo;
#endif
}

bool Bit(uint32_t Word, int N) { return (Word >> N) & 1; }

TCpuFeatures Detect() {
  TCpuFeatures F;
  const uint32_t MaxLeaf = CpuId(0, 0).A;
  if (MaxLeaf < 1) return F;
  const TRegs L1 = CpuId(1, 0);
  F.Ssse3 = Bit(L1.C, 9);
  F.Sse41 = Bit(L1.C, 19);
  F.Pclmul = Bit(L1.C, 1);
  // XMM/YMM state (bits 1, 2) and opmask/ZMM state (bits 5, 6, 7) enabled by the OS.
  const bool OsXsave = Bit(L1.C, 27);
  const uint64_t Xcr0 = OsXsave ? XGetBv0() : 0;
  const bool OsYmm = (Xcr0 & 0x6) == 0x6;
  const bool OsZmm = OsYmm && (Xcr0 & 0xE0) == 0xE0;
  F.Avx = OsYmm && Bit(L1.C, 28);
  if (MaxLeaf >= 7) {
    const TRegs L7 = CpuId(7, 0);
    F.Bmi1 = Bit(L7.B, 3);
    F.Bmi2 = Bit(L7.B, 8);
    F.Avx2 = F.Avx && Bit(L7.B, 5);
    F.Avx512F = OsZmm && Bit(L7.B, 16);
    F.Avx512BW = F.Avx512F && Bit(L7.B, 30);
    F.Avx512VL = F.Avx512F && Bit(L7.B, 31);
    F.Vpclmul = F.Avx && Bit(L7.C, 10);
  }
  return F;
}

#else

TCpuFeatures Detect() { return {}; }

#endif

}  // namespace

const TCpuFeatures& CpuFeatures() {
  static const TCpuFeatures Features = Detect();
  return Features;
}

}  // namespace digest
