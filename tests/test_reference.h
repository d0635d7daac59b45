// Reference data shared by the tests and benchmarks on every platform: seeded random bytes and
// a bit-at-a-time KELM CRC (CRC-16/XMODEM) that shares no code with the engine's kernels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace testsupport {

// Count bytes of a Mersenne Twister seeded with Seed: the same bytes on every run and platform.
inline std::string RandomBytes(size_t Count, uint32_t Seed) {
  std::mt19937 Gen(Seed);
  std::string S(Count, '\0');
  for (auto& C : S) C = static_cast<char>(Gen() & 0xFF);
  return S;
}

// The CRC of Data continued from Crc, one bit at a time: the independent reference of the KELM CRC.
inline uint16_t BitwiseCrc(std::string_view Data, uint16_t Crc = 0) {
  for (unsigned char B : Data) {
    Crc ^= static_cast<uint16_t>(B << 8);
    for (int I = 0; I < 8; ++I)
      Crc = static_cast<uint16_t>((Crc & 0x8000) ? (Crc << 1) ^ 0x1021 : Crc << 1);
  }
  return Crc;
}

}  // namespace testsupport
