// SHA-512 (FIPS 180-4): the incremental context. Block compression is one of the kernels
// chosen in digest_dispatch.cpp; everything else here is independent of the CPU.
#include "sha512.h"

#include <algorithm>
#include <cstring>

#include "cpu_tiers.h"
#include "internal/sha512_consts.h"

namespace {

// Adds Count (bytes when InBytes, else bits) to the 128-bit bit counter, carrying word by
// word; a carry out of the top word is dropped.
void Sha512AddLength(TSha512Context& Ctx, uint64_t Count, bool InBytes) {
  const uint64_t Addend = InBytes ? Count * 8 : Count;
  // Example: word 0 at 0xFFFFFFF8 plus 16 bytes (128 bits) gives 0x100000078, so word 0 becomes
  // 0x78 and 1 carries into word 1.
  uint64_t Sum = uint64_t{Ctx.BitLength[0]} + Addend;
  Ctx.BitLength[0] = static_cast<uint32_t>(Sum);
  uint64_t Carry = Sum >> 32;
  for (int Word = 1; Word < 4 && Carry != 0; ++Word) {
    Sum = uint64_t{Ctx.BitLength[Word]} + Carry;
    Ctx.BitLength[Word] = static_cast<uint32_t>(Sum);
    Carry = Sum >> 32;
  }
}

// Processes Buffer as one block.
void Sha512Compress(const digest::TDigestKernels& Kernels, TSha512Context& Ctx) {
  Kernels.Sha512Blocks(Ctx.Hash, Ctx.Buffer, 1);
}

}  // namespace

void Sha512Init(TSha512Context& Ctx) {
  std::memset(&Ctx, 0, sizeof Ctx);
  std::memcpy(Ctx.Hash, digest::sha512::InitialHash, sizeof Ctx.Hash);
}

// Length must be a multiple of 128: Index stays 0, and no bytes of a partial block are passed in.
void digest::Sha512Resume(TSha512Context& Ctx, const uint64_t Hash[8], uint64_t Length) {
  std::memset(&Ctx, 0, sizeof Ctx);
  std::memcpy(Ctx.Hash, Hash, sizeof Ctx.Hash);
  const uint64_t Bits = Length << 3;
  Ctx.BitLength[0] = static_cast<uint32_t>(Bits);
  Ctx.BitLength[1] = static_cast<uint32_t>(Bits >> 32);
  // The shift by 3 pushes the top three bits of Length out of Bits; they land here, and word 3
  // stays zero.
  Ctx.BitLength[2] = static_cast<uint32_t>(Length >> 61);
}

void digest::Sha512UpdateUsing(const TDigestKernels& Kernels, TSha512Context& Ctx, const void* Data,
                               int32_t Count) {
  // A negative count must stop here, since the casts below would turn it into a huge length.
  if (Count <= 0) return;
  Sha512AddLength(Ctx, static_cast<uint64_t>(Count), true);
  const auto* P = static_cast<const uint8_t*>(Data);
  size_t Left = static_cast<size_t>(Count);
  if (Ctx.Index > 0) {
    // Example: with Index 100 and Count 300, Take is 28, which completes a block; of the 272 bytes
    // left, 256 go directly as two blocks and 16 are buffered.
    const size_t Take = std::min<size_t>(Left, 128 - static_cast<size_t>(Ctx.Index));
    std::memcpy(Ctx.Buffer + Ctx.Index, P, Take);
    Ctx.Index += static_cast<int32_t>(Take);
    P += Take;
    Left -= Take;
    if (Ctx.Index < 128) return;
    Ctx.Index = 0;
    Sha512Compress(Kernels, Ctx);
  }
  // Whole blocks go straight from the caller's bytes to the compression.
  if (const size_t Blocks = Left / 128; Blocks > 0) {
    Kernels.Sha512Blocks(Ctx.Hash, P, Blocks);
    P += Blocks * 128;
    Left -= Blocks * 128;
  }
  // Buffer holds nothing pending here, so the tail, under 128 bytes, starts at offset 0.
  std::memcpy(Ctx.Buffer, P, Left);
  Ctx.Index = static_cast<int32_t>(Left);
}

void digest::Sha512FinalUsing(const TDigestKernels& Kernels, TSha512Context& Ctx,
                              TSha512Digest& Digest) {
  const auto Index = static_cast<size_t>(Ctx.Index);
  // Update never leaves a full buffer, so Index is at most 127 and the padding byte fits.
  Ctx.Buffer[Index] = 0x80;
  std::memset(Ctx.Buffer + Index + 1, 0, 127 - Index);
  // The length field occupies bytes 112 to 127. With Index 111 the 0x80 lands just before it; from
  // 112 on, the length needs a second block.
  if (Index >= 112) {
    Sha512Compress(Kernels, Ctx);
    std::memset(Ctx.Buffer, 0, sizeof Ctx.Buffer);
  }
  for (int Word = 0; Word < 4; ++Word) {
    // The words are stored least significant first but written big-endian, so word 3 goes out
    // first.
    const uint32_t V = Ctx.BitLength[3 - Word];
    for (int Byte = 0; Byte < 4; ++Byte)
      Ctx.Buffer[112 + 4 * Word + Byte] = static_cast<uint8_t>(V >> (24 - 8 * Byte));
  }
  Sha512Compress(Kernels, Ctx);
  for (int Word = 0; Word < 8; ++Word)
    for (int Byte = 0; Byte < 8; ++Byte)
      Digest[8 * Word + Byte] = static_cast<uint8_t>(Ctx.Hash[Word] >> (56 - 8 * Byte));
  // The zeroed hash is not the initial state, so Sha512Init must run before the context is reused.
  std::memset(&Ctx, 0, sizeof Ctx);
}

void Sha512Update(TSha512Context& Ctx, const void* Data, int32_t Count) {
  digest::Sha512UpdateUsing(digest::ActiveKernels(), Ctx, Data, Count);
}

// Widening from 16 bits cannot give a negative count, so the guard in Sha512UpdateUsing drops
// nothing but zero.
void Sha512Update16(TSha512Context& Ctx, const void* Data, uint16_t Count) {
  Sha512Update(Ctx, Data, static_cast<int32_t>(Count));
}

void Sha512Final(TSha512Context& Ctx, TSha512Digest& Digest) {
  digest::Sha512FinalUsing(digest::ActiveKernels(), Ctx, Digest);
}
