// SHA-512 in the four 64-bit lanes of an AVX2 register: four messages at once, each lane its own
// state. Compiled with its own instruction-set flags; reached only through the dispatch.
#include <immintrin.h>

#include "digest/internal/digest_dispatch.h"
#include "digest/internal/sha512_consts.h"

namespace {

using V = __m256i;

// Four rows of four 64-bit words (one per lane) turned into four vectors of one word each.
inline void Transpose4(V R[4]) {
  const V Lo01 = _mm256_unpacklo_epi64(R[0], R[1]), Hi01 = _mm256_unpackhi_epi64(R[0], R[1]);
  const V Lo23 = _mm256_unpacklo_epi64(R[2], R[3]), Hi23 = _mm256_unpackhi_epi64(R[2], R[3]);
  R[0] = _mm256_permute2x128_si256(Lo01, Lo23, 0x20);
  R[1] = _mm256_permute2x128_si256(Hi01, Hi23, 0x20);
  R[2] = _mm256_permute2x128_si256(Lo01, Lo23, 0x31);
  R[3] = _mm256_permute2x128_si256(Hi01, Hi23, 0x31);
}

template <int N>
inline V Rotr(V X) {
  return _mm256_or_si256(_mm256_srli_epi64(X, N), _mm256_slli_epi64(X, 64 - N));
}
inline V Xor3(V X, V Y, V Z) { return _mm256_xor_si256(_mm256_xor_si256(X, Y), Z); }
inline V BigSigma0(V X) { return Xor3(Rotr<28>(X), Rotr<34>(X), Rotr<39>(X)); }
inline V BigSigma1(V X) { return Xor3(Rotr<14>(X), Rotr<18>(X), Rotr<41>(X)); }
inline V SmallSigma0(V X) { return Xor3(Rotr<1>(X), Rotr<8>(X), _mm256_srli_epi64(X, 7)); }
inline V SmallSigma1(V X) { return Xor3(Rotr<19>(X), Rotr<61>(X), _mm256_srli_epi64(X, 6)); }

// Round T with the message word in W[T mod 16] (extended in place from T = 16 on). The
// registers rotate through the names instead of being moved: round T's a is the argument
// that round T + 1 takes as b.
template <int T>
inline void Round(V A, V B, V C, V& D, V E, V F, V G, V& H, V* W) {
  if constexpr (T >= 16)
    W[T & 15] = _mm256_add_epi64(_mm256_add_epi64(W[T & 15], SmallSigma0(W[(T - 15) & 15])),
                                 _mm256_add_epi64(W[(T - 7) & 15], SmallSigma1(W[(T - 2) & 15])));
  const V Early = _mm256_add_epi64(
      _mm256_add_epi64(H, W[T & 15]),
      _mm256_set1_epi64x(static_cast<long long>(digest::sha512::RoundConstants[T])));
  const V Ch = _mm256_xor_si256(G, _mm256_and_si256(E, _mm256_xor_si256(F, G)));
  const V Maj = _mm256_or_si256(_mm256_and_si256(A, B), _mm256_and_si256(C, _mm256_or_si256(A, B)));
  const V T1 = _mm256_add_epi64(_mm256_add_epi64(Early, BigSigma1(E)), Ch);
  D = _mm256_add_epi64(D, T1);
  H = _mm256_add_epi64(T1, _mm256_add_epi64(BigSigma0(A), Maj));
}

template <int T>
inline void Eight(V& A, V& B, V& C, V& D, V& E, V& F, V& G, V& H, V* W) {
  Round<T>(A, B, C, D, E, F, G, H, W);
  Round<T + 1>(H, A, B, C, D, E, F, G, W);
  Round<T + 2>(G, H, A, B, C, D, E, F, W);
  Round<T + 3>(F, G, H, A, B, C, D, E, W);
  Round<T + 4>(E, F, G, H, A, B, C, D, W);
  Round<T + 5>(D, E, F, G, H, A, B, C, W);
  Round<T + 6>(C, D, E, F, G, H, A, B, W);
  Round<T + 7>(B, C, D, E, F, G, H, A, W);
}

template <int... Is>
inline void AllRounds(V& A, V& B, V& C, V& D, V& E, V& F, V& G, V& H, V* W) {
  (Eight<Is * 8>(A, B, C, D, E, F, G, H, W), ...);
}

void Sha512LanesAvx2(uint64_t State[8][digest::MaxSha512Lanes], const uint8_t* const Data[],
                     size_t BlockCount) {
  const V Swap = _mm256_set_epi64x(0x08090a0b0c0d0e0f, 0x0001020304050607, 0x08090a0b0c0d0e0f,
                                   0x0001020304050607);
  V S[8];
  for (int W = 0; W < 8; ++W) S[W] = _mm256_loadu_si256(reinterpret_cast<const V*>(State[W]));
  for (size_t B = 0; B < BlockCount; ++B) {
    V W[16];
    for (int Q = 0; Q < 4; ++Q) {
      for (int L = 0; L < 4; ++L)
        W[4 * Q + L] = _mm256_loadu_si256(reinterpret_cast<const V*>(Data[L] + 128 * B + 32 * Q));
      Transpose4(W + 4 * Q);
    }
    for (int I = 0; I < 16; ++I) W[I] = _mm256_shuffle_epi8(W[I], Swap);
    V A = S[0], Bv = S[1], C = S[2], D = S[3], E = S[4], F = S[5], G = S[6], H = S[7];
    AllRounds<0, 1, 2, 3, 4, 5, 6, 7, 8, 9>(A, Bv, C, D, E, F, G, H, W);
    S[0] = _mm256_add_epi64(S[0], A);
    S[1] = _mm256_add_epi64(S[1], Bv);
    S[2] = _mm256_add_epi64(S[2], C);
    S[3] = _mm256_add_epi64(S[3], D);
    S[4] = _mm256_add_epi64(S[4], E);
    S[5] = _mm256_add_epi64(S[5], F);
    S[6] = _mm256_add_epi64(S[6], G);
    S[7] = _mm256_add_epi64(S[7], H);
  }
  for (int W = 0; W < 8; ++W) _mm256_storeu_si256(reinterpret_cast<V*>(State[W]), S[W]);
}

}  // namespace

digest::TSha512LanesKernel digest::Sha512LanesKernelAvx2() { return Sha512LanesAvx2; }
