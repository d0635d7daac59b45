// MD5 in the eight 32-bit lanes of an AVX2 register: eight messages at once, each lane its own
// state (md5_lanes.h over lanes_avx2.h). Compiled with its own instruction-set flags; reached
// only through the dispatch.
#include "digest/internal/digest_dispatch.h"
#include "lanes_avx2.h"
#include "md5_lanes.h"

digest::TMd5LanesKernel digest::Md5LanesKernelAvx2() { return Md5Lanes<TLaneOpsAvx2>; }
