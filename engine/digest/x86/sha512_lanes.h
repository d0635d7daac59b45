// SHA-512 in vector lanes, one message per lane, each lane its own state: the rounds written
// once over the ops of a lane kernel file (lanes_avx2.h, lanes_avx512.h). Included only by
// those files, internal linkage.
#pragma once

#ifndef SUMBRIX_DIGEST_INTERNALS
#error "an internal header of engine/digest: include its public headers instead"
#endif

#include <cstddef>
#include <cstdint>

#include "digest/cpu_tiers.h"
#include "digest/internal/sha512_consts.h"
#include "lanes_blocks.h"

namespace {

// Sigma with rotations R1, R2 and, for the small sigmas (Shift), a shift by R3 instead of a
// rotation.
template <typename TOps, int R1, int R2, int R3, bool Shift>
inline typename TOps::V Sha512Sigma(typename TOps::V X) {
  const typename TOps::V Third = Shift ? TOps::template Shr64<R3>(X) : TOps::template Rotr64<R3>(X);
  return TOps::template Logic<0x96>(TOps::template Rotr64<R1>(X), TOps::template Rotr64<R2>(X),
                                    Third);
}

// Round T with the message word in W[T mod 16] (extended in place from T = 16 on). The
// registers rotate through the names instead of being moved: round T's a is the argument
// that round T + 1 takes as b.
template <typename TOps, int T, typename V = typename TOps::V>
inline void Sha512Round(V A, V B, V C, V& D, V E, V F, V G, V& H, V* W) {
  if constexpr (T >= 16)
    W[T & 15] = TOps::Add64(
        TOps::Add64(W[T & 15], Sha512Sigma<TOps, 1, 8, 7, true>(W[(T - 15) & 15])),
        TOps::Add64(W[(T - 7) & 15], Sha512Sigma<TOps, 19, 61, 6, true>(W[(T - 2) & 15])));
  const V Early =
      TOps::Add64(TOps::Add64(H, W[T & 15]), TOps::Set64(digest::sha512::RoundConstants[T]));
  const V Ch = TOps::template Logic<0xCA>(E, F, G);
  const V Maj = TOps::template Logic<0xE8>(A, B, C);
  const V T1 = TOps::Add64(TOps::Add64(Early, Sha512Sigma<TOps, 14, 18, 41, false>(E)), Ch);
  D = TOps::Add64(D, T1);
  H = TOps::Add64(T1, TOps::Add64(Sha512Sigma<TOps, 28, 34, 39, false>(A), Maj));
}

// Rounds T to T + 7 in every chain, each round taken by all chains before the next: R[c] is chain
// c's working a to h and W[c] its schedule.
template <typename TOps, int T, int Chains, typename V = typename TOps::V>
inline void Sha512Eight(V (&R)[Chains][8], V (&W)[Chains][16]) {
  for (int C = 0; C < Chains; ++C)
    Sha512Round<TOps, T>(R[C][0], R[C][1], R[C][2], R[C][3], R[C][4], R[C][5], R[C][6], R[C][7],
                         W[C]);
  for (int C = 0; C < Chains; ++C)
    Sha512Round<TOps, T + 1>(R[C][7], R[C][0], R[C][1], R[C][2], R[C][3], R[C][4], R[C][5], R[C][6],
                             W[C]);
  for (int C = 0; C < Chains; ++C)
    Sha512Round<TOps, T + 2>(R[C][6], R[C][7], R[C][0], R[C][1], R[C][2], R[C][3], R[C][4], R[C][5],
                             W[C]);
  for (int C = 0; C < Chains; ++C)
    Sha512Round<TOps, T + 3>(R[C][5], R[C][6], R[C][7], R[C][0], R[C][1], R[C][2], R[C][3], R[C][4],
                             W[C]);
  for (int C = 0; C < Chains; ++C)
    Sha512Round<TOps, T + 4>(R[C][4], R[C][5], R[C][6], R[C][7], R[C][0], R[C][1], R[C][2], R[C][3],
                             W[C]);
  for (int C = 0; C < Chains; ++C)
    Sha512Round<TOps, T + 5>(R[C][3], R[C][4], R[C][5], R[C][6], R[C][7], R[C][0], R[C][1], R[C][2],
                             W[C]);
  for (int C = 0; C < Chains; ++C)
    Sha512Round<TOps, T + 6>(R[C][2], R[C][3], R[C][4], R[C][5], R[C][6], R[C][7], R[C][0], R[C][1],
                             W[C]);
  for (int C = 0; C < Chains; ++C)
    Sha512Round<TOps, T + 7>(R[C][1], R[C][2], R[C][3], R[C][4], R[C][5], R[C][6], R[C][7], R[C][0],
                             W[C]);
}

template <typename TOps, int Chains, int... Is>
inline void Sha512AllRounds(typename TOps::V (&R)[Chains][8], typename TOps::V (&W)[Chains][16]) {
  (Sha512Eight<TOps, Is * 8, Chains>(R, W), ...);
}

// The lane kernel (TSha512LanesKernel): BlockCount 128-byte blocks of each lane's message, in
// Chains independent chains of a vector's lanes each.
template <typename TOps, int Chains>
void Sha512Lanes(uint64_t State[8][digest::MaxSha512Lanes], const uint8_t* const Data[],
                 size_t BlockCount) {
  using V = typename TOps::V;
  RunBlocks<TOps, 8, Chains>(State, Data, BlockCount, [](V(&S)[Chains][8], V(&W)[Chains][16]) {
    V R[Chains][8];
    for (int C = 0; C < Chains; ++C) {
      for (int I = 0; I < 16; ++I) W[C][I] = TOps::Swap64(W[C][I]);
      for (int I = 0; I < 8; ++I) R[C][I] = S[C][I];
    }
    Sha512AllRounds<TOps, Chains, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9>(R, W);
    for (int C = 0; C < Chains; ++C)
      for (int I = 0; I < 8; ++I) S[C][I] = TOps::Add64(S[C][I], R[C][I]);
  });
}

}  // namespace
