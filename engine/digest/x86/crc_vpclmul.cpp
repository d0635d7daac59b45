// CRC-16/XMODEM by carry-less-multiply folding over 512-bit registers (VPCLMULQDQ with
// AVX-512): four registers of four lanes, 256 bytes per step. Compiled with its own
// instruction-set flags; reached only through the dispatch.
#include "x86/crc_fold128.h"
#include "internal/digest_dispatch.h"

namespace {

// Every lane folds over D bits.
template <unsigned D>
inline __m512i FoldConstants512() {
  const long long Lo = crc16::XPow<D + 64>, Hi = crc16::XPow<D>;
  return _mm512_set_epi64(Hi, Lo, Hi, Lo, Hi, Lo, Hi, Lo);
}

inline __m512i LoadLanes(const uint8_t* P, __m512i Reverse) {
  return _mm512_shuffle_epi8(_mm512_loadu_si512(P), Reverse);
}

inline __m512i Fold512(__m512i Acc, __m512i K, __m512i Data) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(Acc, K, 0x01),
                                   _mm512_clmulepi64_epi128(Acc, K, 0x10), Data, 0x96);
}

uint16_t CrcVpclmul(const uint8_t* P, size_t Count, uint16_t Crc) {
  if (Count < 128) return digest::CrcPortable(P, Count, Crc);  // tables win below 128 bytes
  const size_t Head = Count % 16;
  Crc = digest::CrcPortable(P, Head, Crc);
  P += Head;
  Count -= Head;
  if (Count < 256) return FoldLanes128(P, Count, Crc);

  const __m512i Reverse = _mm512_set4_epi64(0x0001020304050607, 0x08090A0B0C0D0E0F,
                                            0x0001020304050607, 0x08090A0B0C0D0E0F);
  // Lane 0 of the first register holds the first 16 bytes, which meet the register.
  __m512i Z0 = _mm512_xor_si512(LoadLanes(P, Reverse), _mm512_zextsi128_si512(RegisterLane(Crc)));
  __m512i Z1 = LoadLanes(P + 64, Reverse);
  __m512i Z2 = LoadLanes(P + 128, Reverse);
  __m512i Z3 = LoadLanes(P + 192, Reverse);
  P += 256;
  Count -= 256;
  const __m512i K2048 = FoldConstants512<2048>();
  while (Count >= 256) {
    Z0 = Fold512(Z0, K2048, LoadLanes(P, Reverse));
    Z1 = Fold512(Z1, K2048, LoadLanes(P + 64, Reverse));
    Z2 = Fold512(Z2, K2048, LoadLanes(P + 128, Reverse));
    Z3 = Fold512(Z3, K2048, LoadLanes(P + 192, Reverse));
    P += 256;
    Count -= 256;
  }
  __m512i Z =
      _mm512_ternarylogic_epi64(Fold512(Z0, FoldConstants512<1536>(), Z3),
                                Fold512(Z1, FoldConstants512<1024>(), _mm512_setzero_si512()),
                                Fold512(Z2, FoldConstants512<512>(), _mm512_setzero_si512()), 0x96);
  const __m512i K512 = FoldConstants512<512>();
  while (Count >= 64) {
    Z = Fold512(Z, K512, LoadLanes(P, Reverse));
    P += 64;
    Count -= 64;
  }
  // Lane j (first bytes in lane 0) is followed by 3 - j lanes: fold each over that distance
  // (lane 3 only by its own halves: x^64 and x^0) and add the four.
  const __m512i KLanes =
      _mm512_set_epi64(crc16::XPow<0>, crc16::XPow<64>, crc16::XPow<128>, crc16::XPow<192>,
                       crc16::XPow<256>, crc16::XPow<320>, crc16::XPow<384>, crc16::XPow<448>);
  const __m512i F = _mm512_xor_si512(_mm512_clmulepi64_epi128(Z, KLanes, 0x01),
                                     _mm512_clmulepi64_epi128(Z, KLanes, 0x10));
  // (The zero-masking forms avoid GCC 12's false "may be used uninitialized" in its headers.)
  const __m512i F2 = _mm512_xor_si512(F, _mm512_maskz_shuffle_i64x2(0xFF, F, F, 0x4E));
  const __m512i F4 = _mm512_xor_si512(F2, _mm512_maskz_shuffle_i64x2(0xFF, F2, F2, 0xB1));
  __m128i Acc = _mm512_maskz_extracti32x4_epi32(0xF, F4, 0);
  const __m128i K128 = FoldConstants128<128>();
  while (Count >= 16) {
    Acc = Fold128(Acc, K128, LoadLane(P, ByteReverseMask128()));
    P += 16;
    Count -= 16;
  }
  return Reduce128(Acc);
}

}  // namespace

digest::TCrcKernel digest::CrcKernelVpclmul() { return CrcVpclmul; }
