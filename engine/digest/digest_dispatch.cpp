// The one place that maps the CPU's features to digest kernels, once per process, and the
// only place that reads SUMBRIX_CPU (a tier forced for tests and benchmarks).
#include "cpu_tiers.h"

#include <cstdlib>
#include <cstring>

#include "internal/digest_dispatch.h"
#include "x86/cpu_features.h"

namespace digest {
namespace {

struct TTierTable {
  TDigestKernels Tiers[CpuTierCount];
  bool Present[CpuTierCount] = {};
};

TTierTable BuildTiers() {
  TTierTable T;
  T.Tiers[0] = {TCpuTier::Portable, "portable",  "slicing-16",
                "portable",         CrcPortable, Sha512BlocksPortable};
  T.Present[0] = true;
#ifdef SUMBRIX_X86_KERNELS
  const TCpuFeatures& F = CpuFeatures();
  const bool Clmul = F.Pclmul && F.Ssse3 && F.Sse41;
  const bool Avx2 = Clmul && F.Avx2 && F.Bmi1 && F.Bmi2;
  const bool Avx512 = Avx2 && F.Avx512F && F.Avx512BW && F.Avx512VL && F.Vpclmul;
  T.Tiers[1] = {TCpuTier::Pclmul, "pclmul",          "pclmul-128",
                "portable",       CrcKernelPclmul(), Sha512BlocksPortable};
  T.Present[1] = Clmul;
  T.Tiers[2] = {TCpuTier::Avx2,    "avx2", "pclmul-128", "avx2", CrcKernelPclmul(),
                Sha512KernelAvx2()};
  T.Present[2] = Avx2;
  T.Tiers[3] = {TCpuTier::Avx512, "avx512",           "vpclmul-512",
                "avx512",         CrcKernelVpclmul(), Sha512KernelAvx512()};
  T.Present[3] = Avx512;
#endif
#ifdef SUMBRIX_LANE_KERNELS
  T.Tiers[2].Md5Lanes = Md5LanesAvx2;
  T.Tiers[2].Md5LanesBlocks = Md5LanesKernelAvx2();
  // The AVX2 tier hashes SHA-512 single-stream: four lanes without vector rotates measured
  // slower than its single-stream kernel (Sha512LanesKernelAvx2 is kept for the tests).
  T.Tiers[3].Md5Lanes = Md5LanesAvx512;
  T.Tiers[3].Md5LanesBlocks = Md5LanesKernelAvx512();
  T.Tiers[3].Sha512Lanes = 8;
  T.Tiers[3].Sha512LanesBlocks = Sha512LanesKernelAvx512();
#endif
  // The interleaved scalar MD5 streams are portable: every tier has them.
  for (TDigestKernels& K : T.Tiers) K.Md5Streams = Md5StreamsPortable;
  return T;
}

const TTierTable& Tiers() {
  static const TTierTable Table = BuildTiers();
  return Table;
}

const TDigestKernels* Choose() {
  const TTierTable& T = Tiers();
  int Limit = CpuTierCount - 1;
  if (const char* Forced = std::getenv("SUMBRIX_CPU")) {
    static constexpr const char* Names[CpuTierCount] = {"portable", "pclmul", "avx2", "avx512"};
    for (int I = 0; I < CpuTierCount; ++I)
      if (std::strcmp(Forced, Names[I]) == 0) Limit = I;
  }
  for (int I = Limit; I > 0; --I)
    if (T.Present[I]) return &T.Tiers[I];
  return &T.Tiers[0];
}

}  // namespace

const TDigestKernels* KernelsFor(TCpuTier Tier) {
  const auto I = static_cast<int>(Tier);
  if (I < 0 || I >= CpuTierCount || !Tiers().Present[I]) return nullptr;
  return &Tiers().Tiers[I];
}

const TDigestKernels& ActiveKernels() {
  static const TDigestKernels* const Active = Choose();
  return *Active;
}

}  // namespace digest
