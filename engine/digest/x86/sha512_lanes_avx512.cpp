// SHA-512 in the eight 64-bit lanes of an AVX-512 register: eight messages at once, each lane its
// own state, rotations on vprorq and choose, majority and the sigmas' sums on vpternlogq.
// Compiled with its own instruction-set flags; reached only through the dispatch.
// GCC 12 warns of the undefined vector its own AVX-512 headers start some intrinsics from.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include "digest/internal/digest_dispatch.h"
#include "digest/internal/sha512_consts.h"

namespace {

using V = __m512i;

// Eight rows of eight 64-bit words (one per lane) turned into eight vectors of one word each.
inline void Transpose8(V R[8]) {
  V U[8];
  // U[2g + p]: lanes 2g, 2g+1, word 2q + p in 128-bit part q.
  for (int G = 0; G < 4; ++G) {
    U[2 * G] = _mm512_unpacklo_epi64(R[2 * G], R[2 * G + 1]);
    U[2 * G + 1] = _mm512_unpackhi_epi64(R[2 * G], R[2 * G + 1]);
  }
  for (int P = 0; P < 2; ++P) {
    const V Even01 = _mm512_shuffle_i64x2(U[P], U[2 + P], 0x88);
    const V Odd01 = _mm512_shuffle_i64x2(U[P], U[2 + P], 0xdd);
    const V Even23 = _mm512_shuffle_i64x2(U[4 + P], U[6 + P], 0x88);
    const V Odd23 = _mm512_shuffle_i64x2(U[4 + P], U[6 + P], 0xdd);
    R[P] = _mm512_shuffle_i64x2(Even01, Even23, 0x88);
    R[4 + P] = _mm512_shuffle_i64x2(Even01, Even23, 0xdd);
    R[2 + P] = _mm512_shuffle_i64x2(Odd01, Odd23, 0x88);
    R[6 + P] = _mm512_shuffle_i64x2(Odd01, Odd23, 0xdd);
  }
}

inline V Sigma3(V X, V Y, V Z) { return _mm512_ternarylogic_epi64(X, Y, Z, 0x96); }
inline V BigSigma0(V X) {
  return Sigma3(_mm512_ror_epi64(X, 28), _mm512_ror_epi64(X, 34), _mm512_ror_epi64(X, 39));
}
inline V BigSigma1(V X) {
  return Sigma3(_mm512_ror_epi64(X, 14), _mm512_ror_epi64(X, 18), _mm512_ror_epi64(X, 41));
}
inline V SmallSigma0(V X) {
  return Sigma3(_mm512_ror_epi64(X, 1), _mm512_ror_epi64(X, 8), _mm512_srli_epi64(X, 7));
}
inline V SmallSigma1(V X) {
  return Sigma3(_mm512_ror_epi64(X, 19), _mm512_ror_epi64(X, 61), _mm512_srli_epi64(X, 6));
}

void Sha512LanesAvx512(uint64_t State[8][digest::MaxSha512Lanes], const uint8_t* const Data[],
                       size_t BlockCount) {
  // Each 64-bit word's bytes reversed: the message words are big-endian.
  const V Swap = _mm512_set_epi64(0x08090a0b0c0d0e0f, 0x0001020304050607, 0x08090a0b0c0d0e0f,
                                  0x0001020304050607, 0x08090a0b0c0d0e0f, 0x0001020304050607,
                                  0x08090a0b0c0d0e0f, 0x0001020304050607);
  V S[8];
  for (int W = 0; W < 8; ++W) S[W] = _mm512_loadu_si512(State[W]);
  for (size_t B = 0; B < BlockCount; ++B) {
    V W[16];
    for (int L = 0; L < 8; ++L) {
      W[L] = _mm512_loadu_si512(Data[L] + 128 * B);
      W[8 + L] = _mm512_loadu_si512(Data[L] + 128 * B + 64);
    }
    Transpose8(W);
    Transpose8(W + 8);
    for (int I = 0; I < 16; ++I) W[I] = _mm512_shuffle_epi8(W[I], Swap);
    V A = S[0], Bv = S[1], C = S[2], D = S[3], E = S[4], F = S[5], G = S[6], H = S[7];
    for (int T = 0; T < 80; ++T) {
      if (T >= 16) {
        // W[t] over W[t - 16] in a ring of sixteen.
        V& Wt = W[T & 15];
        Wt = _mm512_add_epi64(_mm512_add_epi64(Wt, SmallSigma0(W[(T - 15) & 15])),
                              _mm512_add_epi64(W[(T - 7) & 15], SmallSigma1(W[(T - 2) & 15])));
      }
      const V Early = _mm512_add_epi64(
          _mm512_add_epi64(H, W[T & 15]),
          _mm512_set1_epi64(static_cast<long long>(digest::sha512::RoundConstants[T])));
      const V T1 = _mm512_add_epi64(_mm512_add_epi64(Early, BigSigma1(E)),
                                    _mm512_ternarylogic_epi64(E, F, G, 0xCA));
      const V T2 = _mm512_add_epi64(BigSigma0(A), _mm512_ternarylogic_epi64(A, Bv, C, 0xE8));
      H = G;
      G = F;
      F = E;
      E = _mm512_add_epi64(D, T1);
      D = C;
      C = Bv;
      Bv = A;
      A = _mm512_add_epi64(T1, T2);
    }
    S[0] = _mm512_add_epi64(S[0], A);
    S[1] = _mm512_add_epi64(S[1], Bv);
    S[2] = _mm512_add_epi64(S[2], C);
    S[3] = _mm512_add_epi64(S[3], D);
    S[4] = _mm512_add_epi64(S[4], E);
    S[5] = _mm512_add_epi64(S[5], F);
    S[6] = _mm512_add_epi64(S[6], G);
    S[7] = _mm512_add_epi64(S[7], H);
  }
  for (int W = 0; W < 8; ++W) _mm512_storeu_si512(State[W], S[W]);
}

}  // namespace

digest::TSha512LanesKernel digest::Sha512LanesKernelAvx512() { return Sha512LanesAvx512; }
