// SHA-512 in the eight 64-bit lanes of an AVX-512 register: eight messages at once, each lane its
// own state (sha512_lanes.h over lanes_avx512.h). One chain: its rounds already keep the vector
// units busy, and a second chain of eight more lanes measured no faster. Compiled with its own
// instruction-set flags; reached only through the dispatch.
#include "digest/internal/digest_dispatch.h"
#include "lanes_avx512.h"
#include "sha512_lanes.h"

digest::TSha512LanesKernel digest::Sha512LanesKernelAvx512() {
  return Sha512Lanes<TLaneOpsAvx512, 1>;
}
