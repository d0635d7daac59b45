// MD5 (RFC 1321) of this library's own: the block function and an incremental context on it.
// It carries on from any state, so a file hashed in vector lanes is finished here from its
// lane's state; the library's MD5 (md5.h) remains the one for whole files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace digest {

// Processes BlockCount consecutive 64-byte blocks into State (RFC 1321's A, B, C, D).
void Md5BlocksPortable(uint32_t State[4], const uint8_t* Blocks, size_t BlockCount);

struct TMd5Context {
  uint32_t State[4];
  uint64_t Length;  // bytes absorbed
  uint8_t Buffer[64];
  size_t Index;  // bytes held in Buffer
};

void Md5Init(TMd5Context& Ctx);
// The context of a message whose first Length bytes (a multiple of 64) gave State.
void Md5Resume(TMd5Context& Ctx, const uint32_t State[4], uint64_t Length);
void Md5Update(TMd5Context& Ctx, const void* Data, size_t Count);
// Pads and writes the 16-byte digest; the context is cleared.
void Md5Final(TMd5Context& Ctx, uint8_t Digest[16]);

}  // namespace digest
