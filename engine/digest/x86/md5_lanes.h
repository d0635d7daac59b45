// MD5 in vector lanes, one message per lane, each lane its own state: the rounds written once
// over the ops of a lane kernel file (lanes_avx2.h, lanes_avx512.h). Included only by those
// files, internal linkage.
#pragma once

#ifndef SUMBRIX_DIGEST_INTERNALS
#error "an internal header of engine/digest: include its public headers instead"
#endif

#include <cstddef>
#include <cstdint>

#include "digest/cpu_tiers.h"
#include "digest/internal/md5_consts.h"
#include "lanes_blocks.h"

namespace {

// Step I: A = B + ((A + F(B, C, D) + K + X) <<< s), the sum of A, K and X first (it does not
// wait for B). F by round: B ? C : D, D ? B : C, B ^ C ^ D, C ^ (B | ~D).
template <typename TOps, int I>
inline void Md5Step(typename TOps::V& A, typename TOps::V B, typename TOps::V C, typename TOps::V D,
                    const typename TOps::V* X) {
  using V = typename TOps::V;
  constexpr int Imm = I < 16 ? 0xCA : I < 32 ? 0xE4 : I < 48 ? 0x96 : 0x39;
  // Constants evaluated here, so that no out-of-line copy of a shared helper compiled with this
  // file's instruction set is left for the linker to share with other files (unoptimised).
  constexpr int Word = digest::md5::WordOf(I);
  const V Early = TOps::Add32(A, TOps::Add32(X[Word], TOps::Set32(digest::md5::SineConstants[I])));
  const V Sum = TOps::Add32(Early, TOps::template Logic<Imm>(B, C, D));
  A = TOps::Add32(B, TOps::template Rotl32<digest::md5::RotationOf(I)>(Sum));
}

// Steps I to I + 3 in every chain, each step taken by all chains before the next: R[c] is chain
// c's working A, B, C, D and X[c] its words.
template <typename TOps, int I, int Chains, typename V = typename TOps::V>
inline void Md5Four(V (&R)[Chains][4], const V (&X)[Chains][16]) {
  for (int C = 0; C < Chains; ++C) Md5Step<TOps, I>(R[C][0], R[C][1], R[C][2], R[C][3], X[C]);
  for (int C = 0; C < Chains; ++C) Md5Step<TOps, I + 1>(R[C][3], R[C][0], R[C][1], R[C][2], X[C]);
  for (int C = 0; C < Chains; ++C) Md5Step<TOps, I + 2>(R[C][2], R[C][3], R[C][0], R[C][1], X[C]);
  for (int C = 0; C < Chains; ++C) Md5Step<TOps, I + 3>(R[C][1], R[C][2], R[C][3], R[C][0], X[C]);
}

template <typename TOps, int Chains, int... Is>
inline void Md5AllSteps(typename TOps::V (&R)[Chains][4], const typename TOps::V (&X)[Chains][16]) {
  (Md5Four<TOps, Is * 4, Chains>(R, X), ...);
}

// The lane kernel (TMd5LanesKernel): BlockCount 64-byte blocks of each lane's message, in Chains
// independent chains of a vector's lanes each.
template <typename TOps, int Chains>
void Md5Lanes(uint32_t State[4][digest::MaxMd5Lanes], const uint8_t* const Data[],
              size_t BlockCount) {
  using V = typename TOps::V;
  RunBlocks<TOps, 4, Chains>(
      State, Data, BlockCount, [](V(&S)[Chains][4], const V(&X)[Chains][16]) {
        V R[Chains][4];
        for (int C = 0; C < Chains; ++C)
          for (int W = 0; W < 4; ++W) R[C][W] = S[C][W];
        Md5AllSteps<TOps, Chains, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15>(R, X);
        for (int C = 0; C < Chains; ++C)
          for (int W = 0; W < 4; ++W) S[C][W] = TOps::Add32(S[C][W], R[C][W]);
      });
}

}  // namespace
