// The lane kernels' block loop and message loads: one 16-word block from each lane's message,
// turned from rows (a lane's words side by side) into sixteen vectors of one word each (lane i in
// element i). Written once over the ops of a lane kernel file (lanes_avx2.h, lanes_avx512.h);
// included only by those files, internal linkage.
#pragma once

#ifndef SUMBRIX_DIGEST_INTERNALS
#error "an internal header of engine/digest: include its public headers instead"
#endif

#include <cstddef>
#include <cstdint>

namespace {

// R: as many rows as a vector has words of WordBytes (4 or 8), row i lane i's next vector of
// words; turned in place into a vector per word. Within each 128-bit part by interleaves, then
// the 128-bit parts across vectors.
template <typename TOps, int WordBytes>
inline void TransposeRows(typename TOps::V R[]) {
  using V = typename TOps::V;
  constexpr int PartWords = 16 / WordBytes, Parts = TOps::Bytes / 16;
  // U[PartWords * g + p]: lanes PartWords * g onwards, word PartWords * q + p in part q.
  V U[PartWords * Parts];
  if constexpr (WordBytes == 4) {
    V T[4 * Parts];
    for (int I = 0; I < 4 * Parts; I += 2) {
      T[I] = TOps::Unpack32Lo(R[I], R[I + 1]);
      T[I + 1] = TOps::Unpack32Hi(R[I], R[I + 1]);
    }
    for (int G = 0; G < Parts; ++G) {
      U[4 * G + 0] = TOps::Unpack64Lo(T[4 * G], T[4 * G + 2]);
      U[4 * G + 1] = TOps::Unpack64Hi(T[4 * G], T[4 * G + 2]);
      U[4 * G + 2] = TOps::Unpack64Lo(T[4 * G + 1], T[4 * G + 3]);
      U[4 * G + 3] = TOps::Unpack64Hi(T[4 * G + 1], T[4 * G + 3]);
    }
  } else {
    static_assert(WordBytes == 8);
    for (int G = 0; G < Parts; ++G) {
      U[2 * G] = TOps::Unpack64Lo(R[2 * G], R[2 * G + 1]);
      U[2 * G + 1] = TOps::Unpack64Hi(R[2 * G], R[2 * G + 1]);
    }
  }
  for (int P = 0; P < PartWords; ++P) {
    V In[Parts], Out[Parts];
    for (int G = 0; G < Parts; ++G) In[G] = U[PartWords * G + P];
    TOps::TransposeParts(In, Out);
    for (int Q = 0; Q < Parts; ++Q) R[PartWords * Q + P] = Out[Q];
  }
}

// W[i]: word i of the block at Offset in each lane's message, lane l from Data[l].
template <typename TOps, int WordBytes>
inline void LoadWords(typename TOps::V W[16], const uint8_t* const Data[], size_t Offset) {
  constexpr int Lanes = TOps::Bytes / WordBytes;
  for (int Q = 0; Q < 16 / Lanes; ++Q) {
    for (int L = 0; L < Lanes; ++L)
      W[Lanes * Q + L] = TOps::Load(Data[L] + Offset + TOps::Bytes * Q);
    TransposeRows<TOps, WordBytes>(W + Lanes * Q);
  }
}

// The state (StateWords rows of words, lane i at column i) in vectors for the whole run, as Chains
// independent groups of a vector's lanes (chain c: lanes c * Lanes onwards); for each block
// Compress(S, W) updates every chain's state S[c] from its block's words W[c], the feed-forward
// included. The chains share no result, so the CPU overlaps their rounds' latencies.
template <typename TOps, int StateWords, int Chains, typename TWord, size_t Columns,
          typename TCompress>
inline void RunBlocks(TWord (*State)[Columns], const uint8_t* const Data[], size_t BlockCount,
                      TCompress Compress) {
  using V = typename TOps::V;
  constexpr int Lanes = TOps::Bytes / static_cast<int>(sizeof(TWord));
  static_assert(Lanes * Chains <= static_cast<int>(Columns));
  V S[Chains][StateWords];
  for (int C = 0; C < Chains; ++C)
    for (int I = 0; I < StateWords; ++I) S[C][I] = TOps::Load(State[I] + Lanes * C);
  for (size_t B = 0; B < BlockCount; ++B) {
    V W[Chains][16];
    for (int C = 0; C < Chains; ++C)
      LoadWords<TOps, sizeof(TWord)>(W[C], Data + Lanes * C, 16 * sizeof(TWord) * B);
    Compress(S, W);
  }
  for (int C = 0; C < Chains; ++C)
    for (int I = 0; I < StateWords; ++I) TOps::Store(State[I] + Lanes * C, S[C][I]);
}

}  // namespace
