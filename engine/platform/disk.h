// The platform layer's view of the disk under a file: what the disk says of itself, and whether
// a file's data already lies in the system's page cache. The thread count is chosen from these
// (engine/thread_policy.cpp); posix_disk.cpp implements them on Linux, windows_threads.cpp on
// Windows, where no disk is told.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// What the disk holding the file Path says of itself: whether it calls itself rotational, and
// its vendor, model and driver as the system names them (Linux: under /sys/block, the lowest
// disk of a mapped or assembled device); Known false when no disk can be told (Windows).
struct TDiskIdentity {
  bool Known = false;
  bool Rotational = false;
  std::string Vendor, Model, Driver;
};
TDiskIdentity DiskIdentityOf(const std::string& Path);

// Whether the first Bytes of the regular file Path (all of it when shorter) are in the system's
// page cache, so that reading them needs no disk: Cached, NotCached, or Unknown when the file is
// empty or no regular file, or the system cannot tell (Windows; a kernel without the probe).
// Reads at most those bytes, and only where the system offers no way to ask without reading.
// Probe names the one way to ask (the tests try each); by default the first the system offers.
enum class TCacheState { Unknown, NotCached, Cached };
enum class TCacheProbe { Best, Cachestat, Mapping, NoWaitRead };
TCacheState FileStartInCache(const std::string& Path, size_t Bytes,
                             TCacheProbe Probe = TCacheProbe::Best);

}  // namespace platform
