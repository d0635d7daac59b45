// The scalar MD5 rounds (RFC 1321), written once for the single-stream block function
// (md5_blocks.cpp) and the interleaved streams (md5_streams.cpp): the 64 steps of a block in N
// independent streams, each step taken by every stream in turn so that the CPU overlaps their
// dependency chains.
#pragma once

#ifndef SUMBRIX_DIGEST_INTERNALS
#error "an internal header of engine/digest: include its public headers instead"
#endif

#include <cstdint>

#include "md5_consts.h"

namespace digest::md5 {

inline uint32_t Rotl(uint32_t X, int N) { return (X << N) | (X >> (32 - N)); }

inline uint32_t LoadLe32(const uint8_t* P) {
  return uint32_t{P[0]} | uint32_t{P[1]} << 8 | uint32_t{P[2]} << 16 | uint32_t{P[3]} << 24;
}

// Step I: A = B + ((A + F(B, C, D) + X[k] + T[i]) <<< s), unrolled at compile time so that every
// rotation and word index is a constant. X is anything that gives word k as X[k].
template <int I, typename TWords>
inline void ScalarStep(uint32_t& A, uint32_t B, uint32_t C, uint32_t D, const TWords& X) {
  // What does not wait for B goes into the sum first; G as (B & D) + (C & ~D), whose two
  // parts share no bit.
  uint32_t Sum = A + SineConstants[I] + X[WordOf(I)];
  if constexpr (I < 16)
    Sum += D ^ (B & (C ^ D));
  else if constexpr (I < 32)
    Sum = Sum + (C & ~D) + (B & D);
  else if constexpr (I < 48)
    Sum += B ^ C ^ D;
  else
    Sum += C ^ (B | ~D);
  A = B + Rotl(Sum, RotationOf(I));
}

// Steps I to I + 3 in every stream: R[s] is stream s's working A, B, C, D and X[s] its words.
template <int I, int N, typename TWords>
inline void ScalarFour(uint32_t (&R)[N][4], const TWords (&X)[N]) {
  for (int S = 0; S < N; ++S) ScalarStep<I>(R[S][0], R[S][1], R[S][2], R[S][3], X[S]);
  for (int S = 0; S < N; ++S) ScalarStep<I + 1>(R[S][3], R[S][0], R[S][1], R[S][2], X[S]);
  for (int S = 0; S < N; ++S) ScalarStep<I + 2>(R[S][2], R[S][3], R[S][0], R[S][1], X[S]);
  for (int S = 0; S < N; ++S) ScalarStep<I + 3>(R[S][1], R[S][2], R[S][3], R[S][0], X[S]);
}

template <int N, typename TWords, int... Is>
inline void ScalarSteps(uint32_t (&R)[N][4], const TWords (&X)[N]) {
  (ScalarFour<Is * 4>(R, X), ...);
}

// One block in each of N streams: State[s] += the 64 steps of X[s] from State[s].
template <int N, typename TWords>
inline void ScalarBlock(uint32_t (&State)[N][4], const TWords (&X)[N]) {
  uint32_t R[N][4];
  for (int S = 0; S < N; ++S)
    for (int W = 0; W < 4; ++W) R[S][W] = State[S][W];
  ScalarSteps<N, TWords, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15>(R, X);
  for (int S = 0; S < N; ++S)
    for (int W = 0; W < 4; ++W) State[S][W] += R[S][W];
}

}  // namespace digest::md5
