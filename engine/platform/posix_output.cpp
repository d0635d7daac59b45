// POSIX output files and interruptions: TWriteFile's system side (opening, the raw write, a
// stream's wait for room in pieces, the change guard without a lock), the timer that writes
// registered buffers out every second, the interruption handlers that write them out before the
// program ends, and the guard of the standard handles. The core is write_file.cpp.
#include "platform/output_units.h"
#include "platform/platform.h"
#include "platform/posix_internal.h"
#include "platform/write_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int InterruptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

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
  struct itimerval Once {};
  Once.it_value.tv_sec = 1;
  ::setitimer(ITIMER_REAL, &Once, nullptr);
}

// Holds off the interruption signals on the calling thread; Old receives the mask before.
void BlockInterrupts(sigset_t& Old) {
  sigset_t Block;
  ::sigemptyset(&Block);
  for (int S : InterruptSignals) ::sigaddset(&Block, S);
  ::pthread_sigmask(SIG_BLOCK, &Block, &Old);
}

// The end of the next piece of Data[Begin..End) for a stream that may be full: at most PIPE_BUF
// bytes, which a pipe with room takes whole, ending where a unit ends when one ends within them.
size_t PieceEnd(size_t Begin, size_t End, const uint64_t* UnitEnds) {
  if (End - Begin <= PIPE_BUF) return End;
  const size_t Last = UnitEnds ? LastBit(UnitEnds, Begin, Begin + PIPE_BUF) : NoBit;
  return Last == NoBit ? Begin + PIPE_BUF : Last + 1;
}

// Writes Data[Taken..Count) to stream H, Taken following what the system took; a stream that may
// be full gets it in pieces as it has room. Interruptions are held off but while it waits for
// room, so their handler finds Taken exact and writes the rest. False with Code set on failure.
bool SendWaiting(int H, bool MayFill, const char* Data, size_t Count, std::atomic<size_t>& Taken,
                 const uint64_t* UnitEnds, int& Code) {
  sigset_t Old;
  BlockInterrupts(Old);
  bool Ok = true;
  while (Ok && Taken < Count) {
    const size_t Begin = Taken;
    size_t End = Count;
    if (MayFill) {
      pollfd Room{H, POLLOUT, 0};
      if (::ppoll(&Room, 1, nullptr, &Old) < 0) {
        if (errno != EINTR) {
          Code = errno;
          Ok = false;
        }
        continue;
      }
      End = PieceEnd(Begin, Count, UnitEnds);
    }
    const ssize_t N = ::write(H, Data + Begin, End - Begin);
    if (N >= 0) {
      Taken = Begin + static_cast<size_t>(N);
    } else if (errno != EINTR) {
      Code = errno;
      Ok = false;
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &Old, nullptr);
  return Ok;
}

// How long an interruption waits for a stream's room: StreamIdleMs without progress, at most
// StreamTotalMs in all.
class TDeadline {
public:
  void Progress() { FLast = Now(); }
  int RemainingMs() const {
    const int64_t End =
        std::min(FLast + TWriteFile::StreamIdleMs, FStart + TWriteFile::StreamTotalMs);
    const int64_t Left = End - Now();
    return Left > 0 ? static_cast<int>(Left) : 0;
  }

private:
  static int64_t Now() {
    timespec T{};
    ::clock_gettime(CLOCK_MONOTONIC, &T);
    return static_cast<int64_t>(T.tv_sec) * 1000 + T.tv_nsec / 1000000;
  }
  int64_t FStart = Now();
  int64_t FLast = FStart;
};

// Signal context: writes Data[Taken..Count) to stream H while Deadline allows, as SendWaiting
// does; false when not all of it went out.
bool SendBefore(int H, bool MayFill, const char* Data, size_t Count, std::atomic<size_t>& Taken,
                const uint64_t* UnitEnds, TDeadline& Deadline) {
  while (Taken < Count) {
    const size_t Begin = Taken;
    size_t End = Count;
    if (MayFill) {
      pollfd Room{H, POLLOUT, 0};
      const int Ready = ::poll(&Room, 1, Deadline.RemainingMs());
      if (Ready < 0 && errno == EINTR) continue;
      if (Ready <= 0) return false;
      End = PieceEnd(Begin, Count, UnitEnds);
    }
    const ssize_t N = ::write(H, Data + Begin, End - Begin);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    Taken = Begin + static_cast<size_t>(N);
    Deadline.Progress();
  }
  return true;
}

}  // namespace

// Marks a change of a registered file; a write-out the timer could not do meanwhile follows it.
TChangeGuard::TChangeGuard(bool Registered) : FOn(Registered) {
  if (!FOn) return;
  OutputBusy.fetch_add(1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

TChangeGuard::~TChangeGuard() {
  if (!FOn) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (OutputBusy.fetch_sub(1) == 1 && WriteOutDue.exchange(false)) TOutputRegistry::WriteOutAll();
}

bool TWriteFile::Create(const std::string& Path) {
  Reopen(Path);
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
  Adopt(H, true, false, false, false);
  return true;
}

void TWriteFile::AttachStandardOutput() {
  Reopen("standard output");
  const bool Immediate = ::isatty(1) == 1;
  struct stat St;
  const bool Known = ::fstat(1, &St) == 0;
  const bool MayFill = Known && !S_ISREG(St.st_mode) && !S_ISBLK(St.st_mode);
  Adopt(1, false, true, Immediate, MayFill);
  if (Known && S_ISREG(St.st_mode) && !Immediate) {
    // A regular file is written as a stream, since other writers may share its offset (a shell's
    // group of commands), and a failed write's part of a record is cut off its end; never below
    // what the file held, nor where standard error writes too (its bytes may follow ours).
    struct stat Err;
    const bool Shared = ::fstat(2, &Err) == 0 && Err.st_dev == St.st_dev && Err.st_ino == St.st_ino;
    const off_t Offset = ::lseek(1, 0, SEEK_CUR);
    if (!Shared && Offset >= 0) {
      FCutsBack = true;
      FFloor = std::max<int64_t>(Offset, St.st_size);
    }
  }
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

bool TWriteFile::Send(const char* P, size_t Count, std::atomic<size_t>& Taken,
                      const uint64_t* UnitEnds, int& Code) {
  return FStream ? SendWaiting(static_cast<int>(FHandle), FMayFill, P, Count, Taken, UnitEnds, Code)
                 : WriteRaw(P, Count, Code);
}

void TWriteFile::FlushNested() { Flush(); }

int64_t OutputPosition(THandle H) { return ::lseek(static_cast<int>(H), 0, SEEK_CUR); }

void CutOutputBack(THandle H, int64_t Position, int64_t End) {
  if (Position > End) {
    [[maybe_unused]] const int Cut = ::ftruncate(static_cast<int>(H), static_cast<off_t>(End));
  }
  if (Position >= End) ::lseek(static_cast<int>(H), static_cast<off_t>(End), SEEK_SET);
}

int64_t WriteOnce(THandle H, const char* Data, size_t Count) {
  return ::write(static_cast<int>(H), Data, Count);
}

int CloseOutput(THandle H) {
  return ::close(static_cast<int>(H)) != 0 && errno != EINTR ? errno : 0;
}

void RaiseOutputError(int Code, const std::string& Name) {
  errno = Code;
  RaiseErrno(Name);
}

// A registered buffer that stops being empty arms the timer.
void TWriteFile::Write(const void* Data, size_t Count) {
  if (FHandle < 0) return;
  TChangeGuard Guard(FRegistered);
  RaiseKept();
  const char* P = static_cast<const char*>(Data);
  if (FImmediate) {
    WriteAll(P, Count);
    return;
  }
  if (BufferUnit(P, Count) && FRegistered) ArmWriteOutTimer();
}

// Interruptions held off: one finds the file and the buffer as they were before the cut or after.
void TWriteFile::KeepWholeUnits() {
  sigset_t Old;
  BlockInterrupts(Old);
  CutToWholeUnits();
  ::pthread_sigmask(SIG_SETMASK, &Old, nullptr);
}

// Runs in signal context, on the main thread, which it never returns to: whatever it changes is
// for the write-outs of this handler only.
void TWriteFile::WriteOutPending() {
  const int H = static_cast<int>(FSignalHandle);
  if (H < 0) return;
  const char* Around = FAround;
  std::atomic_signal_fence(std::memory_order_acquire);
  if (FStream) {
    TDeadline Deadline;
    if (Around &&
        !SendBefore(H, FMayFill, Around, FAroundLength, FAroundTaken, nullptr, Deadline)) {
      if (FCutsBack) CutPartOff(H, FAroundTaken);
      return;
    }
    if (!SendBefore(H, FMayFill, FBuffer.get(), FLength, FTaken, FUnitEnds.get(), Deadline) &&
        FCutsBack)
      CutPartOff(H, PartOfUnitTaken(FTaken));
    return;
  }
  WriteOutPendingFile(H);
}

void LetWritesPastTheSizeLimitFail() { std::signal(SIGXFSZ, SIG_IGN); }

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

// Runs in signal context: only async-signal-safe calls.
void OnInterruptSignal(int Signal) {
  const int Saved = errno;
  TOutputRegistry::WriteOutPendingAll();
  if (InterruptPending && InterruptPending->load() && InterruptText) {
    size_t Len = 0;
    while (InterruptText[Len] != 0) ++Len;
    std::atomic<size_t> Taken{0};
    TDeadline Deadline;
    SendBefore(2, true, InterruptText, Len, Taken, nullptr, Deadline);
  }
  errno = Saved;
  // A write-out to a closed pipe raised SIGPIPE, held off meanwhile: ignoring it drops it, so
  // the program ends by the signal that came.
  struct sigaction Ignore {};
  Ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&Ignore.sa_mask);
  if (Signal != SIGPIPE) ::sigaction(SIGPIPE, &Ignore, nullptr);
  // The default action ends the program once this handler returns and the signal is unblocked
  // (SIGQUIT with its core dump).
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  ::sigemptyset(&Default.sa_mask);
  ::sigaction(Signal, &Default, nullptr);
  ::raise(Signal);
}

}  // namespace

void SetInterruptCleanup(std::initializer_list<TWriteFile*> Outputs,
                         const std::atomic<bool>* Pending, const char* Text) {
  TOutputRegistry::Register(Outputs);
  if (Outputs.size() == 0) {
    struct itimerval Off {};
    ::setitimer(ITIMER_REAL, &Off, nullptr);
    TimerArmed = false;
  }
  MainThread = ::pthread_self();
  InterruptPending = Pending;
  InterruptText = Text;

  static const bool TimerInstalled = [] {
    struct sigaction Timer {};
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

  struct sigaction Action {};
  Action.sa_handler = OnInterruptSignal;
  ::sigemptyset(&Action.sa_mask);
  for (int S : InterruptSignals) ::sigaddset(&Action.sa_mask, S);
  ::sigaddset(&Action.sa_mask, SIGALRM);
  Action.sa_flags = SA_RESTART;
  for (int S : InterruptSignals) {
    struct sigaction Old {};
    if (::sigaction(S, nullptr, &Old) == 0 && Old.sa_handler != SIG_IGN)
      ::sigaction(S, &Action, nullptr);
  }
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
