// SHA-512 block compression for CPUs with AVX2 and BMI2: the message schedule of two blocks
// in 256-bit registers, computed during the rounds of the pair before, the rounds in general
// registers. Compiled with its own instruction-set flags; reached only through the dispatch.
#include "internal/digest_dispatch.h"
#include "x86/sha512_vector.h"

namespace {

// The schedule's small sigmas; AVX2 has no 64-bit rotate, so shifts, except the byte rotate.
struct TSigmasAvx2 {
  static __m256i Small0(__m256i X) {
    const __m256i Ror8 = _mm256_set_epi64x(0x080f0e0d0c0b0a09, 0x0007060504030201,
                                           0x080f0e0d0c0b0a09, 0x0007060504030201);
    return _mm256_xor_si256(
        _mm256_xor_si256(_mm256_srli_epi64(X, 1), _mm256_slli_epi64(X, 63)),
        _mm256_xor_si256(_mm256_shuffle_epi8(X, Ror8), _mm256_srli_epi64(X, 7)));
  }
  static __m256i Small1(__m256i X) {
    return _mm256_xor_si256(
        _mm256_xor_si256(_mm256_xor_si256(_mm256_srli_epi64(X, 19), _mm256_slli_epi64(X, 45)),
                         _mm256_xor_si256(_mm256_srli_epi64(X, 61), _mm256_slli_epi64(X, 3))),
        _mm256_srli_epi64(X, 6));
  }
};

void Sha512BlocksAvx2(uint64_t Hash[8], const uint8_t* Blocks, size_t BlockCount) {
  CompressBlocksPipelined<TSigmasAvx2>(Hash, Blocks, BlockCount);
}

}  // namespace

digest::TSha512Kernel digest::Sha512KernelAvx2() { return Sha512BlocksAvx2; }
