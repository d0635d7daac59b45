// SHA-512 block compression for CPUs with AVX512: compiled with its own instruction-set
// flags; reached only through the dispatch.
#include "digest_dispatch.h"
#include "sha512_scalar.h"

namespace {

void Sha512BlocksAvx512(uint64_t Hash[8], const uint8_t* Blocks, size_t BlockCount) {
  CompressScalar(Hash, Blocks, BlockCount);
}

}  // namespace

digest::TSha512Kernel digest::Sha512KernelAvx512() { return Sha512BlocksAvx512; }
