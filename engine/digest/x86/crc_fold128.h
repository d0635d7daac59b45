// Carry-less-multiply folding of CRC-16/XMODEM over 128-bit lanes, and the final reduction
// to 16 bits (Barrett). Included only by kernel files compiled with PCLMULQDQ and SSE4.1;
// everything here has internal linkage, so each kernel file keeps its own copy.
//
// The CRC is not reflected: a 16-byte lane is loaded and byte-reversed so that its first
// byte is the most significant, bit i of the register being the coefficient of x^i. Folding
// a lane A over D bits uses A * x^D = A_hi * x^(D+64) + A_lo * x^D, both products taken
// modulo P in advance as 16-bit constants, so a folded lane never exceeds 80 bits.
#pragma once

#ifndef SUMBRIX_DIGEST_INTERNALS
#error "an internal header of engine/digest: include its public headers instead"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "internal/crc16_math.h"

namespace {

namespace crc16 = digest::crc16;

// Low qword x^(D+64) mod P, high qword x^D mod P.
template <unsigned D>
inline __m128i FoldConstants128() {
  return _mm_set_epi64x(crc16::XPow<D>, crc16::XPow<D + 64>);
}

inline __m128i ByteReverseMask128() {
  return _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

inline __m128i LoadLane(const uint8_t* P, __m128i Reverse) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P)), Reverse);
}

// Acc * x^D + Data (mod P, kept to 128 bits).
inline __m128i Fold128(__m128i Acc, __m128i K, __m128i Data) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(Acc, K, 0x01), _mm_clmulepi64_si128(Acc, K, 0x10)), Data);
}

// The register in the top 16 bits of a lane.
inline __m128i RegisterLane(uint16_t Crc) {
  return _mm_set_epi64x(static_cast<long long>(uint64_t{Crc} << 48), 0);
}

// Acc * x^16 mod P: the CRC register of a message whose folded residue is Acc.
inline uint16_t Reduce128(__m128i Acc) {
  const __m128i K64 = _mm_set_epi64x(0, crc16::XPow<64>);
  // 128 -> 80 bits, then 80 -> 64 bits, each by folding the high part over 64 bits.
  __m128i Y = _mm_xor_si128(_mm_clmulepi64_si128(Acc, K64, 0x01), _mm_move_epi64(Acc));
  Y = _mm_xor_si128(_mm_clmulepi64_si128(Y, K64, 0x01), _mm_move_epi64(Y));
  const uint64_t Z = static_cast<uint64_t>(_mm_cvtsi128_si64(Y));
  // Z * x^16 = Z_hi * x^48 + Z_lo * x^16, below 48 bits.
  const __m128i ZHi = _mm_cvtsi64_si128(static_cast<long long>(Z >> 32));
  const __m128i K48 = _mm_cvtsi64_si128(crc16::XPow<48>);
  const uint64_t W = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_clmulepi64_si128(ZHi, K48, 0))) ^
                     ((Z & 0xFFFFFFFF) << 16);
  // Barrett: q = floor(floor(W / x^16) * floor(x^48 / P) / x^32), remainder W - q * P.
  const __m128i Mu = _mm_cvtsi64_si128(static_cast<long long>(crc16::XPowDiv(48)));
  const __m128i Q = _mm_srli_epi64(
      _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(W >> 16)), Mu, 0), 32);
  const __m128i Poly = _mm_cvtsi64_si128(crc16::Poly);
  const uint64_t QP = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_clmulepi64_si128(Q, Poly, 0)));
  return static_cast<uint16_t>(W ^ QP);
}

// Folds Count bytes (a multiple of 16, at least 16) into the register Crc.
inline uint16_t FoldLanes128(const uint8_t* P, size_t Count, uint16_t Crc) {
  const __m128i Reverse = ByteReverseMask128();
  __m128i Acc = _mm_xor_si128(LoadLane(P, Reverse), RegisterLane(Crc));
  P += 16;
  Count -= 16;
  if (Count >= 112) {
    // Eight independent lanes, 128 bytes per step, then folded into one.
    __m128i X[8];
    X[0] = Acc;
    for (int I = 1; I < 8; ++I) X[I] = LoadLane(P + 16 * (I - 1), Reverse);
    P += 112;
    Count -= 112;
    const __m128i K1024 = FoldConstants128<1024>();
    while (Count >= 128) {
      for (int I = 0; I < 8; ++I) X[I] = Fold128(X[I], K1024, LoadLane(P + 16 * I, Reverse));
      P += 128;
      Count -= 128;
    }
    Acc = _mm_xor_si128(
        _mm_xor_si128(_mm_xor_si128(Fold128(X[0], FoldConstants128<896>(), X[7]),
                                    Fold128(X[1], FoldConstants128<768>(), _mm_setzero_si128())),
                      _mm_xor_si128(Fold128(X[2], FoldConstants128<640>(), _mm_setzero_si128()),
                                    Fold128(X[3], FoldConstants128<512>(), _mm_setzero_si128()))),
        _mm_xor_si128(_mm_xor_si128(Fold128(X[4], FoldConstants128<384>(), _mm_setzero_si128()),
                                    Fold128(X[5], FoldConstants128<256>(), _mm_setzero_si128())),
                      Fold128(X[6], FoldConstants128<128>(), _mm_setzero_si128())));
  }
  const __m128i K128 = FoldConstants128<128>();
  while (Count >= 16) {
    Acc = Fold128(Acc, K128, LoadLane(P, Reverse));
    P += 16;
    Count -= 16;
  }
  return Reduce128(Acc);
}

}  // namespace
