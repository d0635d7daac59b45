// MD5 in the sixteen 32-bit lanes of an AVX-512 register: sixteen messages at once, each lane
// its own state, rotations on vprold and the round functions on vpternlogd. Compiled with its own
// instruction-set flags; reached only through the dispatch.
// GCC 12 warns of the undefined vector its own AVX-512 headers start some intrinsics from.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include "digest/internal/digest_dispatch.h"
#include "digest/internal/md5_consts.h"

namespace {

using V = __m512i;

// The rows of sixteen lanes' 64-byte blocks turned into sixteen vectors of one message word each.
inline void Transpose(V R[16]) {
  V T[16], U[16];
  for (int I = 0; I < 16; I += 2) {
    T[I] = _mm512_unpacklo_epi32(R[I], R[I + 1]);
    T[I + 1] = _mm512_unpackhi_epi32(R[I], R[I + 1]);
  }
  // U[4g + p]: lanes 4g..4g+3, word 4q + p in 128-bit part q.
  for (int G = 0; G < 4; ++G) {
    U[4 * G + 0] = _mm512_unpacklo_epi64(T[4 * G], T[4 * G + 2]);
    U[4 * G + 1] = _mm512_unpackhi_epi64(T[4 * G], T[4 * G + 2]);
    U[4 * G + 2] = _mm512_unpacklo_epi64(T[4 * G + 1], T[4 * G + 3]);
    U[4 * G + 3] = _mm512_unpackhi_epi64(T[4 * G + 1], T[4 * G + 3]);
  }
  for (int P = 0; P < 4; ++P) {
    const V Even01 = _mm512_shuffle_i32x4(U[P], U[4 + P], 0x88);
    const V Odd01 = _mm512_shuffle_i32x4(U[P], U[4 + P], 0xdd);
    const V Even23 = _mm512_shuffle_i32x4(U[8 + P], U[12 + P], 0x88);
    const V Odd23 = _mm512_shuffle_i32x4(U[8 + P], U[12 + P], 0xdd);
    R[P] = _mm512_shuffle_i32x4(Even01, Even23, 0x88);
    R[8 + P] = _mm512_shuffle_i32x4(Even01, Even23, 0xdd);
    R[4 + P] = _mm512_shuffle_i32x4(Odd01, Odd23, 0x88);
    R[12 + P] = _mm512_shuffle_i32x4(Odd01, Odd23, 0xdd);
  }
}

// Step I: A = B + ((A + F(B, C, D) + K + X) <<< s), the sum of A, K and X first (it does not
// wait for B).
template <int I>
inline void Step(V& A, V B, V C, V D, const V* X) {
  constexpr int Imm = I < 16 ? 0xCA : I < 32 ? 0xE4 : I < 48 ? 0x96 : 0x39;
  const V Early = _mm512_add_epi32(
      A, _mm512_add_epi32(X[digest::md5::WordOf(I)],
                          _mm512_set1_epi32(static_cast<int>(digest::md5::SineConstants[I]))));
  const V Sum = _mm512_add_epi32(Early, _mm512_ternarylogic_epi32(B, C, D, Imm));
  constexpr int Rotation = digest::md5::RotationOf(I);  // an immediate, also unoptimised
  A = _mm512_add_epi32(B, _mm512_rol_epi32(Sum, Rotation));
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

void Md5LanesAvx512(uint32_t State[4][digest::MaxMd5Lanes], const uint8_t* const Data[],
                    size_t BlockCount) {
  V S[4];
  for (int W = 0; W < 4; ++W) S[W] = _mm512_loadu_si512(State[W]);
  for (size_t B = 0; B < BlockCount; ++B) {
    V X[16];
    for (int L = 0; L < 16; ++L) X[L] = _mm512_loadu_si512(Data[L] + 64 * B);
    Transpose(X);
    V A = S[0], Bv = S[1], C = S[2], D = S[3];
    AllSteps<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15>(A, Bv, C, D, X);
    S[0] = _mm512_add_epi32(S[0], A);
    S[1] = _mm512_add_epi32(S[1], Bv);
    S[2] = _mm512_add_epi32(S[2], C);
    S[3] = _mm512_add_epi32(S[3], D);
  }
  for (int W = 0; W < 4; ++W) _mm512_storeu_si512(State[W], S[W]);
}

}  // namespace

digest::TMd5LanesKernel digest::Md5LanesKernelAvx512() { return Md5LanesAvx512; }
