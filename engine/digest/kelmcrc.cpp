// The KELM CRC: CRC-16/XMODEM (polynomial 0x1021, initial 0, not reflected, no final XOR) and
// its token text.
#include "kelmcrc.h"

#include "internal/crc16_math.h"
#include "cpu_tiers.h"

namespace {

// Table 0 takes the byte through 8 steps with no zero bytes after it: Entry(1) is 0x1021.
consteval uint16_t Entry(unsigned I) { return digest::crc16::SliceEntry(0, I); }

}  // namespace

#define SUMBRIX_CRC4(I) Entry(I), Entry(I + 1), Entry(I + 2), Entry(I + 3)
#define SUMBRIX_CRC16(I) \
  SUMBRIX_CRC4(I), SUMBRIX_CRC4(I + 4), SUMBRIX_CRC4(I + 8), SUMBRIX_CRC4(I + 12)
#define SUMBRIX_CRC64(I) \
  SUMBRIX_CRC16(I), SUMBRIX_CRC16(I + 16), SUMBRIX_CRC16(I + 32), SUMBRIX_CRC16(I + 48)

// Blocks of 64 starting at 0, 64, 128 and 192 keep entry i at index i.
constinit const uint16_t CrcTable[256] = {SUMBRIX_CRC64(0), SUMBRIX_CRC64(64), SUMBRIX_CRC64(128),
                                          SUMBRIX_CRC64(192)};

#undef SUMBRIX_CRC64
#undef SUMBRIX_CRC16
#undef SUMBRIX_CRC4

constinit const char CrcTag[] = "CBC304027";

uint16_t CrcUpdate(const void* Data, uint16_t Count, uint16_t Crc) {
  // An empty run returns before the kernel is called, so Data is not read.
  if (Count == 0) return Crc;
  return digest::ActiveKernels().Crc(static_cast<const uint8_t*>(Data), Count, Crc);
}

std::string CrcToText(uint16_t Value) {
  std::string Text(5, '0');
  // Digits fill from the right over the zeros, so 123 gives "00123"; five places suffice because
  // Value is at most 65535.
  for (int I = 4; I >= 0 && Value != 0; --I) {
    Text[I] = static_cast<char>('0' + Value % 10);
    Value /= 10;
  }
  return Text;
}
