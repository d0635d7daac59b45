// POSIX implementation of the platform layer.
#include "platform/platform.h"

#include <cerrno>
#include <ctime>
#include <memory>
#include <system_error>
#include <vector>

#include <dirent.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

[[noreturn]] void RaiseErrno(const std::string& Name) {
  throw std::system_error(errno, std::generic_category(), Name);
}

bool StatKind(const std::string& Path, mode_t Kind) {
  struct stat St;
  return ::stat(Path.c_str(), &St) == 0 && (St.st_mode & S_IFMT) == Kind;
}

}  // namespace

bool FileExists(const std::string& Path) { return !Path.empty() && StatKind(Path, S_IFREG); }

bool DirectoryExists(const std::string& Path) { return !Path.empty() && StatKind(Path, S_IFDIR); }

void KeepLargeBlocksApart() {
#if defined(__GLIBC__)
  // A fixed threshold: glibc would otherwise raise it after each large free, and then serve
  // growing buffers from the heap, where the old copies stay as holes.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

int64_t FileSize(const std::string& Path) {
  struct stat St;
  if (Path.empty() || ::stat(Path.c_str(), &St) != 0 || !S_ISREG(St.st_mode)) return -1;
  return static_cast<int64_t>(St.st_size);
}

std::string CurrentFolder() {
  std::vector<char> Buf(4096);
  while (::getcwd(Buf.data(), Buf.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    Buf.resize(Buf.size() * 2);
  }
  return Buf.data();
}

std::string ExpandFileName(const std::string& Path) {
  if (Path.empty()) return "";
  std::string Full = Path[0] == '/' ? Path : CurrentFolder() + "/" + Path;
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

TReadFile::~TReadFile() {
  if (FHandle >= 0) ::close(FHandle);
}

bool TReadFile::Open(const std::string& Path) {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
  FName = Path;
  // O_NONBLOCK keeps a FIFO from blocking the open; anything but a regular file is refused,
  // and on a regular file the flag changes nothing, so it stays set.
  int H = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (H < 0) return false;
  struct stat St;
  if (::fstat(H, &St) != 0 || !S_ISREG(St.st_mode)) {
    ::close(H);
    return false;
  }
  FHandle = H;
  FSize = static_cast<int64_t>(St.st_size);
  return true;
}

int64_t TReadFile::Size() { return FSize; }

size_t TReadFile::Read(void* Buffer, size_t Count) {
  size_t Done = 0;
  while (Done < Count) {
    ssize_t N = ::read(FHandle, static_cast<char*>(Buffer) + Done, Count - Done);
    if (N < 0) {
      if (errno == EINTR) continue;
      RaiseErrno(FName);
    }
    if (N == 0) break;
    Done += static_cast<size_t>(N);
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
  int H = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (H < 0) RaiseErrno(Path);
  std::unique_ptr<int, void (*)(int*)> Guard(&H, [](int* P) { ::close(*P); });
  struct stat St;
  if (::fstat(H, &St) != 0) RaiseErrno(Path);
  if (!S_ISREG(St.st_mode)) {
    errno = S_ISDIR(St.st_mode) ? EISDIR : EINVAL;
    RaiseErrno(Path);
  }
  std::string Data;
  char Buf[65536];
  for (;;) {
    ssize_t N = ::read(H, Buf, sizeof Buf);
    if (N < 0) {
      if (errno == EINTR) continue;
      RaiseErrno(Path);
    }
    if (N == 0) break;
    Data.append(Buf, static_cast<size_t>(N));
  }
  return Data;
}

TWriteFile::~TWriteFile() {
  if (FHandle >= 0) ::close(FHandle);
}

bool TWriteFile::Create(const std::string& Path) {
  if (FHandle >= 0) ::close(FHandle);
  FName = Path;
  FHandle = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return FHandle >= 0;
}

void TWriteFile::Write(const void* Data, size_t Count) {
  const char* P = static_cast<const char*>(Data);
  while (Count > 0) {
    ssize_t N = ::write(FHandle, P, Count);
    if (N < 0) {
      if (errno == EINTR) continue;
      RaiseErrno(FName);
    }
    P += N;
    Count -= static_cast<size_t>(N);
  }
}

void TWriteFile::Close() {
  if (FHandle < 0) return;
  int H = FHandle;
  FHandle = -1;
  if (::close(H) != 0 && errno != EINTR) RaiseErrno(FName);
}

bool ListFolder(const std::string& Folder, const std::function<void(const TFolderEntry&)>& Visit) {
  DIR* D = ::opendir(Folder.empty() ? "." : Folder.c_str());
  if (D == nullptr) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> Guard(D, ::closedir);
  const int Fd = ::dirfd(D);
  while (dirent* E = ::readdir(D)) {
    const char* Name = E->d_name;
    if (Name[0] == '.' && (Name[1] == 0 || (Name[1] == '.' && Name[2] == 0))) continue;
    TFolderEntry Entry{Name, TEntryKind::File, false};
    unsigned char Type = E->d_type;
    if (Type == DT_UNKNOWN || Type == DT_LNK) {
      struct stat St;
      if (Type == DT_UNKNOWN && ::fstatat(Fd, Name, &St, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(St.st_mode))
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
  return true;
}

TDateTime LocalNow() {
  std::time_t T = std::time(nullptr);
  std::tm Tm{};
  ::localtime_r(&T, &Tm);
  return {Tm.tm_year + 1900, Tm.tm_mon + 1, Tm.tm_mday, Tm.tm_hour, Tm.tm_min, Tm.tm_sec};
}

void GuardStandardHandles() {
  for (int Fd = 0; Fd <= 2; ++Fd) {
    if (::fcntl(Fd, F_GETFD) != -1 || errno != EBADF) continue;
    int H = ::open("/dev/null", O_RDONLY);
    if (H >= 0 && H != Fd) {
      ::dup2(H, Fd);
      ::close(H);
    }
  }
}

void StartDetachedThread(std::function<void()> Body, size_t StackSize) {
  pthread_attr_t Attr;
  ::pthread_attr_init(&Attr);
  ::pthread_attr_setstacksize(&Attr, StackSize);
  ::pthread_attr_setdetachstate(&Attr, PTHREAD_CREATE_DETACHED);
  auto* Heap = new std::function<void()>(std::move(Body));
  pthread_t Id;
  int Rc = ::pthread_create(
      &Id, &Attr,
      [](void* Arg) -> void* {
        std::unique_ptr<std::function<void()>> Fn(static_cast<std::function<void()>*>(Arg));
        (*Fn)();
        return nullptr;
      },
      Heap);
  ::pthread_attr_destroy(&Attr);
  if (Rc != 0) {
    delete Heap;
    throw std::system_error(Rc, std::generic_category(), "pthread_create");
  }
}

}  // namespace platform
