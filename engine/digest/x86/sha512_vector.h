// SHA-512 block compression (FIPS 180-4) with the message schedule in 256-bit registers:
// two blocks at a time, each 128-bit lane holding two words of one block. The schedule
// (with the round constants added) runs sixteen words ahead of the rounds of the first
// block, interleaved with them; the second block's rounds then read it from the stack. In
// the pipelined form the next pair's schedule runs through all rounds of the current pair.
// The rounds use general registers with BMI1/BMI2 (andn, rorx), the additions ordered for
// a dependency chain of four operations a round. Included only by kernel files compiled
// with AVX2 and BMI2; the sigma functions of the schedule come from the including file
// (TSigmas). Internal linkage.
#pragma once

#ifndef SUMBRIX_DIGEST_INTERNALS
#error "an internal header of engine/digest: include its public headers instead"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "internal/sha512_consts.h"

namespace {

// The round constants as the schedule adds them: K[2j], K[2j+1] in both lanes.
struct alignas(32) TPairedConstants {
  uint64_t V[160];
};

constexpr TPairedConstants MakePairedConstants() {
  TPairedConstants T{};
  for (int J = 0; J < 40; ++J) {
    T.V[4 * J + 0] = T.V[4 * J + 2] = digest::sha512::RoundConstants[2 * J];
    T.V[4 * J + 1] = T.V[4 * J + 3] = digest::sha512::RoundConstants[2 * J + 1];
  }
  return T;
}

alignas(32) constexpr TPairedConstants PairedConstants = MakePairedConstants();

// A rotate of this file's own rather than std::rotr: a library template instantiated here
// would be a weak symbol compiled for AVX2/BMI2 that the linker may also hand to baseline
// code (it does in unoptimised builds).
template <int N>
inline uint64_t Rotr(uint64_t X) {
  return (X >> N) | (X << (64 - N));
}

inline uint64_t VBigSigma0(uint64_t X) { return Rotr<28>(X) ^ Rotr<34>(X) ^ Rotr<39>(X); }
inline uint64_t VBigSigma1(uint64_t X) { return Rotr<14>(X) ^ Rotr<18>(X) ^ Rotr<41>(X); }

// Keeps the compiler from reassociating a sum across this point, so the additions happen in
// the order written.
#define SHA512V_KEEP(x) asm("" : "+r"(x))

// One round with W + K given, arranged so that neither e nor a waits more than four
// dependent operations for the next round's value: d + h + W + K (ready early) and Ch go in
// before Sigma1(e), and Maj(a, b, c) = (b & c) + (a & (b ^ c)) (the two parts share no
// bit), less the old d, before Sigma0(a); b ^ c and b & c are kept from the previous round.
// Ab and AnB receive a ^ b and a & b; Bc and BnC hold the previous values.
#define SHA512V_ROUND(a, b, c, d, e, f, g, h, WK, Ab, Bc, AnB, BnC) \
  do {                                                              \
    uint64_t Dhk = d + h + (WK);                                    \
    SHA512V_KEEP(Dhk);                                              \
    uint64_t X = Dhk + (e & f) + (~e & g);                          \
    SHA512V_KEEP(X);                                                \
    const uint64_t NewE = X + VBigSigma1(e);                        \
    uint64_t Z = BnC - d + (Bc & a);                                \
    SHA512V_KEEP(Z);                                                \
    Ab = a ^ b;                                                     \
    uint64_t Y = NewE + Z;                                          \
    SHA512V_KEEP(Y);                                                \
    AnB = a & b;                                                    \
    h = Y + VBigSigma0(a);                                          \
    d = NewE;                                                       \
  } while (0)

// Sixteen rounds from WK (words at WK[4i/2 + i%2] for round i of the group), calling
// Step(k) after every second round.
#define SHA512V_SIXTEEN(WK, Step)                                \
  SHA512V_ROUND(a, b, c, d, e, f, g, h, WK[0], M0, M1, N0, N1);  \
  SHA512V_ROUND(h, a, b, c, d, e, f, g, WK[1], M1, M0, N1, N0);  \
  Step(0);                                                       \
  SHA512V_ROUND(g, h, a, b, c, d, e, f, WK[4], M0, M1, N0, N1);  \
  SHA512V_ROUND(f, g, h, a, b, c, d, e, WK[5], M1, M0, N1, N0);  \
  Step(1);                                                       \
  SHA512V_ROUND(e, f, g, h, a, b, c, d, WK[8], M0, M1, N0, N1);  \
  SHA512V_ROUND(d, e, f, g, h, a, b, c, WK[9], M1, M0, N1, N0);  \
  Step(2);                                                       \
  SHA512V_ROUND(c, d, e, f, g, h, a, b, WK[12], M0, M1, N0, N1); \
  SHA512V_ROUND(b, c, d, e, f, g, h, a, WK[13], M1, M0, N1, N0); \
  Step(3);                                                       \
  SHA512V_ROUND(a, b, c, d, e, f, g, h, WK[16], M0, M1, N0, N1); \
  SHA512V_ROUND(h, a, b, c, d, e, f, g, WK[17], M1, M0, N1, N0); \
  Step(4);                                                       \
  SHA512V_ROUND(g, h, a, b, c, d, e, f, WK[20], M0, M1, N0, N1); \
  SHA512V_ROUND(f, g, h, a, b, c, d, e, WK[21], M1, M0, N1, N0); \
  Step(5);                                                       \
  SHA512V_ROUND(e, f, g, h, a, b, c, d, WK[24], M0, M1, N0, N1); \
  SHA512V_ROUND(d, e, f, g, h, a, b, c, WK[25], M1, M0, N1, N0); \
  Step(6);                                                       \
  SHA512V_ROUND(c, d, e, f, g, h, a, b, WK[28], M0, M1, N0, N1); \
  SHA512V_ROUND(b, c, d, e, f, g, h, a, WK[29], M1, M0, N1, N0); \
  Step(7)

#define SHA512V_NO_STEP(K) ((void)0)

// Schedule words 2j and 2j+1 of both blocks into ring slot K (j = K mod 8), plus constants.
#define SHA512V_STEP(K)                                                                         \
  do {                                                                                          \
    X[K] = _mm256_add_epi64(                                                                    \
        _mm256_add_epi64(X[K], TSigmas::Small0(_mm256_alignr_epi8(X[((K) + 1) & 7], X[K], 8))), \
        _mm256_add_epi64(_mm256_alignr_epi8(X[((K) + 5) & 7], X[((K) + 4) & 7], 8),             \
                         TSigmas::Small1(X[((K) + 7) & 7])));                                   \
    _mm256_store_si256(                                                                         \
        reinterpret_cast<__m256i*>(Out + 4 * (K)),                                              \
        _mm256_add_epi64(X[K],                                                                  \
                         _mm256_load_si256(reinterpret_cast<const __m256i*>(Kp + 4 * (K)))));   \
  } while (0)

// Loads the words of blocks A and B into the schedule ring X (A in the low lanes) and
// stores their first sixteen words plus constants to WK.
inline void LoadPair(__m256i X[8], uint64_t* WK, const uint8_t* A, const uint8_t* B) {
  const __m256i Swap = _mm256_set_epi64x(0x08090a0b0c0d0e0f, 0x0001020304050607, 0x08090a0b0c0d0e0f,
                                         0x0001020304050607);
  for (int K = 0; K < 8; ++K) {
    X[K] = _mm256_shuffle_epi8(
        _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(B + 16 * K)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(A + 16 * K))),
        Swap);
    _mm256_store_si256(
        reinterpret_cast<__m256i*>(WK + 4 * K),
        _mm256_add_epi64(
            X[K], _mm256_load_si256(reinterpret_cast<const __m256i*>(PairedConstants.V + 4 * K))));
  }
}

// Compresses block A and, when Two, block B after it.
template <typename TSigmas, bool Two>
inline void CompressVector(uint64_t Hash[8], const uint8_t* A, const uint8_t* B) {
  alignas(32) uint64_t WK[160];
  __m256i X[8];
  LoadPair(X, WK, A, B);

  uint64_t a = Hash[0], b = Hash[1], c = Hash[2], d = Hash[3];
  uint64_t e = Hash[4], f = Hash[5], g = Hash[6], h = Hash[7];
  uint64_t M0, M1 = b ^ c, N0, N1 = b & c;
  for (int Group = 0; Group < 4; ++Group) {
    const uint64_t* W = WK + 32 * Group;
    uint64_t* Out = WK + 32 * (Group + 1);
    const uint64_t* Kp = PairedConstants.V + 32 * (Group + 1);
    SHA512V_SIXTEEN(W, SHA512V_STEP);
  }
  SHA512V_SIXTEEN((WK + 128), SHA512V_NO_STEP);
  Hash[0] += a;
  Hash[1] += b;
  Hash[2] += c;
  Hash[3] += d;
  Hash[4] += e;
  Hash[5] += f;
  Hash[6] += g;
  Hash[7] += h;

  if constexpr (Two) {
    a = Hash[0], b = Hash[1], c = Hash[2], d = Hash[3];
    e = Hash[4], f = Hash[5], g = Hash[6], h = Hash[7];
    M1 = b ^ c;
    N1 = b & c;
    for (int Group = 0; Group < 5; ++Group) {
      const uint64_t* W = WK + 32 * Group + 2;
      SHA512V_SIXTEEN(W, SHA512V_NO_STEP);
    }
    Hash[0] += a;
    Hash[1] += b;
    Hash[2] += c;
    Hash[3] += d;
    Hash[4] += e;
    Hash[5] += f;
    Hash[6] += g;
    Hash[7] += h;
  }
}

template <typename TSigmas>
inline void CompressBlocksVector(uint64_t Hash[8], const uint8_t* P, size_t BlockCount) {
  for (; BlockCount >= 2; BlockCount -= 2, P += 256)
    CompressVector<TSigmas, true>(Hash, P, P + 128);
  if (BlockCount == 1) CompressVector<TSigmas, false>(Hash, P, P);
}

// The first or the second half of a group's eight schedule steps.
#define SHA512V_STEP_FIRST(K)               \
  do {                                      \
    if constexpr ((K) < 4) SHA512V_STEP(K); \
  } while (0)
#define SHA512V_STEP_SECOND(K)               \
  do {                                       \
    if constexpr ((K) >= 4) SHA512V_STEP(K); \
  } while (0)

// As CompressBlocksVector, but the schedule of the next pair of blocks is spread over all
// 160 rounds of the current pair, four steps a group of sixteen rounds, rather than over
// the first block's rounds: better where the schedule costs many instructions (the last
// pair schedules itself again, unused).
template <typename TSigmas>
inline void CompressBlocksPipelined(uint64_t Hash[8], const uint8_t* P, size_t BlockCount) {
  if (BlockCount >= 2) {
    alignas(32) uint64_t Sched[2][160];
    __m256i X[8];
    LoadPair(X, Sched[0], P, P + 128);
    for (int Group = 0; Group < 4; ++Group) {
      uint64_t* Out = Sched[0] + 32 * (Group + 1);
      const uint64_t* Kp = PairedConstants.V + 32 * (Group + 1);
      SHA512V_STEP(0);
      SHA512V_STEP(1);
      SHA512V_STEP(2);
      SHA512V_STEP(3);
      SHA512V_STEP(4);
      SHA512V_STEP(5);
      SHA512V_STEP(6);
      SHA512V_STEP(7);
    }
    for (int Cur = 0; BlockCount >= 2; BlockCount -= 2, P += 256, Cur ^= 1) {
      const uint8_t* NextP = BlockCount >= 4 ? P + 256 : P;
      uint64_t* Next = Sched[Cur ^ 1];
      const uint64_t* W = Sched[Cur];
      LoadPair(X, Next, NextP, NextP + 128);
      uint64_t a = Hash[0], b = Hash[1], c = Hash[2], d = Hash[3];
      uint64_t e = Hash[4], f = Hash[5], g = Hash[6], h = Hash[7];
      uint64_t M0, M1 = b ^ c, N0, N1 = b & c;
      // Groups 2Q and 2Q + 1 of the ten (five of each block), with schedule steps
      // 8Q .. 8Q + 7 of the next pair.
      for (int Q = 0; Q < 4; ++Q) {
        uint64_t* Out = Next + 32 * (Q + 1);
        const uint64_t* Kp = PairedConstants.V + 32 * (Q + 1);
        const uint64_t* W0 = Q < 2 ? W + 64 * Q : Q == 2 ? W + 128 : W + 34;
        SHA512V_SIXTEEN(W0, SHA512V_STEP_FIRST);
        if (Q == 2) {
          Hash[0] += a;
          Hash[1] += b;
          Hash[2] += c;
          Hash[3] += d;
          Hash[4] += e;
          Hash[5] += f;
          Hash[6] += g;
          Hash[7] += h;
          a = Hash[0], b = Hash[1], c = Hash[2], d = Hash[3];
          e = Hash[4], f = Hash[5], g = Hash[6], h = Hash[7];
          M1 = b ^ c;
          N1 = b & c;
        }
        const uint64_t* W1 = Q < 2 ? W + 64 * Q + 32 : W + 64 * (Q - 2) + 2;
        SHA512V_SIXTEEN(W1, SHA512V_STEP_SECOND);
      }
      for (int Group = 3; Group < 5; ++Group) {
        const uint64_t* Wg = W + 32 * Group + 2;
        SHA512V_SIXTEEN(Wg, SHA512V_NO_STEP);
      }
      Hash[0] += a;
      Hash[1] += b;
      Hash[2] += c;
      Hash[3] += d;
      Hash[4] += e;
      Hash[5] += f;
      Hash[6] += g;
      Hash[7] += h;
    }
  }
  if (BlockCount == 1) CompressVector<TSigmas, false>(Hash, P, P);
}

}  // namespace
