// MD5 in the eight 32-bit lanes of an AVX2 register: eight messages at once, each lane its own
// state. Compiled with its own instruction-set flags; reached only through the dispatch.
#include <immintrin.h>

#include "digest/internal/digest_dispatch.h"
#include "digest/internal/md5_consts.h"

namespace {

using V = __m256i;

// Eight rows of eight 32-bit words (one per lane) turned into eight vectors of one word each.
inline void Transpose8(V R[8]) {
  V T[8], U[8];
  for (int I = 0; I < 8; I += 2) {
    T[I] = _mm256_unpacklo_epi32(R[I], R[I + 1]);
    T[I + 1] = _mm256_unpackhi_epi32(R[I], R[I + 1]);
  }
  // U[4g + p]: lanes 4g..4g+3, word 4q + p in 128-bit part q.
  for (int G = 0; G < 2; ++G) {
    U[4 * G + 0] = _mm256_unpacklo_epi64(T[4 * G], T[4 * G + 2]);
    U[4 * G + 1] = _mm256_unpackhi_epi64(T[4 * G], T[4 * G + 2]);
    U[4 * G + 2] = _mm256_unpacklo_epi64(T[4 * G + 1], T[4 * G + 3]);
    U[4 * G + 3] = _mm256_unpackhi_epi64(T[4 * G + 1], T[4 * G + 3]);
  }
  for (int P = 0; P < 4; ++P) {
    R[P] = _mm256_permute2x128_si256(U[P], U[4 + P], 0x20);
    R[4 + P] = _mm256_permute2x128_si256(U[P], U[4 + P], 0x31);
  }
}

template <int N>
inline V Rotl(V X) {
  return _mm256_or_si256(_mm256_slli_epi32(X, N), _mm256_srli_epi32(X, 32 - N));
}

template <int I>
inline V Round(V B, V C, V D) {
  if constexpr (I < 16)
    return _mm256_xor_si256(D, _mm256_and_si256(B, _mm256_xor_si256(C, D)));
  else if constexpr (I < 32)
    return _mm256_xor_si256(C, _mm256_and_si256(D, _mm256_xor_si256(B, C)));
  else if constexpr (I < 48)
    return _mm256_xor_si256(_mm256_xor_si256(B, C), D);
  else
    return _mm256_xor_si256(C, _mm256_or_si256(B, _mm256_xor_si256(D, _mm256_set1_epi32(-1))));
}

template <int I>
inline void Step(V& A, V B, V C, V D, const V* X) {
  const V Early = _mm256_add_epi32(
      A, _mm256_add_epi32(X[digest::md5::WordOf(I)],
                          _mm256_set1_epi32(static_cast<int>(digest::md5::SineConstants[I]))));
  const V Sum = _mm256_add_epi32(Early, Round<I>(B, C, D));
  A = _mm256_add_epi32(B, Rotl<digest::md5::RotationOf(I)>(Sum));
}

template <int I>
inline void Four(V& A, V& B, V& C, V& D, const V* X) {
  Step<I>(A, B, C, D, X);
  Step<I + 1>(D, A, B, C, X);
  Step<I + 2>(C, D, A, B, X);
  Step<I + 3>(B, C, D, A, X);
}

template <int... Is>
inline void AllSteps(V& A, V& B, V& C, V& D, const V* X) {
  (Four<Is * 4>(A, B, C, D, X), ...);
}

void Md5LanesAvx2(uint32_t State[4][digest::MaxMd5Lanes], const uint8_t* const Data[],
                  size_t BlockCount) {
  V S[4];
  for (int W = 0; W < 4; ++W) S[W] = _mm256_loadu_si256(reinterpret_cast<const V*>(State[W]));
  for (size_t B = 0; B < BlockCount; ++B) {
    V X[16];
    for (int L = 0; L < 8; ++L) {
      X[L] = _mm256_loadu_si256(reinterpret_cast<const V*>(Data[L] + 64 * B));
      X[8 + L] = _mm256_loadu_si256(reinterpret_cast<const V*>(Data[L] + 64 * B + 32));
    }
    Transpose8(X);
    Transpose8(X + 8);
    V A = S[0], Bv = S[1], C = S[2], D = S[3];
    AllSteps<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15>(A, Bv, C, D, X);
    S[0] = _mm256_add_epi32(S[0], A);
    S[1] = _mm256_add_epi32(S[1], Bv);
    S[2] = _mm256_add_epi32(S[2], C);
    S[3] = _mm256_add_epi32(S[3], D);
  }
  for (int W = 0; W < 4; ++W) _mm256_storeu_si256(reinterpret_cast<V*>(State[W]), S[W]);
}

}  // namespace

digest::TMd5LanesKernel digest::Md5LanesKernelAvx2() { return Md5LanesAvx2; }
