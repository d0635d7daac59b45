// How many files a run hashes at once: SUMBRIX_THREADS when set, else a choice from the CPUs the
// process may use and what the first file's disk and the page cache say. The choice itself is a
// pure function of those facts; HashThreadCount gathers them.
#pragma once

#include <cstddef>
#include <string>

#include "platform/disk.h"
#include "platform/platform.h"

// The most files hashed at once, whatever SUMBRIX_THREADS or the CPU count says.
inline constexpr size_t MaxHashThreads = 64;

// The count SUMBRIX_THREADS=Value asks for: decimal digits giving 1 to MaxHashThreads. 0 when
// Value is null (not set) or anything else; then Complaint (when given) receives the one-line
// message for standard error, or stays empty when Value is null.
size_t ParseThreadSetting(const char* Value, std::string* Complaint);

// What the thread count is chosen from.
struct TThreadFacts {
  size_t Setting = 0;       // SUMBRIX_THREADS's count; 0 when not set or not a count
  size_t Cpus = 1;          // the CPUs this process may use
  bool OnDisk = false;      // the first file lies on a disk the system describes (not tmpfs, ...)
  bool Rotational = false;  // the first file's disk calls itself rotational
  bool Virtual = false;     // that disk is a virtual machine's (whatever lies behind it)
  bool Cached = false;      // the first file's first bytes are in the page cache
};

// Files read at once, at least, from a disk that is not spinning when the data is not cached:
// those reads wait for the disk rather than for the CPUs, so more of them than CPUs keep it busy.
inline constexpr size_t ColdReaders = 8;

// The thread count for Facts: the setting when there is one; else one thread when the data must
// come from a real spinning disk (rotational, not virtual, not cached), where reads of several
// files at once make it seek; else every CPU, and at least ColdReaders when the data must come
// from a disk that is not spinning. Always 1 to MaxHashThreads.
size_t ChooseThreadCount(const TThreadFacts& Facts);

// True when Disk's vendor, model or driver names a virtual machine's disk (virtio, Xen,
// Hyper-V, VMware, QEMU, VirtualBox, a cloud's block store), which says rotational whatever is
// behind it.
bool IsVirtualDisk(const platform::TDiskIdentity& Disk);

// How much of the first file must be in the page cache for the run to count as cached.
inline constexpr size_t CachedProbeBytes = 1024 * 1024;

// Files hashed at once for a list whose first file is FirstFile: ChooseThreadCount of the facts,
// each looked up only when the ones before leave the choice open. A SUMBRIX_THREADS that is no
// count is ignored, with one line on standard error per process.
size_t HashThreadCount(const std::string& FirstFile);
