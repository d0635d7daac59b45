// Differential fuzzing of the digests: random data fed in random splits gives the same KELM CRC
// and SHA-512 as one call, and the SHA-512 agrees with OpenSSL's.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <openssl/evp.h>

#include "digest/kelmcrc.h"
#include "digest/sha512.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  // The first two bytes seed the split points; the rest is the message.
  uint32_t Seed = Data[0] | (Data[1] << 8);
  const uint8_t* Msg = Data + 2;
  const size_t Len = Size - 2;
  // Copy to an odd offset so the kernels also see misaligned input.
  std::vector<uint8_t> Buf(Len + 1);
  if (Len) std::memcpy(Buf.data() + 1, Msg, Len);
  const uint8_t* M = Buf.data() + 1;

  TSha512Context Whole, Split;
  TSha512Digest D1, D2;
  Sha512Init(Whole);
  Sha512Update(Whole, M, static_cast<int32_t>(Len));
  Sha512Final(Whole, D1);

  uint16_t CrcWhole = 0, CrcSplit = 0;
  for (size_t Pos = 0; Pos < Len;) {
    const size_t N = std::min<size_t>(Len - Pos, 65535);
    CrcWhole = CrcUpdate(M + Pos, static_cast<uint16_t>(N), CrcWhole);
    Pos += N;
  }
  Sha512Init(Split);
  for (size_t Pos = 0; Pos < Len;) {
    Seed = Seed * 1103515245u + 12345u;
    const size_t N = std::min<size_t>(Len - Pos, (Seed >> 16) % 300);
    Sha512Update16(Split, M + Pos, static_cast<uint16_t>(N));
    CrcSplit = CrcUpdate(M + Pos, static_cast<uint16_t>(N), CrcSplit);
    Pos += N;
  }
  Sha512Final(Split, D2);
  if (std::memcmp(D1, D2, 64) != 0 || CrcWhole != CrcSplit) std::abort();

  unsigned char Ref[64];
  unsigned int RefLen = 0;
  EVP_Digest(M, Len, Ref, &RefLen, EVP_sha512(), nullptr);
  if (RefLen != 64 || std::memcmp(D1, Ref, 64) != 0) std::abort();
  return 0;
}
