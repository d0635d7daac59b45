// Compile-time arithmetic for the CRC-16/XMODEM generator 0x1021 (x^16 + x^12 + x^5 + 1):
// table entries and the folding and Barrett constants of the carry-less-multiply kernels.
// Everything here is evaluated at compile time, so no code of it is emitted into a kernel file.
#pragma once

#ifndef SUMBRIX_DIGEST_INTERNALS
#error "an internal header of engine/digest: include its public headers instead"
#endif

#include <array>
#include <cstdint>

namespace digest::crc16 {

inline constexpr uint32_t Poly = 0x11021;  // with the x^16 term

// x^N mod P, a polynomial of degree below 16.
constexpr uint16_t XPowMod(unsigned N) {
  uint32_t R = 1;
  for (unsigned I = 0; I < N; ++I) {
    R <<= 1;
    if (R & 0x10000) R ^= Poly;
  }
  return static_cast<uint16_t>(R);
}

// x^N mod P as a compile-time constant.
template <unsigned N>
inline constexpr uint16_t XPow = XPowMod(N);

// floor(x^N / P) for 16 <= N <= 63, bit i the coefficient of x^i.
consteval uint64_t XPowDiv(unsigned N) {
  // Long division of x^N by P, one quotient bit per step from the top.
  uint64_t Rem = uint64_t{1} << N;
  uint64_t Quot = 0;
  for (int Bit = static_cast<int>(N) - 16; Bit >= 0; --Bit) {
    if ((Rem >> (Bit + 16)) & 1) {
      Rem ^= uint64_t{Poly} << Bit;
      Quot |= uint64_t{1} << Bit;
    }
  }
  return Quot;
}

// Entry I of the slicing table K: byte I followed by K zero bytes, through the CRC
// (= I * x^(16 + 8K) mod P). Table 0 is the classic byte table.
consteval uint16_t SliceEntry(unsigned K, unsigned I) {
  uint32_t R = I << 8;
  for (unsigned Step = 0; Step < 8 * (K + 1); ++Step) {
    R <<= 1;
    if (R & 0x10000) R ^= Poly;
  }
  return static_cast<uint16_t>(R);
}

template <unsigned Count>
consteval std::array<std::array<uint16_t, 256>, Count> SliceTables() {
  std::array<std::array<uint16_t, 256>, Count> T{};
  for (unsigned K = 0; K < Count; ++K)
    for (unsigned I = 0; I < 256; ++I) T[K][I] = SliceEntry(K, I);
  return T;
}

}  // namespace digest::crc16
