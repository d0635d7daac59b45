// MD5 in the sixteen 32-bit lanes of an AVX-512 register: sixteen messages at once, each lane its
// own state (md5_lanes.h over lanes_avx512.h). Compiled with its own instruction-set flags;
// reached only through the dispatch.
#include "digest/internal/digest_dispatch.h"
#include "lanes_avx512.h"
#include "md5_lanes.h"

digest::TMd5LanesKernel digest::Md5LanesKernelAvx512() { return Md5Lanes<TLaneOpsAvx512>; }
