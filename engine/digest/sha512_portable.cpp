// SHA-512 block compression (FIPS 180-4) in plain C++ for every CPU: the eighty rounds
// unrolled sixteen at a time over a rolling sixteen-word message schedule.
#include <bit>

#include "internal/digest_dispatch.h"
#include "internal/sha512_consts.h"

namespace {

using digest::sha512::RoundConstants;

inline uint64_t LoadBigEndian64(const uint8_t* P) {
  return (uint64_t{P[0]} << 56) | (uint64_t{P[1]} << 48) | (uint64_t{P[2]} << 40) |
         (uint64_t{P[3]} << 32) | (uint64_t{P[4]} << 24) | (uint64_t{P[5]} << 16) |
         (uint64_t{P[6]} << 8) | uint64_t{P[7]};
}

// The sigmas with the rotations nested (rotr(x, 28) ^ rotr(x, 34) ^ rotr(x, 39) =
// rotr(x ^ rotr(x ^ rotr(x, 5), 6), 28)): fewer register copies where a rotate overwrites
// its operand.
inline uint64_t BigSigma0(uint64_t X) {
  return std::rotr(X ^ std::rotr(X ^ std::rotr(X, 5), 6), 28);
}
inline uint64_t BigSigma1(uint64_t X) {
  return std::rotr(X ^ std::rotr(X ^ std::rotr(X, 23), 4), 14);
}
inline uint64_t SmallSigma0(uint64_t X) { return std::rotr(X ^ std::rotr(X, 7), 1) ^ (X >> 7); }
inline uint64_t SmallSigma1(uint64_t X) { return std::rotr(X ^ std::rotr(X, 42), 19) ^ (X >> 6); }

// One round; the caller rotates the roles of the eight working variables. Maj reuses the
// previous round's a ^ b, which is this round's b ^ c: Ab receives a ^ b, Bc holds the
// previous value.
#define SHA512_ROUND(a, b, c, d, e, f, g, h, I, Wi, Ab, Bc)                                \
  do {                                                                                     \
    const uint64_t T1 = h + BigSigma1(e) + (g ^ (e & (f ^ g))) + RoundConstants[I] + (Wi); \
    Ab = a ^ b;                                                                            \
    const uint64_t T2 = BigSigma0(a) + ((Ab & Bc) ^ b);                                    \
    d += T1;                                                                               \
    h = T1 + T2;                                                                           \
  } while (0)

// Schedule word of slot J (0..15) for a round past the first sixteen, in the ring W.
#define SHA512_NEXT(J) \
  (W[(J)&15] += SmallSigma1(W[((J)-2) & 15]) + W[((J)-7) & 15] + SmallSigma0(W[((J)-15) & 15]))

// Eight rounds from round Base + J; J (0 or 8) also picks the schedule slots.
#define SHA512_EIGHT(Base, J, Word)                                              \
  SHA512_ROUND(a, b, c, d, e, f, g, h, (Base) + (J) + 0, Word((J) + 0), M0, M1); \
  SHA512_ROUND(h, a, b, c, d, e, f, g, (Base) + (J) + 1, Word((J) + 1), M1, M0); \
  SHA512_ROUND(g, h, a, b, c, d, e, f, (Base) + (J) + 2, Word((J) + 2), M0, M1); \
  SHA512_ROUND(f, g, h, a, b, c, d, e, (Base) + (J) + 3, Word((J) + 3), M1, M0); \
  SHA512_ROUND(e, f, g, h, a, b, c, d, (Base) + (J) + 4, Word((J) + 4), M0, M1); \
  SHA512_ROUND(d, e, f, g, h, a, b, c, (Base) + (J) + 5, Word((J) + 5), M1, M0); \
  SHA512_ROUND(c, d, e, f, g, h, a, b, (Base) + (J) + 6, Word((J) + 6), M0, M1); \
  SHA512_ROUND(b, c, d, e, f, g, h, a, (Base) + (J) + 7, Word((J) + 7), M1, M0)

#define SHA512_LOADED(J) (W[(J)] = LoadBigEndian64(Block + 8 * (J)))

}  // namespace

void digest::Sha512BlocksPortable(uint64_t Hash[8], const uint8_t* Block, size_t BlockCount) {
  for (; BlockCount > 0; --BlockCount, Block += 128) {
    uint64_t W[16];
    uint64_t a = Hash[0], b = Hash[1], c = Hash[2], d = Hash[3];
    uint64_t e = Hash[4], f = Hash[5], g = Hash[6], h = Hash[7];
    uint64_t M0, M1 = b ^ c;
    SHA512_EIGHT(0, 0, SHA512_LOADED);
    SHA512_EIGHT(0, 8, SHA512_LOADED);
    for (int Base = 16; Base < 80; Base += 16) {
      SHA512_EIGHT(Base, 0, SHA512_NEXT);
      SHA512_EIGHT(Base, 8, SHA512_NEXT);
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
