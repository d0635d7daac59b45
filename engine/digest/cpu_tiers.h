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

// Multi-buffer kernels: several messages at once, one per vector lane. State[w][l] is word w of
// lane l; each lane's BlockCount consecutive blocks start at Data[l] (every pointer valid, a
// lane not in use may repeat another's). Blocks are 64 bytes (MD5) or 128 bytes (SHA-512).
inline constexpr int MaxMd5Lanes = 32;
inline constexpr int MaxSha512Lanes = 8;
using TMd5LanesKernel = void (*)(uint32_t State[4][MaxMd5Lanes], const uint8_t* const Data[],
                                 size_t BlockCount);
using TSha512LanesKernel = void (*)(uint64_t State[8][MaxSha512Lanes], const uint8_t* const Data[],
                                    size_t BlockCount);
// Interleaved single-stream MD5: Count (1 to MaxMd5Streams) messages at once, message s with its
// own state State[s] (RFC 1321's A, B, C, D) and its BlockCount 64-byte blocks from Data[s].
inline constexpr int MaxMd5Streams = 4;
using TMd5StreamsKernel = void (*)(uint32_t (*State)[4], const uint8_t* const Data[],
                                   size_t BlockCount, int Count);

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
  // Lanes of the multi-buffer kernels: 0 (and no kernel) where the tier has none.
  int Md5Lanes = 0;
  TMd5LanesKernel Md5LanesBlocks = nullptr;
  int Sha512Lanes = 0;
  TSha512LanesKernel Sha512LanesBlocks = nullptr;
  // MD5 in a few interleaved streams, for a thread that holds few files.
  TMd5StreamsKernel Md5Streams = nullptr;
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

// The context of a message whose first Length bytes (a multiple of 128) gave Hash: a lane's
// message is finished from it single-stream.
void Sha512Resume(TSha512Context& Ctx, const uint64_t Hash[8], uint64_t Length);

}  // namespace digest
