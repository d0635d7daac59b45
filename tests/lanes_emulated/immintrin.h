// The AVX-512 intrinsics in portable C++ (SIMDe), found before the compiler's own header: the
// AVX-512 lane kernels then run in a test on any CPU.
#pragma once

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

#ifndef _mm512_shuffle_i64x2
// The same 128-bit parts as the 32-bit form moves.
#define _mm512_shuffle_i64x2(a, b, imm) _mm512_shuffle_i32x4(a, b, imm)
#endif
