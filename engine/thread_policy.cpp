// The thread-count policy: SUMBRIX_THREADS read once per run, and otherwise every CPU unless the
// data must come from a real spinning disk (one that calls itself rotational, is no virtual
// machine's, and whose data is not in the page cache yet), with more readers than CPUs where
// uncached data comes from a disk that serves parallel reads.
#include "thread_policy.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "textutil.h"

namespace {

std::once_flag SettingComplaint;

// Text in lower case (ASCII letters only: the system's names of disks are plain ASCII).
std::string Lower(std::string_view Text) {
  std::string Result(Text);
  for (char& C : Result)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return Result;
}

}  // namespace

size_t ParseThreadSetting(const char* Value, std::string* Complaint) {
  if (Value == nullptr) return 0;
  size_t Count = 0;
  bool Valid = *Value != 0;
  for (const char* P = Value; *P != 0 && Valid; ++P) {
    Valid = *P >= '0' && *P <= '9';
    if (Valid)
      Count = std::min<size_t>(Count * 10 + static_cast<size_t>(*P - '0'), MaxHashThreads + 1);
  }
  if (Valid && Count >= 1 && Count <= MaxHashThreads) return Count;
  if (Complaint) {
    const std::string Shown = MaskControlCharacters(Value);
    *Complaint = "sumbrix: SUMBRIX_THREADS=\"" + Shown + "\" is not a count from 1 to " +
                 std::to_string(MaxHashThreads) + "; the default is used\n";
  }
  return 0;
}

size_t ChooseThreadCount(const TThreadFacts& Facts) {
  if (Facts.Setting >= 1) return std::min(Facts.Setting, MaxHashThreads);
  const bool Spinning = Facts.Rotational && !Facts.Virtual;
  if (Spinning && !Facts.Cached) return 1;
  const size_t Cpus = std::clamp<size_t>(Facts.Cpus, 1, MaxHashThreads);
  if (Facts.OnDisk && !Spinning && !Facts.Cached) return std::max(Cpus, ColdReaders);
  return Cpus;
}

bool IsVirtualDisk(const platform::TDiskIdentity& Disk) {
  const std::string Vendor = Lower(Disk.Vendor), Model = Lower(Disk.Model),
                    Driver = Lower(Disk.Driver);
  // Whole vendor names: virtio's PCI vendor, Hyper-V's, Xen's, the clouds' block stores.
  for (std::string_view Name : {"0x1af4", "msft", "xen", "google", "amazon"})
    if (Vendor == Name) return true;
  // Names within the vendor or the model: an emulated or paravirtual disk says what it is.
  for (std::string_view Name : {"qemu", "vmware", "vbox", "virtual", "persistentdisk"})
    if (Vendor.find(Name) != std::string::npos || Model.find(Name) != std::string::npos)
      return true;
  // The paravirtual block drivers: virtio and Xen's.
  for (std::string_view Name : {"virtio_blk", "vbd", "xen-blkfront", "xen_blkfront"})
    if (Driver == Name) return true;
  return false;
}

size_t HashThreadCount(const std::string& FirstFile) {
  TThreadFacts Facts;
  std::string Complaint;
  Facts.Setting = ParseThreadSetting(std::getenv("SUMBRIX_THREADS"), &Complaint);
  if (!Complaint.empty())
    std::call_once(SettingComplaint, [&] {
      platform::WriteStdStream(stderr, Complaint);
      std::fflush(stderr);
    });
  Facts.Cpus = static_cast<size_t>(std::max(platform::UsableCpuCount(), 1));
  if (Facts.Setting == 0) {
    const platform::TDiskIdentity Disk = platform::DiskIdentityOf(FirstFile);
    Facts.OnDisk = Disk.Known;
    Facts.Rotational = Disk.Rotational;
    if (Facts.Rotational) Facts.Virtual = IsVirtualDisk(Disk);
    if (Facts.OnDisk)
      Facts.Cached =
          platform::FileStartInCache(FirstFile, CachedProbeBytes) == platform::TCacheState::Cached;
  }
  return ChooseThreadCount(Facts);
}
