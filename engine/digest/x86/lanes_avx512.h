// The vector operations of the AVX-512 lane kernels (md5_lanes_avx512.cpp,
// sha512_lanes_avx512.cpp): 512-bit registers, four 128-bit parts, rotations on vprold/vprorq and
// the functions of three inputs on vpternlog. Included only by kernel files compiled with
// AVX-512 F/BW; internal linkage, so the templates instantiated over TLaneOpsAvx512 stay in the
// including file and are never merged with another file's copy compiled for another instruction
// set.
#pragma once

#ifndef SUMBRIX_DIGEST_INTERNALS
#error "an internal header of engine/digest: include its public headers instead"
#endif

// GCC 12 warns of the undefined vector its own AVX-512 headers start some intrinsics from.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

#include <cstdint>

namespace {

struct TLaneOpsAvx512 {
  using V = __m512i;
  static constexpr int Bytes = 64;

  static V Load(const void* P) { return _mm512_loadu_si512(P); }
  static void Store(void* P, V X) { _mm512_storeu_si512(P, X); }
  static V Add32(V X, V Y) { return _mm512_add_epi32(X, Y); }
  static V Add64(V X, V Y) { return _mm512_add_epi64(X, Y); }
  static V Set32(uint32_t X) { return _mm512_set1_epi32(static_cast<int>(X)); }
  static V Set64(uint64_t X) { return _mm512_set1_epi64(static_cast<long long>(X)); }
  // The counts are template arguments so that they are immediates unoptimised too.
  template <int N>
  static V Rotl32(V X) {
    return _mm512_rol_epi32(X, N);
  }
  template <int N>
  static V Rotr64(V X) {
    return _mm512_ror_epi64(X, N);
  }
  template <int N>
  static V Shr64(V X) {
    return _mm512_srli_epi64(X, N);
  }
  // The bitwise function of three inputs with the truth table Imm.
  template <int Imm>
  static V Logic(V X, V Y, V Z) {
    return _mm512_ternarylogic_epi64(X, Y, Z, Imm);
  }

  // Each 64-bit word's bytes reversed (big-endian message words).
  static V Swap64(V X) {
    const V Order = _mm512_set_epi64(0x08090a0b0c0d0e0f, 0x0001020304050607, 0x08090a0b0c0d0e0f,
                                     0x0001020304050607, 0x08090a0b0c0d0e0f, 0x0001020304050607,
                                     0x08090a0b0c0d0e0f, 0x0001020304050607);
    return _mm512_shuffle_epi8(X, Order);
  }

  // The interleaves within each 128-bit part.
  static V Unpack32Lo(V X, V Y) { return _mm512_unpacklo_epi32(X, Y); }
  static V Unpack32Hi(V X, V Y) { return _mm512_unpackhi_epi32(X, Y); }
  static V Unpack64Lo(V X, V Y) { return _mm512_unpacklo_epi64(X, Y); }
  static V Unpack64Hi(V X, V Y) { return _mm512_unpackhi_epi64(X, Y); }
  // Out[q] gathers the 128-bit part q of In[0] to In[3], in that order.
  static void TransposeParts(const V In[4], V Out[4]) {
    const V Even01 = _mm512_shuffle_i32x4(In[0], In[1], 0x88);
    const V Odd01 = _mm512_shuffle_i32x4(In[0], In[1], 0xdd);
    const V Even23 = _mm512_shuffle_i32x4(In[2], In[3], 0x88);
    const V Odd23 = _mm512_shuffle_i32x4(In[2], In[3], 0xdd);
    Out[0] = _mm512_shuffle_i32x4(Even01, Even23, 0x88);
    Out[1] = _mm512_shuffle_i32x4(Odd01, Odd23, 0x88);
    Out[2] = _mm512_shuffle_i32x4(Even01, Even23, 0xdd);
    Out[3] = _mm512_shuffle_i32x4(Odd01, Odd23, 0xdd);
  }
};

}  // namespace
