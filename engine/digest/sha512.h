// SHA-512 as defined by FIPS 180-4: an incremental context with init, update and final.
#pragma once

#include <cstdint>

struct TSha512Context {
  uint64_t Hash[8];       // working hash H0..H7
  uint32_t BitLength[4];  // message length in bits, least significant word first
  uint8_t Buffer[128];    // partly filled message block
  int32_t Index;          // bytes held in Buffer
};

using TSha512Digest = uint8_t[64];

// Clears the context and loads the initial hash words.
void Sha512Init(TSha512Context& Ctx);
// Absorbs Count (>= 0) bytes.
void Sha512Update(TSha512Context& Ctx, const void* Data, int32_t Count);
// Absorbs Count bytes; the count of a file block (at most 65535).
void Sha512Update16(TSha512Context& Ctx, const void* Data, uint16_t Count);
// Pads, writes the 64-byte digest and clears the context.
void Sha512Final(TSha512Context& Ctx, TSha512Digest& Digest);
