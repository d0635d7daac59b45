// POSIX implementation of the platform layer: files and folders (existence, size, identity,
// full paths, reading, the folder listing). Output files are in posix_output.cpp, threads and
// time in posix_threads.cpp, the per-system rules and the masked search in posix_paths.cpp.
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
#include <sys/syscall.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/openat2.h>
#endif

namespace platform {

[[noreturn]] void RaiseErrno(const std::string& Name) {
  throw std::system_error(errno, std::generic_category(), Name);
}

namespace {

bool IsShortage(int Code) { return Code == EMFILE || Code == ENFILE || Code == ENOMEM; }

// openat with RESOLVE_NO_SYMLINKS where the kernel has openat2; -1 with errno ENOSYS where it
// has not (or a sandbox refuses it).
int OpenAt2NoLinks(int Dir, const char* Name, int Flags) {
#ifdef SYS_openat2
  static std::atomic<bool> Missing{false};
  if (!Missing.load(std::memory_order_relaxed)) {
    open_how How{};
    How.flags = static_cast<uint64_t>(Flags);
    How.resolve = RESOLVE_NO_SYMLINKS;
    const long R = ::syscall(SYS_openat2, Dir, Name, &How, sizeof How);
    if (R >= 0) return static_cast<int>(R);
    if (errno != ENOSYS && errno != EPERM && errno != E2BIG) return -1;
    if (errno != EPERM) Missing.store(true, std::memory_order_relaxed);
  }
#endif
  errno = ENOSYS;
  return -1;
}

// openat of Name relative to Dir with no component followed as a link: in one call where the
// kernel can, otherwise a component at a time, each opened without following.
int OpenAtNoLinks(int Dir, const char* Name, int Flags) {
  const int Fd = OpenAt2NoLinks(Dir, Name, Flags);
  if (Fd >= 0 || errno != ENOSYS) return Fd;
  constexpr int StepFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int At = Dir;
  const char* P = Name;
  if (*P == '/') {
    At = ::open("/", StepFlags);
    if (At < 0) return -1;
    while (*P == '/') ++P;
  }
  for (;;) {
    const char* End = std::strchr(P, '/');
    const char* Next = End;
    while (Next != nullptr && *Next == '/') ++Next;
    const bool Leaf = End == nullptr || *Next == 0;
    const std::string Part = End == nullptr ? std::string(P) : std::string(P, End);
    const int R = Leaf ? ::openat(At, Part.empty() ? "." : Part.c_str(),
                                  Flags | O_NOFOLLOW | (End != nullptr ? O_DIRECTORY : 0))
                       : ::openat(At, Part.c_str(), StepFlags);
    const int Code = errno;
    if (At != Dir) ::close(At);
    errno = Code;
    if (R < 0 || Leaf) return R;
    At = R;
    P = Next;
  }
}

// Where the system reaches a path: the path itself, or, when it is too long for the system to
// take whole (PATH_MAX bytes or more, as a deep tree's files are), its last component relative to
// its folder, which is opened a stretch of components at a time, each relative to the one before.
// Runs of '/' count as one, as the system reads them: no stretch starts with one. With NoLinks no
// component is followed as a link. Failed() (with errno set) when a folder on the way cannot be
// opened.
class TPathAt {
public:
  explicit TPathAt(const std::string& Path, bool NoLinks = false)
      : FName(Path.c_str()), FNoLinks(NoLinks) {
    if (Path.size() < PATH_MAX) return;
    const size_t Slash = Path.rfind('/');
    if (Slash == std::string::npos || Slash == 0)
      return;  // nothing to split: the system refuses it
    FLeaf = Path.substr(Slash + 1);
    if (FLeaf.empty()) FLeaf.push_back('.');
    constexpr int FolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    constexpr size_t Stretch = PATH_MAX / 2;
    int Fd = AT_FDCWD;
    size_t At = 0;
    if (Path[0] == '/') {
      Fd = ::open("/", FolderFlags);
      At = 1;
    }
    while (Fd != -1) {
      while (At < Slash && Path[At] == '/') ++At;
      if (At >= Slash) break;
      size_t Stop = Slash;
      if (Stop - At > Stretch) {
        Stop = Path.rfind('/', At + Stretch);
        if (Stop == std::string::npos || Stop <= At) Stop = Slash;  // a component too long: refused
      }
      const std::string Part = Path.substr(At, Stop - At);
      const int Next = NoLinks ? OpenAtNoLinks(Fd, Part.c_str(), FolderFlags)
                               : ::openat(Fd, Part.c_str(), FolderFlags);
      const int Code = errno;
      if (Fd != AT_FDCWD) ::close(Fd);
      Fd = Next;
      errno = Code;
      At = Stop + 1;
    }
    FDir = Fd;
    FName = FLeaf.c_str();
  }
  ~TPathAt() {
    if (FDir >= 0) ::close(FDir);
  }
  TPathAt(const TPathAt&) = delete;
  TPathAt& operator=(const TPathAt&) = delete;
  bool Failed() const { return FDir == -1; }
  int Open(int Flags, mode_t Mode = 0) const {
    if (Failed()) return -1;
    return FNoLinks ? OpenAtNoLinks(FDir, FName, Flags) : ::openat(FDir, FName, Flags, Mode);
  }
  // Open with NoLinks, except that the last component is followed when it is a link.
  int OpenFollowingFile(int Flags) const {
    if (Failed()) return -1;
    const char* Slash = std::strrchr(FName, '/');
    if (Slash == nullptr) return ::openat(FDir, FName, Flags);
    const std::string Folder(FName, static_cast<size_t>(Slash - FName) + 1);
    const int Dir = OpenAtNoLinks(FDir, Folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (Dir < 0) return -1;
    const int Fd = ::openat(Dir, Slash + 1, Flags);
    const int Code = errno;
    ::close(Dir);
    errno = Code;
    return Fd;
  }
  int Stat(struct stat* St) const { return Failed() ? -1 : ::fstatat(FDir, FName, St, 0); }

private:
  int FDir = AT_FDCWD;
  const char* FName;
  std::string FLeaf;
  bool FNoLinks;
};

}  // namespace

int StatPath(const std::string& Path, struct stat* St) { return TPathAt(Path).Stat(St); }

int OpenPath(const std::string& Path, int Flags, mode_t Mode) {
  return TPathAt(Path).Open(Flags, Mode);
}

namespace {

bool StatKind(const std::string& Path, mode_t Kind) {
  struct stat St;
  return !HasNul(Path) && StatPath(Path, &St) == 0 && (St.st_mode & S_IFMT) == Kind;
}

}  // namespace

bool FileExists(const std::string& Path) { return !Path.empty() && StatKind(Path, S_IFREG); }

bool DirectoryExists(const std::string& Path) { return !Path.empty() && StatKind(Path, S_IFDIR); }

int64_t FileSize(const std::string& Path) {
  struct stat St;
  if (Path.empty() || HasNul(Path) || StatPath(Path, &St) != 0 || !S_ISREG(St.st_mode)) return -1;
  return static_cast<int64_t>(St.st_size);
}

bool SameFile(const std::string& A, const std::string& B) {
  struct stat Sa, Sb;
  if (A.empty() || B.empty() || HasNul(A) || HasNul(B)) return false;
  return StatPath(A, &Sa) == 0 && StatPath(B, &Sb) == 0 && Sa.st_dev == Sb.st_dev &&
         Sa.st_ino == Sb.st_ino;
}

namespace {

bool IdOf(const struct stat& St, const char* Path, TFileId& Id) {
  if (!S_ISREG(St.st_mode)) return false;
  Id.Device = static_cast<uint64_t>(St.st_dev);
  Id.Number = static_cast<uint64_t>(St.st_ino);
  Id.Name.clear();
  if (St.st_nlink != 1) return true;
  std::unique_ptr<char, decltype(&std::free)> Real(::realpath(Path, nullptr), &std::free);
  if (Real) {
    const char* Slash = std::strrchr(Real.get(), '/');
    Id.Name = Slash ? Slash + 1 : Real.get();
  }
  return true;
}

}  // namespace

bool RegularFileId(const std::string& Path, TFileId& Id) {
  struct stat St;
  return !Path.empty() && !HasNul(Path) && StatPath(Path, &St) == 0 && IdOf(St, Path.c_str(), Id);
}

bool StandardOutputFileId(TFileId& Id) {
  // The file's name as the system keeps it for the open descriptor.
  struct stat St;
  return ::fstat(1, &St) == 0 && IdOf(St, "/proc/self/fd/1", Id);
}

bool IsRelativePath(std::string_view Path) { return Path.empty() || Path[0] != '/'; }

std::string CurrentFolder() {
  std::vector<char> Buf(4096);
  while (::getcwd(Buf.data(), Buf.size()) == nullptr) {
    if (errno != ERANGE) return "";
    Buf.resize(Buf.size() * 2);
  }
  // An unreachable folder comes back as "(unreachable)/..." on older C libraries.
  return Buf[0] == '/' ? std::string(Buf.data()) : std::string();
}

std::string ExpandFileName(const std::string& Path) {
  if (Path.empty()) return "";
  std::string Full = Path;
  if (Path[0] != '/') {
    const std::string Cwd = CurrentFolder();
    if (Cwd.empty()) return "";
    Full = Cwd + "/" + Path;
  }
  const bool TrailingSlash = Full.back() == '/';
  std::vector<std::string> Parts;
  size_t Pos = 0;
  while (Pos <= Full.size()) {
    size_t Next = Full.find('/', Pos);
    if (Next == std::string::npos) Next = Full.size();
    std::string Part = Full.substr(Pos, Next - Pos);
    if (Part == "..") {
      if (!Parts.empty()) Parts.pop_back();
    } else if (!Part.empty() && Part != ".") {
      Parts.push_back(std::move(Part));
    }
    Pos = Next + 1;
  }
  std::string Result;
  for (const auto& Part : Parts) Result += "/" + Part;
  if (Result.empty() || TrailingSlash) Result += "/";
  return Result;
}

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

// Once descriptors ran short, no more shares: files are opened by their paths.
void RefuseShares() { SharesRefused.store(true, std::memory_order_relaxed); }

}  // namespace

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

namespace {

// How TReadFile::OpenWith treats links: as the system does, none at all, none but the file's own.
enum { FollowLinks, NoLinks, NoLinksButFile };

// open of Path as Links says.
int OpenByRule(const std::string& Path, int Links, int Flags) {
  const TPathAt At(Path, Links != FollowLinks);
  return Links == NoLinksButFile ? At.OpenFollowingFile(Flags) : At.Open(Flags);
}

}  // namespace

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

namespace {

// Calls Visit for every entry of the open listing D except "." and "..", in readdir order;
// false with errno set when it cannot be read to its end.
bool ReadListing(DIR* D, const std::function<void(const TFolderEntry&)>& Visit) {
  const int Fd = ::dirfd(D);
  for (;;) {
    errno = 0;
    dirent* E = ::readdir(D);
    if (E == nullptr) return errno == 0;
    const char* Name = E->d_name;
    if (Name[0] == '.' && (Name[1] == 0 || (Name[1] == '.' && Name[2] == 0))) continue;
    TFolderEntry Entry{Name, TEntryKind::File, false};
    unsigned char Type = E->d_type;
    if (Type == DT_UNKNOWN || Type == DT_LNK) {
      struct stat St;
      if (Type == DT_UNKNOWN && ::fstatat(Fd, Name, &St, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(St.st_mode))
        Type = DT_LNK;
      Entry.IsLink = Type == DT_LNK;
      if (::fstatat(Fd, Name, &St, 0) != 0)
        Entry.Kind = TEntryKind::Dangling;
      else if (S_ISREG(St.st_mode))
        Entry.Kind = TEntryKind::File;
      else if (S_ISDIR(St.st_mode))
        Entry.Kind = TEntryKind::Folder;
      else
        Entry.Kind = TEntryKind::Special;
    } else if (Type == DT_DIR) {
      Entry.Kind = TEntryKind::Folder;
    } else if (Type != DT_REG) {
      Entry.Kind = TEntryKind::Special;
    }
    Visit(Entry);
  }
}

}  // namespace

bool ListFolder(const std::string& Folder, const std::function<void(const TFolderEntry&)>& Visit,
                std::string* Error) {
  auto Fail = [&](int Code) {
    if (Error) *Error = std::strerror(Code);
    return false;
  };
  if (HasNul(Folder)) return Fail(ENOENT);
  const int FolderFd =
      OpenPath(Folder.empty() ? std::string(".") : Folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (FolderFd < 0) return Fail(errno);
  DIR* D = ::fdopendir(FolderFd);
  if (D == nullptr) {
    const int Code = errno;
    ::close(FolderFd);
    return Fail(Code);
  }
  std::unique_ptr<DIR, int (*)(DIR*)> Guard(D, ::closedir);
  return ReadListing(D, Visit) || Fail(errno);
}

std::string CanonicalFolder(const std::string& Path) {
  if (HasNul(Path)) return "";
  std::unique_ptr<char, void (*)(void*)> Real(::realpath(Path.c_str(), nullptr), std::free);
  if (!Real) return "";
  std::string Folder(Real.get());
  if (Folder.back() != '/') Folder.push_back('/');
  return Folder;
}

bool FileExistsNoLinks(const std::string& Path, bool FollowFile) {
  if (Path.empty() || HasNul(Path)) return false;
  const int Fd = OpenByRule(Path, FollowFile ? NoLinksButFile : NoLinks, O_PATH | O_CLOEXEC);
  if (Fd < 0) return false;
  struct stat St;
  const bool Regular = ::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode);
  ::close(Fd);
  return Regular;
}

// ---- the tree walk's folders ----

TWalkFolder::TWalkFolder(TWalkFolder&& Other) noexcept
    : FHandle(Other.FHandle), FList(Other.FList), FId(Other.FId) {
  Other.FHandle = -1;
  Other.FList = nullptr;
}

TWalkFolder& TWalkFolder::operator=(TWalkFolder&& Other) noexcept {
  if (this != &Other) {
    Close();
    FHandle = Other.FHandle;
    FList = Other.FList;
    FId = Other.FId;
    Other.FHandle = -1;
    Other.FList = nullptr;
  }
  return *this;
}

namespace {

// The result of an open of a walk's folder: Fd, or why not.
TWalkFolder::TOpened WalkOpened(int Fd, bool FollowLink, const std::string& Path,
                                std::string* Error, int& Out, TFolderId& Id) {
  if (Fd < 0) {
    const int Code = errno;
    if (IsShortage(Code)) {
      RefuseShares();
      throw TResourceShortage(Code, std::generic_category(), Path);
    }
    if (!FollowLink && (Code == ELOOP || Code == ENOTDIR)) return TWalkFolder::NotFolder;
    if (Error) *Error = std::strerror(Code);
    return TWalkFolder::Failed;
  }
  struct stat St;
  if (::fstat(Fd, &St) != 0) {
    const int Code = errno;
    ::close(Fd);
    if (Error) *Error = std::strerror(Code);
    return TWalkFolder::Failed;
  }
  Out = Fd;
  Id = {static_cast<uint64_t>(St.st_dev), static_cast<uint64_t>(St.st_ino)};
  return TWalkFolder::Opened;
}

constexpr int WalkFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

TWalkFolder::TOpened TWalkFolder::Open(const std::string& Path, bool FollowLink,
                                       std::string* Error) {
  Close();
  if (HasNul(Path)) {
    if (Error) *Error = std::strerror(ENOENT);
    return Failed;
  }
  std::string Name = Path.empty() ? std::string(".") : Path;
  // A trailing '/' would have the system follow a link the name ends in.
  if (!FollowLink)
    while (Name.size() > 1 && Name.back() == '/') Name.pop_back();
  const int Fd = OpenPath(Name, WalkFlags | (FollowLink ? 0 : O_NOFOLLOW));
  int Handle = -1;
  const TOpened R = WalkOpened(Fd, FollowLink, Path, Error, Handle, FId);
  FHandle = Handle;
  return R;
}

TWalkFolder::TOpened TWalkFolder::OpenChild(const TWalkFolder& Parent, const std::string& Name,
                                            const std::string& Path, std::string* Error) {
  Close();
  if (HasNul(Name)) {
    if (Error) *Error = std::strerror(ENOENT);
    return Failed;
  }
  const int Fd = ::openat(static_cast<int>(Parent.FHandle), Name.c_str(), WalkFlags | O_NOFOLLOW);
  int Handle = -1;
  const TOpened R = WalkOpened(Fd, false, Path, Error, Handle, FId);
  FHandle = Handle;
  return R;
}

bool TWalkFolder::Search(const std::string&, const std::string& Mask,
                         const std::function<void(const TFolderEntry&)>& Visit,
                         std::string* Error) {
  DIR* D = static_cast<DIR*>(FList);
  if (D == nullptr) {
    D = ::fdopendir(static_cast<int>(FHandle));
    if (D == nullptr) {
      if (Error) *Error = std::strerror(errno);
      return false;
    }
    FList = D;
  } else {
    ::rewinddir(D);
  }
  const bool Whole = ReadListing(D, [&](const TFolderEntry& E) {
    if (!MatchesMask(E.Name, Mask)) return;
    TFolderEntry Entry = E;
    Entry.Hidden = E.Name[0] == '.';
    Visit(Entry);
  });
  if (!Whole && Error) *Error = std::strerror(errno);
  return Whole;
}

bool TWalkFolder::ParentIs(const TFolderId& Id) const {
  struct stat St;
  return ::fstatat(static_cast<int>(FHandle), "..", &St, 0) == 0 &&
         TFolderId{static_cast<uint64_t>(St.st_dev), static_cast<uint64_t>(St.st_ino)} == Id;
}

void TWalkFolder::Close() {
  if (FList != nullptr)
    ::closedir(static_cast<DIR*>(FList));
  else if (FHandle != -1)
    ::close(static_cast<int>(FHandle));
  FList = nullptr;
  FHandle = -1;
}

}  // namespace platform
