// MD5 block function in plain C++ and the incremental context on it.
#include "md5_blocks.h"

#include <cstring>

#include "internal/md5_step.h"

namespace digest {

// Zero blocks leave State as it was.
void Md5BlocksPortable(uint32_t State[4], const uint8_t* Blocks, size_t BlockCount) {
  uint32_t S[1][4] = {{State[0], State[1], State[2], State[3]}};
  for (size_t B = 0; B < BlockCount; ++B, Blocks += 64) {
    uint32_t X[1][16];
    for (int I = 0; I < 16; ++I) X[0][I] = md5::LoadLe32(Blocks + 4 * I);
    md5::ScalarBlock(S, X);
  }
  for (int W = 0; W < 4; ++W) State[W] = S[0][W];
}

void Md5Init(TMd5Context& Ctx) { Md5Resume(Ctx, md5::InitialState, 0); }

void Md5Resume(TMd5Context& Ctx, const uint32_t State[4], uint64_t Length) {
  // The clearing comes before the copy, so State must not point into Ctx. It also sets Index to 0,
  // hence a Length of whole blocks.
  std::memset(&Ctx, 0, sizeof Ctx);
  std::memcpy(Ctx.State, State, sizeof Ctx.State);
  Ctx.Length = Length;
}

void Md5Update(TMd5Context& Ctx, const void* Data, size_t Count) {
  const auto* P = static_cast<const uint8_t*>(Data);
  Ctx.Length += Count;
  if (Ctx.Index > 0) {
    // With Index 60 and Count 10, Take is 4: the filled block is compressed and the other 6 bytes
    // end up in Buffer.
    const size_t Take = Count < 64 - Ctx.Index ? Count : 64 - Ctx.Index;
    std::memcpy(Ctx.Buffer + Ctx.Index, P, Take);
    Ctx.Index += Take;
    P += Take;
    Count -= Take;
    // Going on with a part-filled block would reset Index to 0 below and lose the bytes held.
    if (Ctx.Index < 64) return;
    Md5BlocksPortable(Ctx.State, Ctx.Buffer, 1);
    Ctx.Index = 0;
  }
  if (const size_t Blocks = Count / 64; Blocks > 0) {
    Md5BlocksPortable(Ctx.State, P, Blocks);
    P += Blocks * 64;
    Count -= Blocks * 64;
  }
  // Fewer than 64 bytes are left, so Index stays below 64 between calls, which the padding in
  // Md5Final relies on.
  std::memcpy(Ctx.Buffer, P, Count);
  Ctx.Index = Count;
}

void Md5Final(TMd5Context& Ctx, uint8_t Digest[16]) {
  // Wraps modulo 2^64, as MD5 defines the length field.
  const uint64_t Bits = Ctx.Length * 8;
  Ctx.Buffer[Ctx.Index] = 0x80;
  std::memset(Ctx.Buffer + Ctx.Index + 1, 0, 63 - Ctx.Index);
  // At Index 55 the 0x80 byte still fits before the length; at 56 it takes the length's first
  // byte, so a second block is needed.
  if (Ctx.Index >= 56) {
    Md5BlocksPortable(Ctx.State, Ctx.Buffer, 1);
    std::memset(Ctx.Buffer, 0, 56);
  }
  for (int I = 0; I < 8; ++I) Ctx.Buffer[56 + I] = static_cast<uint8_t>(Bits >> (8 * I));
  Md5BlocksPortable(Ctx.State, Ctx.Buffer, 1);
  for (int W = 0; W < 4; ++W)
    for (int I = 0; I < 4; ++I) Digest[4 * W + I] = static_cast<uint8_t>(Ctx.State[W] >> (8 * I));
  std::memset(&Ctx, 0, sizeof Ctx);
}

}  // namespace digest
