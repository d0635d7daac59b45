// POSIX implementation of the platform layer, reading: files opened read-only (by path, with no
// link followed, or by name in a shared copy of a walk's folder), their size and blocks, and
// small files read whole.
#include "platform/platform.h"
#include "platform/posix_internal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<int> LiveShares{0};
std::atomic<bool> SharesRefused{false};

// Shares are made only where the descriptor limit leaves far more than the walk (32), the
// hashing threads (64 files) and the shares themselves (256) can take.
bool SharesAllowed() {
  static const bool Plenty = [] {
    struct rlimit Limit;
    return ::getrlimit(RLIMIT_NOFILE, &Limit) == 0 &&
           (Limit.rlim_cur == RLIM_INFINITY || Limit.rlim_cur >= 1024);
  }();
  return Plenty && !SharesRefused.load(std::memory_order_relaxed);
}

}  // namespace

void RefuseShares() { SharesRefused.store(true, std::memory_order_relaxed); }

std::shared_ptr<const TFolderShare> TFolderShare::Of(const TWalkFolder& Folder) {
  if (Folder.FHandle == -1 || !SharesAllowed()) return nullptr;
  if (LiveShares.fetch_add(1) >= FolderShareBudget) {
    LiveShares.fetch_sub(1);
    return nullptr;
  }
  const int H = ::fcntl(static_cast<int>(Folder.FHandle), F_DUPFD_CLOEXEC, 0);
  if (H < 0) {
    LiveShares.fetch_sub(1);
    if (IsShortage(errno)) RefuseShares();
    return nullptr;
  }
  std::unique_ptr<TFolderShare> Share(new (std::nothrow) TFolderShare(H));
  if (!Share) {
    ::close(H);
    LiveShares.fetch_sub(1);
    return nullptr;
  }
  try {
    return std::shared_ptr<const TFolderShare>(std::move(Share));
  } catch (const std::bad_alloc&) {
    return nullptr;  // Share closes it
  }
}

bool FileExistsIn(const TFolderShare& Folder, const std::string& Entry, bool FollowFile) {
  struct stat St;
  return !HasNul(Entry) &&
         ::fstatat(static_cast<int>(Folder.Handle()), Entry.c_str(), &St,
                   FollowFile ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(St.st_mode);
}

TFolderShare::~TFolderShare() {
  ::close(static_cast<int>(FHandle));
  LiveShares.fetch_sub(1);
}

TReadFile::~TReadFile() {
  if (FHandle >= 0) ::close(FHandle);
}

bool TReadFile::Open(const std::string& Path) { return OpenWith(Path, FollowLinks, Path); }

bool TReadFile::OpenNoLinks(const std::string& Path, const std::string& Name, bool FollowFile) {
  return OpenWith(Path, FollowFile ? NoLinksButFile : NoLinks, Name);
}

bool TReadFile::OpenWith(const std::string& Path, int Links, const std::string& Name) {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
  FName = Name;
  if (HasNul(Path)) {
    FOpenError.assign(ENOENT, std::generic_category());
    return false;
  }
  // O_NONBLOCK keeps a FIFO from blocking the open; anything but a regular file is refused,
  // and on a regular file the flag changes nothing, so it stays set.
  return Opened(OpenByRule(Path, Links, O_RDONLY | O_CLOEXEC | O_NONBLOCK), Name, false);
}

bool TReadFile::OpenIn(const TFolderShare& Folder, const std::string& Entry,
                       const std::string& Name, bool FollowFile, bool Regular) {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
  FName = Name;
  if (HasNul(Entry)) {
    FOpenError.assign(ENOENT, std::generic_category());
    return false;
  }
  // Entry holds no delimiter: the folder is the one the walk opened, and only the file's own
  // link can lead elsewhere.
  const int H = ::openat(static_cast<int>(Folder.Handle()), Entry.c_str(),
                         O_RDONLY | O_CLOEXEC | O_NONBLOCK | (FollowFile ? 0 : O_NOFOLLOW));
  return Opened(H, Name, Regular && !FollowFile);
}

bool TReadFile::Opened(THandle H, const std::string& Name, bool Regular) {
  FOpenError.clear();
  if (H < 0) {
    if (IsShortage(errno)) {
      RefuseShares();
      throw TResourceShortage(errno, std::generic_category(), Name);
    }
    FOpenError.assign(errno, std::generic_category());
    return false;
  }
  if (!Regular) {
    struct stat St;
    const bool Known = ::fstat(static_cast<int>(H), &St) == 0;
    if (!Known || !S_ISREG(St.st_mode)) {
      if (!Known) FOpenError.assign(errno, std::generic_category());
      ::close(static_cast<int>(H));
      return false;
    }
    FSize = static_cast<int64_t>(St.st_size);
  } else {
    FSize = -1;
  }
  FHandle = H;
  FPosition = 0;
  return true;
}

void TReadFile::TakeSize() {
  struct stat St;
  if (::fstat(static_cast<int>(FHandle), &St) != 0) RaiseErrno(FName);
  if (!S_ISREG(St.st_mode)) throw TNotAFile(ENOENT, std::generic_category(), FName);
  FSize = static_cast<int64_t>(St.st_size);
}

int64_t TReadFile::Size() {
  if (FSize < 0) TakeSize();
  return FSize;
}

size_t TReadFile::Read(void* Buffer, size_t Count) {
  size_t Done = 0;
  while (Done < Count) {
    ssize_t N = ::read(static_cast<int>(FHandle), static_cast<char*>(Buffer) + Done, Count - Done);
    if (N < 0) {
      if (errno == EINTR) continue;
      // A folder, or a FIFO with a writer, in the place of a listing's regular file.
      if (FSize < 0 && (errno == EISDIR || errno == EAGAIN || errno == EWOULDBLOCK))
        throw TNotAFile(errno, std::generic_category(), FName);
      RaiseErrno(FName);
    }
    if (N == 0) {
      // An empty file, or a FIFO without a writer: only the system can tell.
      if (FSize < 0 && FPosition == 0) TakeSize();
      break;
    }
    Done += static_cast<size_t>(N);
    FPosition += N;
    if (FSize < 0) {
      // A listing's regular file has the system asked what it is after its first read, short or
      // full: a FIFO holding bytes or a device put in its place since the listing reads like a
      // short file. A short read is then its end.
      TakeSize();
      if (Done < Count) break;
    }
    // A short read of a regular file that reached the size taken at open is its end: asking
    // again would only return 0 (one system call a file saved for small files).
    if (Done < Count && FSize > 0 && FPosition >= FSize) break;
  }
  return Done;
}

void TReadFile::Close() {
  if (FHandle < 0) return;
  int H = FHandle;
  FHandle = -1;
  if (::close(H) != 0 && errno != EINTR) RaiseErrno(FName);
}

std::string ReadWholeFile(const std::string& Path) {
  if (HasNul(Path)) {
    errno = ENOENT;
    RaiseErrno(Path);
  }
  int H = OpenPath(Path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (H < 0) RaiseErrno(Path);
  std::unique_ptr<int, void (*)(int*)> Guard(&H, [](int* P) { ::close(*P); });
  struct stat St;
  if (::fstat(H, &St) != 0) RaiseErrno(Path);
  if (!S_ISREG(St.st_mode)) {
    errno = S_ISDIR(St.st_mode) ? EISDIR : EINVAL;
    RaiseErrno(Path);
  }
  // Read straight into a string of the size taken at open, so the content is held once;
  // a file that grew meanwhile is read on into a larger one.
  std::string Data;
  size_t Done = 0;
  try {
    Data.resize(static_cast<size_t>(St.st_size) + 1);
    for (;;) {
      if (Done == Data.size()) Data.resize(Data.size() + Data.size() / 2 + 65536);
      ssize_t N = ::read(H, Data.data() + Done, Data.size() - Done);
      if (N < 0) {
        if (errno == EINTR) continue;
        RaiseErrno(Path);
      }
      if (N == 0) break;
      Done += static_cast<size_t>(N);
    }
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    RaiseErrno(Path);
  }
  Data.resize(Done);
  return Data;
}

}  // namespace platform
