// CRC-16/XMODEM by slicing: sixteen bytes per step through sixteen constant tables,
// plain C++ for every CPU.
#include "internal/crc16_math.h"
#include "internal/digest_dispatch.h"

namespace {

constexpr auto Tables = digest::crc16::SliceTables<16>();

}  // namespace

uint16_t digest::CrcPortable(const uint8_t* P, size_t Count, uint16_t Crc) {
  // Byte I of a 16-byte step is followed by 15 - I bytes, so it goes through table 15 - I;
  // the register meets the first two bytes.
  while (Count >= 16) {
    Crc = static_cast<uint16_t>(
        Tables[15][P[0] ^ (Crc >> 8)] ^ Tables[14][P[1] ^ (Crc & 0xFF)] ^ Tables[13][P[2]] ^
        Tables[12][P[3]] ^ Tables[11][P[4]] ^ Tables[10][P[5]] ^ Tables[9][P[6]] ^ Tables[8][P[7]] ^
        Tables[7][P[8]] ^ Tables[6][P[9]] ^ Tables[5][P[10]] ^ Tables[4][P[11]] ^ Tables[3][P[12]] ^
        Tables[2][P[13]] ^ Tables[1][P[14]] ^ Tables[0][P[15]]);
    P += 16;
    Count -= 16;
  }
  while (Count-- > 0) Crc = static_cast<uint16_t>((Crc << 8) ^ Tables[0][(Crc >> 8) ^ *P++]);
  return Crc;
}
