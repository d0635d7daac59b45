// The digest kernels' CPU tiers: which tier is in use, and the kernels of every tier this CPU
// runs (the tests and the benchmark take each in turn). digest_dispatch.cpp implements it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sha512.h"

namespace digest {

// Register after folding Count bytes into Crc (CRC-16/XMODEM); any Count.
using TCrcKernel = uint16_t (*)(const uint8_t* Data, size_t Count, uint16_t Crc);
// Compresses BlockCount consecutive 128-byte blocks into Hash (FIPS 180-4 SHA-512).
using TSha512Kernel = void (*)(uint64_t Hash[8], const uint8_t* Blocks, size_t BlockCount);

// Instruction-set tiers, lowest first.
enum class TCpuTier { Portable, Pclmul, Avx2, Avx512 };
inline constexpr int CpuTierCount = 4;

struct TDigestKernels {
  TCpuTier Tier;
  const char* Name;           // "portable", "pclmul", "avx2", "avx512"
  const char* CrcVariant;     // which CRC kernel the tier uses
  const char* Sha512Variant;  // which SHA-512 kernel the tier uses
  TCrcKernel Crc;
  TSha512Kernel Sha512Blocks;
};

// The kernels of Tier, or nullptr when this build or this CPU (with its operating system)
// cannot run them.
const TDigestKernels* KernelsFor(TCpuTier Tier);

// The kernels in use: the best tier this CPU runs, or the one SUMBRIX_CPU names
// (portable|pclmul|avx2|avx512; a tier the CPU lacks falls back to the best one below it).
// Fixed at first use.
const TDigestKernels& ActiveKernels();

// SHA-512 update and final on the given kernels; the public functions use ActiveKernels().
void Sha512UpdateUsing(const TDigestKernels& Kernels, TSha512Context& Ctx, const void* Data,
                       int32_t Count);
void Sha512FinalUsing(const TDigestKernels& Kernels, TSha512Context& Ctx, TSha512Digest& Digest);

}  // namespace digest
