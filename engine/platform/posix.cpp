// POSIX implementation of the platform layer.
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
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
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

[[noreturn]] void RaiseErrno(const std::string& Name) {
  throw std::system_error(errno, std::generic_category(), Name);
}

// The system sees a name only up to its first NUL, so a name holding one would name another file.
bool HasNul(const std::string& Path) { return Path.find('\0') != std::string::npos; }

// Where the system reaches a path: the path itself, or, when it is too long for the system to
// take whole (PATH_MAX bytes or more, as a deep tree's files are), its last component relative to
// its folder, which is opened a stretch of components at a time, each relative to the one before.
// Failed() (with errno set) when a folder on the way cannot be opened.
class TPathAt {
public:
  explicit TPathAt(const std::string& Path) : FName(Path.c_str()) {
    if (Path.size() < PATH_MAX) return;
    const size_t Slash = Path.rfind('/');
    if (Slash == std::string::npos || Slash == 0) return;  // nothing to split: the system refuses it
    FLeaf = Path.substr(Slash + 1);
    if (FLeaf.empty()) FLeaf.push_back('.');
#ifdef O_PATH
    constexpr int FolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    constexpr size_t Stretch = PATH_MAX / 2;
    int Fd = AT_FDCWD;
    size_t At = 0;
    if (Path[0] == '/') {
      Fd = ::open("/", FolderFlags);
      At = 1;
    }
    while (Fd != -1 && At < Slash) {
      size_t Stop = Slash;
      if (Stop - At > Stretch) {
        Stop = Path.rfind('/', At + Stretch);
        if (Stop == std::string::npos || Stop <= At) Stop = Slash;  // a component too long: refused
      }
      const int Next = ::openat(Fd, Path.substr(At, Stop - At).c_str(), FolderFlags);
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
  int Dir() const { return FDir; }
  const char* Name() const { return FName; }

private:
  int FDir = AT_FDCWD;
  const char* FName;
  std::string FLeaf;
};

// stat of Path, however long.
int StatPath(const std::string& Path, struct stat* St) {
  const TPathAt At(Path);
  return At.Failed() ? -1 : ::fstatat(At.Dir(), At.Name(), St, 0);
}

// open of Path, however long.
int OpenPath(const std::string& Path, int Flags, mode_t Mode = 0) {
  const TPathAt At(Path);
  return At.Failed() ? -1 : ::openat(At.Dir(), At.Name(), Flags, Mode);
}

bool StatKind(const std::string& Path, mode_t Kind) {
  struct stat St;
  return !HasNul(Path) && StatPath(Path, &St) == 0 && (St.st_mode & S_IFMT) == Kind;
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

void ShareHeapAmongThreads() {
#if defined(__GLIBC__)
  // Only the main heap: the helpers' allocations are few and small, and mostly served by each
  // thread's cache of freed blocks without taking the heap's lock.
  ::mallopt(M_ARENA_MAX, 1);
#endif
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

TReadFile::~TReadFile() {
  if (FHandle >= 0) ::close(FHandle);
}

bool TReadFile::Open(const std::string& Path) {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
  FName = Path;
  if (HasNul(Path)) return false;
  // O_NONBLOCK keeps a FIFO from blocking the open; anything but a regular file is refused,
  // and on a regular file the flag changes nothing, so it stays set.
  int H = OpenPath(Path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (H < 0) {
    if (errno == EMFILE || errno == ENFILE || errno == ENOMEM)
      throw TResourceShortage(errno, std::generic_category(), Path);
    return false;
  }
  struct stat St;
  if (::fstat(H, &St) != 0 || !S_ISREG(St.st_mode)) {
    ::close(H);
    return false;
  }
  FHandle = H;
  FSize = static_cast<int64_t>(St.st_size);
  FPosition = 0;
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
    FPosition += N;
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

constexpr size_t WriteBufferSize = 65536;

// The files written out by the timer and on an interruption, in order. They are changed on the
// program's main thread only, and the timer's signal is handled there, so a write-out never runs
// beside a change: while one is under way (OutputBusy) the timer leaves the write-out to its end.
constexpr int MaxRegistered = 4;
std::atomic<int> OutputBusy{0};
std::atomic<bool> WriteOutDue{false};
std::atomic<bool> TimerArmed{false};
pthread_t MainThread;

}  // namespace

class TOutputRegistry {
public:
  static inline TWriteFile* Files[MaxRegistered];
  static inline std::atomic<int> Count{0};

  static void WriteOutAll() {
    OutputBusy.fetch_add(1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const int N = Count;
    for (int I = 0; I < N; ++I) Files[I]->WriteOutQuietly();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    OutputBusy.fetch_sub(1);
  }
  static void WriteOutPendingAll() {
    const int N = Count;
    for (int I = 0; I < N; ++I) Files[I]->WriteOutPending();
  }
  static void Register(std::initializer_list<TWriteFile*> Outputs) {
    // The timer and the handlers see the list only whole: emptied first, filled, then counted.
    const int Old = Count;
    Count = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    for (int I = 0; I < Old; ++I) Files[I]->FRegistered = false;
    int N = 0;
    for (TWriteFile* File : Outputs)
      if (File && N < MaxRegistered) {
        File->FRegistered = true;
        Files[N++] = File;
      }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    Count = N;
  }
};

namespace {

// Runs in signal context on the main thread: only async-signal-safe calls.
void OnWriteOutTimer(int) {
  const int Saved = errno;
  if (!::pthread_equal(::pthread_self(), MainThread)) {
    ::pthread_kill(MainThread, SIGALRM);  // a thread that should have blocked it took it
  } else {
    TimerArmed = false;
    if (OutputBusy.load() > 0)
      WriteOutDue = true;
    else
      TOutputRegistry::WriteOutAll();
  }
  errno = Saved;
}

void ArmWriteOutTimer() {
  if (TimerArmed.exchange(true)) return;
  struct itimerval Once{};
  Once.it_value.tv_sec = 1;
  ::setitimer(ITIMER_REAL, &Once, nullptr);
}

// Marks a change of a registered file; a write-out the timer could not do meanwhile follows it.
class TBusy {
public:
  explicit TBusy(bool Registered) : FOn(Registered) {
    if (!FOn) return;
    OutputBusy.fetch_add(1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  ~TBusy() {
    if (!FOn) return;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (OutputBusy.fetch_sub(1) == 1 && WriteOutDue.exchange(false)) TOutputRegistry::WriteOutAll();
  }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;

private:
  bool FOn;
};

}  // namespace

TWriteFile::~TWriteFile() {
  try {
    Close();
  } catch (...) {
    // Closing on an error path: the failure that got us here is the one reported.
  }
}

bool TWriteFile::Create(const std::string& Path) {
  try {
    Close();
  } catch (...) {
  }
  FName = Path;
  FError.clear();
  auto Fail = [&](int Code, int H) {
    if (H >= 0) ::close(H);
    FError = std::strerror(Code);
    return false;
  };
  // A folder, FIFO or device is refused in words: the system's message for it ("Invalid
  // argument") would not tell the user what is wrong with the name.
  auto NotRegular = [&](int H) {
    if (H >= 0) ::close(H);
    FError = "not a regular file";
    return false;
  };
  if (HasNul(Path)) return Fail(ENOENT, -1);
  // Nothing but a regular file is ever opened: opening a FIFO or a device can block or act.
  struct stat St;
  if (StatPath(Path, &St) == 0 && !S_ISREG(St.st_mode)) return NotRegular(-1);
  // Not emptied by the open: only the holder of the lock may empty it. O_NONBLOCK keeps a FIFO
  // that appeared since the test from blocking the open.
  const int H = OpenPath(Path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (H < 0) return Fail(errno, -1);
  if (::fstat(H, &St) != 0) return Fail(errno, H);
  if (!S_ISREG(St.st_mode)) return NotRegular(H);
  if (::flock(H, LOCK_EX | LOCK_NB) != 0) return Fail(errno == EWOULDBLOCK ? EBUSY : errno, H);
  if (::ftruncate(H, 0) != 0) return Fail(errno, H);
  if (!FBuffer) FBuffer = std::make_unique<char[]>(WriteBufferSize);
  FLength = 0;
  FBufferStart = 0;
  FOwnsHandle = true;
  FStream = FImmediate = false;
  FKeptError = 0;
  FHandle = H;
  FSignalHandle = H;
  return true;
}

void TWriteFile::AttachStandardOutput() {
  try {
    Close();
  } catch (...) {
  }
  FName = "standard output";
  FError.clear();
  if (!FBuffer) FBuffer = std::make_unique<char[]>(WriteBufferSize);
  FLength = 0;
  FBufferStart = 0;
  FOwnsHandle = false;
  FStream = true;
  FImmediate = ::isatty(1) == 1;
  FKeptError = 0;
  FHandle = 1;
  FSignalHandle = 1;
}

bool TWriteFile::WriteRaw(const char* P, size_t Count, int& Code) {
  while (Count > 0) {
    const ssize_t N = ::write(static_cast<int>(FHandle), P, Count);
    if (N < 0) {
      if (errno == EINTR) continue;
      Code = errno;
      return false;
    }
    P += N;
    Count -= static_cast<size_t>(N);
  }
  return true;
}

void TWriteFile::WriteAll(const char* P, size_t Count) {
  int Code = 0;
  if (!WriteRaw(P, Count, Code)) {
    errno = Code;
    RaiseErrno(FName);
  }
}

void TWriteFile::RaiseKept() {
  if (FKeptError == 0) return;
  errno = FKeptError;
  FKeptError = 0;
  RaiseErrno(FName);
}

// The buffer is only appended to between write-outs, and its length is published after the
// bytes, so an interruption at any point finds whole units in it. What already reached the file
// is told by the file's own offset; a stream has none, so while its buffer is being written an
// interruption leaves it alone.
void TWriteFile::Write(const void* Data, size_t Count) {
  if (FHandle < 0) return;
  TBusy Busy(FRegistered);
  RaiseKept();
  const char* P = static_cast<const char*>(Data);
  if (FImmediate) {
    WriteAll(P, Count);
    return;
  }
  if (FLength + Count > WriteBufferSize) Flush();
  if (Count >= WriteBufferSize) {
    if (FFirst) FFirst->Flush();
    FInFlight = FStream;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    WriteAll(P, Count);
    FBufferStart += static_cast<int64_t>(Count);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    FInFlight = false;
    return;
  }
  const size_t Length = FLength;
  std::memcpy(FBuffer.get() + Length, P, Count);
  std::atomic_signal_fence(std::memory_order_release);
  FLength = Length + Count;
  if (FRegistered && Length == 0) ArmWriteOutTimer();
}

void TWriteFile::FlushOwn() {
  const size_t Length = FLength;
  if (FHandle < 0 || Length == 0) return;
  FInFlight = FStream;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  int Code = 0;
  const bool Ok = WriteRaw(FBuffer.get(), Length, Code);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  FLength = 0;  // a failed write is not retried on close
  if (Ok)
    FBufferStart += static_cast<int64_t>(Length);
  else if (!FStream)
    FBufferStart = static_cast<int64_t>(::lseek(static_cast<int>(FHandle), 0, SEEK_CUR));
  std::atomic_signal_fence(std::memory_order_seq_cst);
  FInFlight = false;
  if (!Ok) {
    errno = Code;
    RaiseErrno(FName);
  }
}

void TWriteFile::FlushChain() {
  if (FFirst) FFirst->Flush();
  RaiseKept();
  FlushOwn();
}

void TWriteFile::Flush() {
  if (FHandle < 0) return;
  TBusy Busy(FRegistered);
  FlushChain();
}

void TWriteFile::WriteOutQuietly() {
  if (FFirst) FFirst->WriteOutQuietly();
  if (FHandle < 0 || FKeptError != 0) return;
  const size_t Length = FLength;
  if (Length == 0) return;
  FInFlight = FStream;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  int Code = 0;
  const bool Ok = WriteRaw(FBuffer.get(), Length, Code);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  FLength = 0;
  if (Ok) {
    FBufferStart += static_cast<int64_t>(Length);
  } else {
    if (!FStream) FBufferStart = static_cast<int64_t>(::lseek(static_cast<int>(FHandle), 0, SEEK_CUR));
    FKeptError = Code;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  FInFlight = false;
}

void TWriteFile::WriteOutPending() const {
  const int H = static_cast<int>(FSignalHandle);
  if (H < 0 || FInFlight) return;
  const size_t Length = FLength;
  std::atomic_signal_fence(std::memory_order_acquire);
  size_t Done = 0;
  if (!FStream) {
    const off_t Position = ::lseek(H, 0, SEEK_CUR);
    if (Position < 0 || Position < FBufferStart) return;
    Done = static_cast<size_t>(Position - FBufferStart);
  }
  while (Done < Length) {
    const ssize_t N = ::write(H, FBuffer.get() + Done, Length - Done);
    if (N <= 0) return;
    Done += static_cast<size_t>(N);
  }
}

void TWriteFile::Close() {
  if (FHandle < 0) return;
  TBusy Busy(FRegistered);
  auto LetGo = [&] {
    FSignalHandle = -1;
    const int H = static_cast<int>(FHandle);
    FHandle = -1;
    return FOwnsHandle ? ::close(H) : 0;
  };
  try {
    FlushChain();
  } catch (...) {
    LetGo();
    throw;
  }
  if (LetGo() != 0 && errno != EINTR) RaiseErrno(FName);
}

bool ListFolder(const std::string& Folder, const std::function<void(const TFolderEntry&)>& Visit,
                std::string* Error) {
  auto Fail = [&](int Code) {
    if (Error) *Error = std::strerror(Code);
    return false;
  };
  if (HasNul(Folder)) return Fail(ENOENT);
  const int FolderFd = OpenPath(Folder.empty() ? std::string(".") : Folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (FolderFd < 0) return Fail(errno);
  DIR* D = ::fdopendir(FolderFd);
  if (D == nullptr) {
    const int Code = errno;
    ::close(FolderFd);
    return Fail(Code);
  }
  std::unique_ptr<DIR, int (*)(DIR*)> Guard(D, ::closedir);
  const int Fd = ::dirfd(D);
  for (;;) {
    errno = 0;
    dirent* E = ::readdir(D);
    if (E == nullptr) {
      if (errno != 0) return Fail(errno);
      break;
    }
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

bool IsTerminal(int Stream) { return ::isatty(Stream) == 1; }

namespace {

const std::atomic<bool>* InterruptPending = nullptr;
const char* InterruptText = nullptr;

constexpr int InterruptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Runs in signal context: only async-signal-safe calls.
void OnInterruptSignal(int Signal) {
  const int Saved = errno;
  TOutputRegistry::WriteOutPendingAll();
  if (InterruptPending && InterruptPending->load() && InterruptText) {
    size_t Len = 0;
    while (InterruptText[Len] != 0) ++Len;
    [[maybe_unused]] ssize_t N = ::write(2, InterruptText, Len);
  }
  errno = Saved;
  // The default action ends the program once this handler returns and the signal is unblocked
  // (SIGQUIT with its core dump).
  struct sigaction Default{};
  Default.sa_handler = SIG_DFL;
  ::sigemptyset(&Default.sa_mask);
  ::sigaction(Signal, &Default, nullptr);
  ::raise(Signal);
}

}  // namespace

void SetInterruptCleanup(std::initializer_list<TWriteFile*> Outputs, const std::atomic<bool>* Pending,
                         const char* Text) {
  TOutputRegistry::Register(Outputs);
  if (Outputs.size() == 0) {
    struct itimerval Off{};
    ::setitimer(ITIMER_REAL, &Off, nullptr);
    TimerArmed = false;
  }
  MainThread = ::pthread_self();
  InterruptPending = Pending;
  InterruptText = Text;

  static const bool TimerInstalled = [] {
    struct sigaction Timer{};
    Timer.sa_handler = OnWriteOutTimer;
    ::sigemptyset(&Timer.sa_mask);
    Timer.sa_flags = SA_RESTART;
    return ::sigaction(SIGALRM, &Timer, nullptr) == 0;
  }();
  (void)TimerInstalled;
  // The timer is the program's own: a mask inherited from the parent must not silence it.
  sigset_t Alarm;
  ::sigemptyset(&Alarm);
  ::sigaddset(&Alarm, SIGALRM);
  ::pthread_sigmask(SIG_UNBLOCK, &Alarm, nullptr);

  struct sigaction Action{};
  Action.sa_handler = OnInterruptSignal;
  ::sigemptyset(&Action.sa_mask);
  for (int S : InterruptSignals) ::sigaddset(&Action.sa_mask, S);
  ::sigaddset(&Action.sa_mask, SIGALRM);
  Action.sa_flags = SA_RESTART;
  for (int S : InterruptSignals) {
    struct sigaction Old{};
    if (::sigaction(S, nullptr, &Old) == 0 && Old.sa_handler != SIG_IGN) ::sigaction(S, &Action, nullptr);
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

bool TJoinableThread::Start(std::function<void()> Body, size_t StackSize) noexcept {
  Join();
  try {
    FBody = std::make_unique<std::function<void()>>(std::move(Body));
  } catch (...) {
    return false;
  }
  pthread_attr_t Attr;
  if (::pthread_attr_init(&Attr) != 0) return false;
  ::pthread_attr_setstacksize(&Attr, StackSize);
  pthread_t Id;
  const int Rc = ::pthread_create(
      &Id, &Attr,
      [](void* Arg) -> void* {
        (*static_cast<std::function<void()>*>(Arg))();
        return nullptr;
      },
      FBody.get());
  ::pthread_attr_destroy(&Attr);
  if (Rc != 0) {
    FBody.reset();
    return false;
  }
  static_assert(sizeof(pthread_t) <= sizeof(uintptr_t));
  FId = static_cast<uintptr_t>(Id);
  FRunning = true;
  return true;
}

void TJoinableThread::Join() noexcept {
  if (!FRunning) return;
  ::pthread_join(static_cast<pthread_t>(FId), nullptr);
  FRunning = false;
  FBody.reset();
}

int UsableCpuCount() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (::sched_getaffinity(0, sizeof Set, &Set) == 0) {
    const int Count = CPU_COUNT(&Set);
    if (Count > 0) return Count;
  }
  const long Online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return Online > 0 ? static_cast<int>(Online) : 1;
}

bool OnRotationalDisk(const std::string& Path) {
  struct stat St;
  if (Path.empty() || HasNul(Path) || StatPath(Path, &St) != 0) return false;
  // The block device of the file system; a partition's own folder lies inside its disk's.
  const std::string Device = "/sys/dev/block/" + std::to_string(major(St.st_dev)) + ":" +
                             std::to_string(minor(St.st_dev));
  for (const char* Flag : {"/queue/rotational", "/../queue/rotational"}) {
    const int H = ::open((Device + Flag).c_str(), O_RDONLY | O_CLOEXEC);
    if (H < 0) continue;
    char C = 0;
    const ssize_t N = ::read(H, &C, 1);
    ::close(H);
    return N == 1 && C == '1';
  }
  return false;
}

void WithInterruptsBlocked(const std::function<void()>& Body) {
  sigset_t Block, Old;
  sigemptyset(&Block);
  for (int Sig : InterruptSignals) sigaddset(&Block, Sig);
  sigaddset(&Block, SIGALRM);  // the write-out timer is the main thread's
  ::pthread_sigmask(SIG_BLOCK, &Block, &Old);
  try {
    Body();
  } catch (...) {
    ::pthread_sigmask(SIG_SETMASK, &Old, nullptr);
    throw;
  }
  ::pthread_sigmask(SIG_SETMASK, &Old, nullptr);
}

}  // namespace platform
