// The kernels' entry points, which the dispatch (digest_dispatch.cpp) gathers into the tiers of
// cpu_tiers.h. Internal to digest/: the kernel files and the dispatch include it.
#pragma once

#ifndef SUMBRIX_DIGEST_INTERNALS
#error "an internal header of engine/digest: include its public headers instead"
#endif

#include <cstddef>
#include <cstdint>

#include "digest/cpu_tiers.h"

namespace digest {

// The portable kernels, built for every CPU.
uint16_t CrcPortable(const uint8_t* Data, size_t Count, uint16_t Crc);
void Sha512BlocksPortable(uint64_t Hash[8], const uint8_t* Blocks, size_t BlockCount);
void Md5StreamsPortable(uint32_t (*State)[4], const uint8_t* const Data[], size_t BlockCount,
                        int Count);

// The x86-64 kernels (x86/), each in its own file with its own instruction-set flags (built when
// SUMBRIX_X86_KERNELS is defined); call them only on a CPU that has those instructions.
// The MD5 lane kernels' lanes: two chains of a register's 32-bit lanes each.
inline constexpr int Md5LanesAvx2 = 16;
inline constexpr int Md5LanesAvx512 = 32;
TCrcKernel CrcKernelPclmul();                  // PCLMULQDQ, SSE4.1
TCrcKernel CrcKernelVpclmul();                 // VPCLMULQDQ, AVX-512 F/BW/VL
TSha512Kernel Sha512KernelAvx2();              // AVX2, BMI1, BMI2
TSha512Kernel Sha512KernelAvx512();            // AVX-512 F/VL, AVX2, BMI1, BMI2
TMd5LanesKernel Md5LanesKernelAvx2();          // Md5LanesAvx2 lanes, AVX2
TMd5LanesKernel Md5LanesKernelAvx512();        // Md5LanesAvx512 lanes, AVX-512 F
TSha512LanesKernel Sha512LanesKernelAvx2();    // 4 lanes, AVX2
TSha512LanesKernel Sha512LanesKernelAvx512();  // 8 lanes, AVX-512 F/BW

}  // namespace digest
