// SHA-512 block compression in plain C++ for every CPU.
#include "digest_dispatch.h"
#include "sha512_scalar.h"

void digest::Sha512BlocksPortable(uint64_t Hash[8], const uint8_t* Blocks, size_t BlockCount) {
  CompressScalar(Hash, Blocks, BlockCount);
}
