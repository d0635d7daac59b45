// CRC-16/XMODEM by carry-less-multiply folding over 128-bit lanes (PCLMULQDQ, SSE4.1).
// Compiled with its own instruction-set flags; reached only through the dispatch.
#include "x86/crc_fold128.h"
#include "internal/digest_dispatch.h"

namespace {

uint16_t CrcPclmul(const uint8_t* P, size_t Count, uint16_t Crc) {
  if (Count < 128) return digest::CrcPortable(P, Count, Crc);  // tables win below 128 bytes
  // The odd head goes through the tables, leaving whole lanes.
  const size_t Head = Count % 16;
  Crc = digest::CrcPortable(P, Head, Crc);
  return FoldLanes128(P + Head, Count - Head, Crc);
}

}  // namespace

digest::TCrcKernel digest::CrcKernelPclmul() { return CrcPclmul; }
