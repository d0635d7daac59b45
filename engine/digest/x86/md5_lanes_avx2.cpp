// MD5 in the 32-bit lanes of AVX2 registers: sixteen messages at once as two independent chains
// of eight lanes, each lane its own state (md5_lanes.h over lanes_avx2.h). Compiled with its own
// instruction-set flags; reached only through the dispatch.
#include "digest/internal/digest_dispatch.h"
#include "lanes_avx2.h"
#include "md5_lanes.h"

digest::TMd5LanesKernel digest::Md5LanesKernelAvx2() {
  static_assert(digest::Md5LanesAvx2 == 2 * 8);
  return Md5Lanes<TLaneOpsAvx2, 2>;
}
