// The instruction-set features of this CPU that the digest kernels use, as the operating
// system lets programs use them.
#pragma once

#ifndef SUMBRIX_DIGEST_INTERNALS
#error "an internal header of engine/digest: include its public headers instead"
#endif

namespace digest {

struct TCpuFeatures {
  bool Ssse3 = false, Sse41 = false, Pclmul = false;
  bool Avx = false, Avx2 = false, Bmi1 = false, Bmi2 = false;
  bool Avx512F = false, Avx512BW = false, Avx512VL = false, Vpclmul = false;
};

// Read once; a feature whose registers the operating system does not save counts as absent.
const TCpuFeatures& CpuFeatures();

}  // namespace digest
