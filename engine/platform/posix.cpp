// POSIX implementation of the platform layer, paths and files: reaching a path however long
// (a stretch of folders at a time, with or without following links), existence, size, identity,
// full paths. Reading files is in posix_read.cpp, the folder listing and the walk's folders in
// posix_walk.cpp, output files in posix_output.cpp, threads and time in posix_threads.cpp, the
// per-system rules and the masked search in posix_paths.cpp.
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

bool IsSymbolicLink(const std::string& Path) {
  struct stat St;
  return !Path.empty() && !HasNul(Path) && ::lstat(Path.c_str(), &St) == 0 && S_ISLNK(St.st_mode);
}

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

// open of Path as Links says.
int OpenByRule(const std::string& Path, int Links, int Flags) {
  const TPathAt At(Path, Links != FollowLinks);
  return Links == NoLinksButFile ? At.OpenFollowingFile(Flags) : At.Open(Flags);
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

}  // namespace platform
