// SHA-512 block compression for CPUs with AVX-512VL: as the AVX2 kernel, with the schedule's
// sigmas on vprorq and vpternlogq. Compiled with its own instruction-set flags; reached only
// through the dispatch.
#include "internal/digest_dispatch.h"
#include "x86/sha512_vector.h"

namespace {

struct TSigmasAvx512 {
  static __m256i Small0(__m256i X) {
    return _mm256_ternarylogic_epi64(_mm256_ror_epi64(X, 1), _mm256_ror_epi64(X, 8),
                                     _mm256_srli_epi64(X, 7), 0x96);
  }
  static __m256i Small1(__m256i X) {
    return _mm256_ternarylogic_epi64(_mm256_ror_epi64(X, 19), _mm256_ror_epi64(X, 61),
                                     _mm256_srli_epi64(X, 6), 0x96);
  }
};

void Sha512BlocksAvx512(uint64_t Hash[8], const uint8_t* Blocks, size_t BlockCount) {
  CompressBlocksVector<TSigmasAvx512>(Hash, Blocks, BlockCount);
}

}  // namespace

digest::TSha512Kernel digest::Sha512KernelAvx512() { return Sha512BlocksAvx512; }
