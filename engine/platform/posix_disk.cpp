// POSIX disks: what the disk holding a file says of itself (Linux's /sys/block), and whether a
// file's first bytes are in the page cache (cachestat, else mincore on a mapping, else a read
// that does not wait for the disk).
#include "platform/disk.h"
#include "platform/platform.h"
#include "platform/posix_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

namespace platform {

namespace {

// The first line of a small system file, without its trailing blanks; empty when unreadable.
std::string ReadSystemLine(const std::string& Path) {
  const int H = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (H < 0) return {};
  char Buffer[256];
  const ssize_t N = ::read(H, Buffer, sizeof Buffer);
  ::close(H);
  if (N <= 0) return {};
  std::string Line(Buffer, static_cast<size_t>(N));
  Line.erase(std::min(Line.find('\n'), Line.size()));
  while (!Line.empty() && (Line.back() == ' ' || Line.back() == '\t')) Line.pop_back();
  return Line;
}

bool SystemPathExists(const std::string& Path) {
  struct stat St;
  return ::stat(Path.c_str(), &St) == 0;
}

// The last part of the target of the link Path; empty when Path is no link.
std::string LinkTargetName(const std::string& Path) {
  char Buffer[512];
  const ssize_t N = ::readlink(Path.c_str(), Buffer, sizeof Buffer);
  if (N <= 0 || static_cast<size_t>(N) >= sizeof Buffer) return {};
  const std::string Target(Buffer, static_cast<size_t>(N));
  const size_t Slash = Target.rfind('/');
  return Slash == std::string::npos ? Target : Target.substr(Slash + 1);
}

// The system folder of the whole disk that Folder (a disk's or one of its partitions') is part of.
std::string WholeDiskFolder(const std::string& Folder) {
  return SystemPathExists(Folder + "/partition") ? Folder + "/.." : Folder;
}

// The name of the first device that the device of Folder is mapped or assembled onto; empty
// when it lies on none.
std::string FirstUnderlyingDevice(const std::string& Folder) {
  DIR* D = ::opendir((Folder + "/slaves").c_str());
  if (!D) return {};
  std::string Name;
  while (const dirent* E = ::readdir(D))
    if (E->d_name[0] != '.') {
      Name = E->d_name;
      break;
    }
  ::closedir(D);
  return Name;
}

// cachestat(2) as the kernel defines it, for C libraries whose headers predate the call (its
// number is the same on every architecture but Alpha).
struct TCachestatRange {
  uint64_t Offset, Length;
};
struct TCachestat {
  uint64_t Cache, Dirty, Writeback, Evicted, RecentlyEvicted;
};
#if defined(__NR_cachestat)
constexpr long CachestatCall = __NR_cachestat;
#elif defined(__linux__) && !defined(__alpha__)
constexpr long CachestatCall = 451;
#else
constexpr long CachestatCall = -1;
#endif

// Each probe gives 1 (every page of the first Length bytes cached), 0 (not every page) or -1
// (this probe cannot tell here: the kernel lacks the call, the file cannot be mapped, ...).
int CachedByCachestat(int H, size_t Length, size_t Pages) {
  TCachestatRange Range{0, Length};
  TCachestat Stat{};
  if (CachestatCall < 0 || ::syscall(CachestatCall, H, &Range, &Stat, 0) != 0) return -1;
  return Stat.Cache >= Pages ? 1 : 0;
}

int CachedByMapping(int H, size_t Length, size_t Page) {
  void* Map = ::mmap(nullptr, Length, PROT_READ, MAP_SHARED, H, 0);
  if (Map == MAP_FAILED) return -1;
  int Cached = 1;
  unsigned char Resident[64];
  for (size_t At = 0; At < Length && Cached == 1; At += sizeof Resident * Page) {
    const size_t Part = std::min(Length - At, sizeof Resident * Page);
    if (::mincore(static_cast<char*>(Map) + At, Part, Resident) != 0) {
      Cached = -1;
      break;
    }
    for (size_t I = 0; I < (Part + Page - 1) / Page; ++I)
      if ((Resident[I] & 1) == 0) Cached = 0;
  }
  ::munmap(Map, Length);
  return Cached;
}

int CachedByNoWaitRead(int H, size_t Length) {
  constexpr size_t Piece = 64 * 1024;
  std::unique_ptr<char[]> Buffer(new (std::nothrow) char[Piece]);
  if (!Buffer) return -1;
  for (size_t At = 0; At < Length;) {
    iovec Vector{Buffer.get(), std::min(Length - At, Piece)};
    const ssize_t N = ::preadv2(H, &Vector, 1, static_cast<off_t>(At), RWF_NOWAIT);
    if (N < 0) return errno == EAGAIN ? 0 : -1;
    if (N == 0) return 1;  // the file ends here
    // A short read without the end of the file: the rest is not in the cache.
    if (static_cast<size_t>(N) < Vector.iov_len)
      return At + static_cast<size_t>(N) >= Length ? 1 : 0;
    At += static_cast<size_t>(N);
  }
  return 1;
}

}  // namespace

TDiskIdentity DiskIdentityOf(const std::string& Path) {
  TDiskIdentity Disk;
  struct stat St;
  if (Path.empty() || HasNul(Path) || StatPath(Path, &St) != 0) return Disk;
  std::string Folder = WholeDiskFolder("/sys/dev/block/" + std::to_string(major(St.st_dev)) + ":" +
                                       std::to_string(minor(St.st_dev)));
  const std::string Rotational = ReadSystemLine(Folder + "/queue/rotational");
  if (Rotational.empty()) return Disk;
  Disk.Known = true;
  Disk.Rotational = Rotational == "1";
  // A mapped or assembled device (LVM, encryption, RAID) has no device of its own to name: the
  // disk it lies on does.
  for (int Depth = 0; Depth < 8 && !SystemPathExists(Folder + "/device"); ++Depth) {
    const std::string Under = FirstUnderlyingDevice(Folder);
    if (Under.empty()) break;
    Folder = WholeDiskFolder("/sys/class/block/" + Under);
  }
  Disk.Vendor = ReadSystemLine(Folder + "/device/vendor");
  Disk.Model = ReadSystemLine(Folder + "/device/model");
  Disk.Driver = LinkTargetName(Folder + "/device/driver");
  return Disk;
}

TCacheState FileStartInCache(const std::string& Path, size_t Bytes, TCacheProbe Probe) {
  struct stat St;
  if (Bytes == 0 || Path.empty() || HasNul(Path) || StatPath(Path, &St) != 0 ||
      !S_ISREG(St.st_mode) || St.st_size <= 0)
    return TCacheState::Unknown;
  // Opened without waiting: a FIFO or device swapped in since the look is not waited for, and
  // is left unread.
  const int H = OpenPath(Path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (H < 0) return TCacheState::Unknown;
  struct stat Opened;
  int Cached = -1;
  if (::fstat(H, &Opened) == 0 && S_ISREG(Opened.st_mode) && Opened.st_dev == St.st_dev &&
      Opened.st_ino == St.st_ino && Opened.st_size > 0) {
    const size_t Length =
        static_cast<size_t>(std::min<uint64_t>(Bytes, static_cast<uint64_t>(Opened.st_size)));
    const long PageSize = ::sysconf(_SC_PAGESIZE);
    const size_t Page = PageSize > 0 ? static_cast<size_t>(PageSize) : 4096;
    const bool Any = Probe == TCacheProbe::Best;
    if (Any || Probe == TCacheProbe::Cachestat)
      Cached = CachedByCachestat(H, Length, (Length + Page - 1) / Page);
    if (Cached < 0 && (Any || Probe == TCacheProbe::Mapping))
      Cached = CachedByMapping(H, Length, Page);
    if (Cached < 0 && (Any || Probe == TCacheProbe::NoWaitRead))
      Cached = CachedByNoWaitRead(H, Length);
  }
  ::close(H);
  return Cached < 0 ? TCacheState::Unknown : Cached ? TCacheState::Cached : TCacheState::NotCached;
}

}  // namespace platform
