// MD5 in the 32-bit lanes of AVX-512 registers: thirty-two messages at once as two independent
// chains of sixteen lanes, each lane its own state (md5_lanes.h over lanes_avx512.h); one chain
// alone leaves the units waiting on each step's latency. Compiled with its own instruction-set
// flags; reached only through the dispatch.
#include "digest/internal/digest_dispatch.h"
#include "lanes_avx512.h"
#include "md5_lanes.h"

digest::TMd5LanesKernel digest::Md5LanesKernelAvx512() {
  static_assert(digest::Md5LanesAvx512 == 2 * 16);
  return Md5Lanes<TLaneOpsAvx512, 2>;
}
