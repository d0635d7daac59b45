// SHA-512 in the four 64-bit lanes of an AVX2 register: four messages at once, each lane its own
// state (sha512_lanes.h over lanes_avx2.h). Compiled with its own instruction-set flags; reached
// only through the dispatch.
#include "digest/internal/digest_dispatch.h"
#include "lanes_avx2.h"
#include "sha512_lanes.h"

digest::TSha512LanesKernel digest::Sha512LanesKernelAvx2() { return Sha512Lanes<TLaneOpsAvx2, 1>; }
