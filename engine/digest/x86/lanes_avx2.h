// The vector operations of the AVX2 lane kernels (md5_lanes_avx2.cpp, sha512_lanes_avx2.cpp):
// 256-bit registers, two 128-bit parts. Included only by kernel files compiled with AVX2;
// internal linkage, so the templates instantiated over TLaneOpsAvx2 stay in the including file
// and are never merged with another file's copy compiled for another instruction set.
#pragma once

#ifndef SUMBRIX_DIGEST_INTERNALS
#error "an internal header of engine/digest: include its public headers instead"
#endif

#include <immintrin.h>

#include <cstdint>

namespace {

struct TLaneOpsAvx2 {
  using V = __m256i;
  static constexpr int Bytes = 32;

  static V Load(const void* P) { return _mm256_loadu_si256(static_cast<const V*>(P)); }
  static void Store(void* P, V X) { _mm256_storeu_si256(static_cast<V*>(P), X); }
  static V Add32(V X, V Y) { return _mm256_add_epi32(X, Y); }
  static V Add64(V X, V Y) { return _mm256_add_epi64(X, Y); }
  static V Set32(uint32_t X) { return _mm256_set1_epi32(static_cast<int>(X)); }
  static V Set64(uint64_t X) { return _mm256_set1_epi64x(static_cast<long long>(X)); }
  template <int N>
  static V Rotl32(V X) {
    return _mm256_or_si256(_mm256_slli_epi32(X, N), _mm256_srli_epi32(X, 32 - N));
  }
  template <int N>
  static V Rotr64(V X) {
    return _mm256_or_si256(_mm256_srli_epi64(X, N), _mm256_slli_epi64(X, 64 - N));
  }
  template <int N>
  static V Shr64(V X) {
    return _mm256_srli_epi64(X, N);
  }

  // The bitwise function of three inputs with the truth table Imm (as vpternlog numbers it),
  // for the tables the kernels use.
  template <int Imm>
  static V Logic(V X, V Y, V Z) {
    static_assert(Imm == 0xCA || Imm == 0xE4 || Imm == 0x96 || Imm == 0x39 || Imm == 0xE8);
    if constexpr (Imm == 0xCA)  // X ? Y : Z
      return _mm256_xor_si256(Z, _mm256_and_si256(X, _mm256_xor_si256(Y, Z)));
    else if constexpr (Imm == 0xE4)  // Z ? X : Y
      return _mm256_xor_si256(Y, _mm256_and_si256(Z, _mm256_xor_si256(X, Y)));
    else if constexpr (Imm == 0x96)  // X ^ Y ^ Z
      return _mm256_xor_si256(_mm256_xor_si256(X, Y), Z);
    else if constexpr (Imm == 0x39)  // Y ^ (X | ~Z)
      return _mm256_xor_si256(Y, _mm256_or_si256(X, _mm256_xor_si256(Z, _mm256_set1_epi32(-1))));
    else  // majority
      return _mm256_or_si256(_mm256_and_si256(X, Y), _mm256_and_si256(Z, _mm256_or_si256(X, Y)));
  }

  // Each 64-bit word's bytes reversed (big-endian message words).
  static V Swap64(V X) {
    const V Order = _mm256_set_epi64x(0x08090a0b0c0d0e0f, 0x0001020304050607, 0x08090a0b0c0d0e0f,
                                      0x0001020304050607);
    return _mm256_shuffle_epi8(X, Order);
  }

  // The interleaves within each 128-bit part.
  static V Unpack32Lo(V X, V Y) { return _mm256_unpacklo_epi32(X, Y); }
  static V Unpack32Hi(V X, V Y) { return _mm256_unpackhi_epi32(X, Y); }
  static V Unpack64Lo(V X, V Y) { return _mm256_unpacklo_epi64(X, Y); }
  static V Unpack64Hi(V X, V Y) { return _mm256_unpackhi_epi64(X, Y); }
  // Out[q] gathers the 128-bit part q of In[0] and In[1], in that order.
  static void TransposeParts(const V In[2], V Out[2]) {
    Out[0] = _mm256_permute2x128_si256(In[0], In[1], 0x20);
    Out[1] = _mm256_permute2x128_si256(In[0], In[1], 0x31);
  }
};

}  // namespace
