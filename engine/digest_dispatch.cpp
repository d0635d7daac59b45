// The one place that maps the CPU's features to digest kernels, once per process.
#include "digest_dispatch.h"

#include <cstdlib>
#include <cstring>

namespace digest {
namespace {

const TDigestKernels PortableKernels{TCpuTier::Portable, "portable", "slicing-by-16",
                                     "portable", CrcPortable, Sha512BlocksPortable};

const TDigestKernels* Choose() {
  return &PortableKernels;
}

}  // namespace

const TDigestKernels* KernelsFor(TCpuTier Tier) {
  return Tier == TCpuTier::Portable ? &PortableKernels : nullptr;
}

const TDigestKernels& ActiveKernels() {
  static const TDigestKernels* const Active = Choose();
  return *Active;
}

}  // namespace digest
