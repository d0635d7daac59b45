// Tests of the thread-count policy: the choice over its facts as a table, the names of virtual
// disks, the page-cache probe on real files (cached, evicted, empty, no regular file, a FIFO),
// and the whole policy on a file just written.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"
#include "thread_policy.h"

namespace {

using testsupport::ReadFile;
using testsupport::TTempDir;

TEST(ThreadPolicy, ChoiceTable) {
  struct TCase {
    size_t Setting, Cpus;
    bool OnDisk, Rotational, Virtual, Cached;
    size_t Threads;
  };
  for (const TCase& C : {
           // No disk to tell of (tmpfs, procfs): every CPU.
           TCase{0, 13, false, false, false, false, 13},
           TCase{0, 2, false, false, false, true, 2},
           TCase{0, 1, false, false, false, false, 1},
           TCase{0, 0, false, false, false, false, 1},
           TCase{0, 200, false, false, false, true, MaxHashThreads},
           // A real spinning disk: one reader unless the data is cached.
           TCase{0, 13, true, true, false, false, 1},
           TCase{0, 13, true, true, false, true, 13},
           TCase{0, 2, true, true, false, true, 2},
           // A disk that serves parallel reads (flash, or a virtual machine's that says
           // rotational): every CPU, and at least ColdReaders while the data must come from it.
           TCase{0, 13, true, true, true, false, 13},
           TCase{0, 13, true, true, true, true, 13},
           TCase{0, 2, true, true, true, false, ColdReaders},
           TCase{0, 2, true, true, true, true, 2},
           TCase{0, 2, true, false, false, false, ColdReaders},
           TCase{0, 1, true, false, false, false, ColdReaders},
           TCase{0, 4, true, false, false, true, 4},
           TCase{0, 200, true, false, false, false, MaxHashThreads},
           // SUMBRIX_THREADS decides whatever the disk and the cache say.
           TCase{3, 13, true, true, false, false, 3},
           TCase{1, 13, true, false, false, false, 1},
           TCase{1, 13, false, false, false, true, 1},
           TCase{64, 2, true, true, true, true, 64},
           TCase{8, 1, false, false, false, false, 8},
       }) {
    SCOPED_TRACE(testing::Message() << "setting " << C.Setting << ", cpus " << C.Cpus
                                    << ", on disk " << C.OnDisk << ", rotational " << C.Rotational
                                    << ", virtual " << C.Virtual << ", cached " << C.Cached);
    TThreadFacts Facts;
    Facts.Setting = C.Setting;
    Facts.Cpus = C.Cpus;
    Facts.OnDisk = C.OnDisk;
    Facts.Rotational = C.Rotational;
    Facts.Virtual = C.Virtual;
    Facts.Cached = C.Cached;
    EXPECT_EQ(ChooseThreadCount(Facts), C.Threads);
  }
}

// The vendor, model and driver names such disks give under /sys/block.
TEST(ThreadPolicy, VirtualDiskNames) {
  struct TCase {
    const char *Vendor, *Model, *Driver;
    bool Virtual;
  };
  for (const TCase& C : {
           TCase{"0x1af4", "", "virtio_blk", true},      // virtio-blk
           TCase{"", "", "virtio_blk", true},            // virtio-blk without its vendor file
           TCase{"QEMU", "QEMU HARDDISK", "sd", true},   // virtio-scsi, emulated SCSI
           TCase{"ATA", "QEMU HARDDISK", "sd", true},    // emulated SATA
           TCase{"Msft", "Virtual Disk", "sd", true},    // Hyper-V
           TCase{"VMware", "Virtual disk", "sd", true},  // VMware
           TCase{"VMware,", "VMware Virtual S", "sd", true},
           TCase{"ATA", "VBOX HARDDISK", "sd", true},  // VirtualBox
           TCase{"", "", "vbd", true},                 // Xen
           TCase{"Xen", "", "", true},
           TCase{"Google", "PersistentDisk", "sd", true},  // a cloud's block store
           TCase{"ATA", "ST4000DM004-2CV104", "sd", false},
           TCase{"ATA", "WDC WD40EFRX-68N32N0", "sd", false},
           TCase{"TOSHIBA", "MG08ACA16TE", "sd", false},
           TCase{"Seagate", "Expansion HDD", "sd", false},
           TCase{"", "Samsung SSD 980 PRO 1TB", "nvme", false},
           TCase{"", "", "", false},
       }) {
    SCOPED_TRACE(std::string(C.Vendor) + " / " + C.Model + " / " + C.Driver);
    platform::TDiskIdentity Disk;
    Disk.Known = true;
    Disk.Rotational = true;
    Disk.Vendor = C.Vendor;
    Disk.Model = C.Model;
    Disk.Driver = C.Driver;
    EXPECT_EQ(IsVirtualDisk(Disk), C.Virtual);
  }
}

// Writes a file's pages out and asks the system to drop them from its cache; false where it
// keeps them anyway (tmpfs holds files in the cache itself).
bool EvictFromCache(const std::string& Path) {
  struct statfs Fs;
  constexpr long TmpfsMagic = 0x01021994;
  if (::statfs(Path.c_str(), &Fs) != 0 || Fs.f_type == TmpfsMagic) return false;
  const int H = ::open(Path.c_str(), O_RDONLY);
  if (H < 0) return false;
  const bool Done = ::fdatasync(H) == 0 && ::posix_fadvise(H, 0, 0, POSIX_FADV_DONTNEED) == 0;
  ::close(H);
  return Done;
}

// Each way of asking, and the default, on the same files. A way the kernel does not offer
// (cachestat before Linux 6.5, a read that does not wait on some file systems) tells nothing of
// any file; the default always tells of a regular file.
TEST(ThreadPolicy, CacheProbe) {
  using platform::TCacheProbe;
  using platform::TCacheState;
  TTempDir Dir;
  const std::string Big = Dir.Write("big", std::string(3 * 1024 * 1024 + 5, 'x'));
  const std::string Small = Dir.Write("small", "abc");
  const std::string Empty = Dir.Write("empty", "");
  ASSERT_EQ(::mkfifo((Dir / "fifo").c_str(), 0600), 0);
  for (const TCacheProbe Probe :
       {TCacheProbe::Best, TCacheProbe::Cachestat, TCacheProbe::Mapping, TCacheProbe::NoWaitRead}) {
    SCOPED_TRACE(testing::Message() << "probe " << static_cast<int>(Probe));
    const auto State = [&](const std::string& Path, size_t Bytes) {
      return platform::FileStartInCache(Path, Bytes, Probe);
    };
    // Nothing to tell from: no bytes, no file, a folder, a FIFO (not waited for).
    EXPECT_EQ(State(Big, 0), TCacheState::Unknown);
    EXPECT_EQ(State(Empty, CachedProbeBytes), TCacheState::Unknown);
    EXPECT_EQ(State(Dir / "missing", CachedProbeBytes), TCacheState::Unknown);
    EXPECT_EQ(State(Dir.Path(), CachedProbeBytes), TCacheState::Unknown);
    EXPECT_EQ(State(Dir / "fifo", CachedProbeBytes), TCacheState::Unknown);
    EXPECT_EQ(State(std::string("big\0x", 5), CachedProbeBytes), TCacheState::Unknown);
    if (State(Small, CachedProbeBytes) == TCacheState::Unknown) {
      EXPECT_NE(Probe, TCacheProbe::Best);
      EXPECT_NE(Probe, TCacheProbe::Mapping);
      EXPECT_EQ(State(Big, CachedProbeBytes), TCacheState::Unknown);
      continue;  // not offered here
    }
    // Just written: in the cache, the first bytes as the whole file.
    EXPECT_EQ(State(Big, CachedProbeBytes), TCacheState::Cached);
    EXPECT_EQ(State(Big, 64 * 1024 * 1024), TCacheState::Cached);
    EXPECT_EQ(State(Small, CachedProbeBytes), TCacheState::Cached);
    // Dropped from the cache: not cached until read again (where the file system drops it).
    if (EvictFromCache(Big)) {
      EXPECT_EQ(State(Big, CachedProbeBytes), TCacheState::NotCached);
      if (Probe != TCacheProbe::NoWaitRead) {  // a read that does not wait may start one
        EXPECT_EQ(State(Big, CachedProbeBytes), TCacheState::NotCached);
      }
      ASSERT_EQ(ReadFile(Big).size(), 3u * 1024 * 1024 + 5);
      EXPECT_EQ(State(Big, CachedProbeBytes), TCacheState::Cached);
    }
  }
}

TEST(ThreadPolicy, DiskOfNoDisk) {
  // procfs and a missing name lie on no disk that can be told.
  EXPECT_FALSE(platform::DiskIdentityOf("/proc/self/status").Known);
  EXPECT_FALSE(platform::DiskIdentityOf("/nonexistent/sumbrix/file").Known);
  EXPECT_FALSE(platform::DiskIdentityOf("").Known);
}

// A file just written is in the page cache, so it is hashed on every CPU whatever its disk says
// of itself; SUMBRIX_THREADS still decides when set.
TEST(ThreadPolicy, WholePolicyOnAFileJustWritten) {
  TTempDir Dir;
  const std::string File = Dir.Write("f", std::string(100000, 'y'));
  const char* Was = std::getenv("SUMBRIX_THREADS");
  const std::string Saved = Was ? Was : "";
  ::unsetenv("SUMBRIX_THREADS");
  const size_t Cpus =
      std::min<size_t>(static_cast<size_t>(platform::UsableCpuCount()), MaxHashThreads);
  EXPECT_EQ(HashThreadCount(File), Cpus);
  ::setenv("SUMBRIX_THREADS", "5", 1);
  EXPECT_EQ(HashThreadCount(File), 5u);
  if (Was)
    ::setenv("SUMBRIX_THREADS", Saved.c_str(), 1);
  else
    ::unsetenv("SUMBRIX_THREADS");
}

}  // namespace
