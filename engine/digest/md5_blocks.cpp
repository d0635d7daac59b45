// MD5 block function in plain C++ and the incremental context on it.
#include "md5_blocks.h"

#include <cstring>

#include "internal/md5_consts.h"

namespace digest {
namespace {

inline uint32_t Rotl(uint32_t X, int N) { return (X << N) | (X >> (32 - N)); }

inline uint32_t LoadLe32(const uint8_t* P) {
  return uint32_t{P[0]} | uint32_t{P[1]} << 8 | uint32_t{P[2]} << 16 | uint32_t{P[3]} << 24;
}

// Step I of RFC 1321: A = B + ((A + F(B, C, D) + X[k] + T[i]) <<< s), unrolled at compile time
// so that every rotation and word index is a constant.
template <int I>
inline void Step(uint32_t& A, uint32_t B, uint32_t C, uint32_t D, const uint32_t* X) {
  // What does not wait for B goes into the sum first; G as (B & D) + (C & ~D), whose two
  // parts share no bit.
  uint32_t Sum = A + md5::SineConstants[I] + X[md5::WordOf(I)];
  if constexpr (I < 16)
    Sum += D ^ (B & (C ^ D));
  else if constexpr (I < 32)
    Sum = Sum + (C & ~D) + (B & D);
  else if constexpr (I < 48)
    Sum += B ^ C ^ D;
  else
    Sum += C ^ (B | ~D);
  A = B + Rotl(Sum, md5::RotationOf(I));
}

template <int I>
inline void Four(uint32_t& A, uint32_t& B, uint32_t& C, uint32_t& D, const uint32_t* X) {
  Step<I>(A, B, C, D, X);
  Step<I + 1>(D, A, B, C, X);
  Step<I + 2>(C, D, A, B, X);
  Step<I + 3>(B, C, D, A, X);
}

template <int... Is>
inline void AllSteps(uint32_t& A, uint32_t& B, uint32_t& C, uint32_t& D, const uint32_t* X) {
  (Four<Is * 4>(A, B, C, D, X), ...);
}

}  // namespace

void Md5BlocksPortable(uint32_t State[4], const uint8_t* Blocks, size_t BlockCount) {
  for (size_t B = 0; B < BlockCount; ++B, Blocks += 64) {
    uint32_t X[16];
    for (int I = 0; I < 16; ++I) X[I] = LoadLe32(Blocks + 4 * I);
    uint32_t A = State[0], Bv = State[1], C = State[2], D = State[3];
    AllSteps<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15>(A, Bv, C, D, X);
    State[0] += A;
    State[1] += Bv;
    State[2] += C;
    State[3] += D;
  }
}

void Md5Init(TMd5Context& Ctx) { Md5Resume(Ctx, md5::InitialState, 0); }

void Md5Resume(TMd5Context& Ctx, const uint32_t State[4], uint64_t Length) {
  std::memset(&Ctx, 0, sizeof Ctx);
  std::memcpy(Ctx.State, State, sizeof Ctx.State);
  Ctx.Length = Length;
}

void Md5Update(TMd5Context& Ctx, const void* Data, size_t Count) {
  const auto* P = static_cast<const uint8_t*>(Data);
  Ctx.Length += Count;
  if (Ctx.Index > 0) {
    const size_t Take = Count < 64 - Ctx.Index ? Count : 64 - Ctx.Index;
    std::memcpy(Ctx.Buffer + Ctx.Index, P, Take);
    Ctx.Index += Take;
    P += Take;
    Count -= Take;
    if (Ctx.Index < 64) return;
    Md5BlocksPortable(Ctx.State, Ctx.Buffer, 1);
    Ctx.Index = 0;
  }
  if (const size_t Blocks = Count / 64; Blocks > 0) {
    Md5BlocksPortable(Ctx.State, P, Blocks);
    P += Blocks * 64;
    Count -= Blocks * 64;
  }
  std::memcpy(Ctx.Buffer, P, Count);
  Ctx.Index = Count;
}

void Md5Final(TMd5Context& Ctx, uint8_t Digest[16]) {
  const uint64_t Bits = Ctx.Length * 8;
  Ctx.Buffer[Ctx.Index] = 0x80;
  std::memset(Ctx.Buffer + Ctx.Index + 1, 0, 63 - Ctx.Index);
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
