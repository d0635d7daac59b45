// SHA-512 block compression (FIPS 180-4) on general registers: the eighty rounds unrolled
// sixteen at a time over a rolling sixteen-word message schedule. Internal linkage: each
// kernel file that includes it compiles its own copy with its own instruction set.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "sha512_consts.h"

namespace {

using digest::sha512::RoundConstants;

inline uint64_t LoadBigEndian64(const uint8_t* P) {
  return (uint64_t{P[0]} << 56) | (uint64_t{P[1]} << 48) | (uint64_t{P[2]} << 40) |
         (uint64_t{P[3]} << 32) | (uint64_t{P[4]} << 24) | (uint64_t{P[5]} << 16) |
         (uint64_t{P[6]} << 8) | uint64_t{P[7]};
}

inline uint64_t BigSigma0(uint64_t X) { return std::rotr(X, 28) ^ std::rotr(X, 34) ^ std::rotr(X, 39); }
inline uint64_t BigSigma1(uint64_t X) { return std::rotr(X, 14) ^ std::rotr(X, 18) ^ std::rotr(X, 41); }
inline uint64_t SmallSigma0(uint64_t X) { return std::rotr(X, 1) ^ std::rotr(X, 8) ^ (X >> 7); }
inline uint64_t SmallSigma1(uint64_t X) { return std::rotr(X, 19) ^ std::rotr(X, 61) ^ (X >> 6); }

// One round; the caller rotates the roles of the eight working variables.
#define SHA512_ROUND(a, b, c, d, e, f, g, h, I, Wi)                                  \
  do {                                                                             \
    const uint64_t T1 = h + BigSigma1(e) + (g ^ (e & (f ^ g))) + RoundConstants[I] + (Wi); \
    const uint64_t T2 = BigSigma0(a) + ((a & b) | (c & (a | b)));                  \
    d += T1;                                                                       \
    h = T1 + T2;                                                                   \
  } while (0)

// Schedule word of slot J (0..15) for a round past the first sixteen, in the ring W.
#define SHA512_NEXT(J)                                                                   \
  (W[(J) & 15] += SmallSigma1(W[((J) - 2) & 15]) + W[((J) - 7) & 15] + SmallSigma0(W[((J) - 15) & 15]))

// Eight rounds from round Base + J; J (0 or 8) also picks the schedule slots.
#define SHA512_EIGHT(Base, J, Word)                                         \
  SHA512_ROUND(a, b, c, d, e, f, g, h, (Base) + (J) + 0, Word((J) + 0)); \
  SHA512_ROUND(h, a, b, c, d, e, f, g, (Base) + (J) + 1, Word((J) + 1)); \
  SHA512_ROUND(g, h, a, b, c, d, e, f, (Base) + (J) + 2, Word((J) + 2)); \
  SHA512_ROUND(f, g, h, a, b, c, d, e, (Base) + (J) + 3, Word((J) + 3)); \
  SHA512_ROUND(e, f, g, h, a, b, c, d, (Base) + (J) + 4, Word((J) + 4)); \
  SHA512_ROUND(d, e, f, g, h, a, b, c, (Base) + (J) + 5, Word((J) + 5)); \
  SHA512_ROUND(c, d, e, f, g, h, a, b, (Base) + (J) + 6, Word((J) + 6)); \
  SHA512_ROUND(b, c, d, e, f, g, h, a, (Base) + (J) + 7, Word((J) + 7))

#define SHA512_LOADED(J) (W[(J)] = LoadBigEndian64(Block + 8 * (J)))

// Compresses BlockCount blocks; the rounds take the schedule one word at a time.
inline void CompressScalar(uint64_t Hash[8], const uint8_t* Block, size_t BlockCount) {
  for (; BlockCount > 0; --BlockCount, Block += 128) {
    uint64_t W[16];
    uint64_t a = Hash[0], b = Hash[1], c = Hash[2], d = Hash[3];
    uint64_t e = Hash[4], f = Hash[5], g = Hash[6], h = Hash[7];
    SHA512_EIGHT(0, 0, SHA512_LOADED);
    SHA512_EIGHT(0, 8, SHA512_LOADED);
    for (int Base = 16; Base < 80; Base += 16) {
      SHA512_EIGHT(Base, 0, SHA512_NEXT);
      SHA512_EIGHT(Base, 8, SHA512_NEXT);
    }
    Hash[0] += a; Hash[1] += b; Hash[2] += c; Hash[3] += d;
    Hash[4] += e; Hash[5] += f; Hash[6] += g; Hash[7] += h;
  }
}

#undef SHA512_LOADED
#undef SHA512_EIGHT
#undef SHA512_NEXT

}  // namespace
