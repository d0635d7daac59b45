// Windows output files and interruptions: TWriteFile's system side (opening, the raw write, the
// output lock as the change guard, "\n" as CR LF), the timer that writes registered buffers out
// every second, text on a console, the standard streams and the console control handler that
// writes buffers out before the program ends. The core is write_file.cpp.
#include "platform/output_units.h"
#include "platform/platform.h"
#include "platform/windows_internal.h"
#include "platform/write_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include <windows.h>
#include <io.h>

namespace platform {

// ---- output files ----

namespace {

// An interruption on Windows runs on a thread of its own while the program goes on, and so does
// the timer that writes buffers out. This lock keeps either from seeing a buffer or a file
// position in the middle of a change: every change of an output file's buffer, position or handle
// holds it, and the interruption takes it for good.
SRWLOCK OutputLock = SRWLOCK_INIT;

}  // namespace

// The output lock, taken for every file alike (registered or not).
TChangeGuard::TChangeGuard(bool) : FOn(true) { AcquireSRWLockExclusive(&OutputLock); }

TChangeGuard::~TChangeGuard() {
  if (FOn) ReleaseSRWLockExclusive(&OutputLock);
}

namespace {

// UTF-8 text shown on a console, which shows UTF-16: "\n" ends a line there as CR LF does in a
// file. False with the error code set when the console refuses it.
bool WriteConsoleText(HANDLE H, std::string_view Text) {
  std::wstring W;
  std::wstring Line;
  if (!Widen(Text, Line)) Line.assign(Text.begin(), Text.end());
  for (wchar_t C : Line) {
    if (C == L'\n') W += L'\r';
    W += C;
  }
  const wchar_t* P = W.data();
  size_t Left = W.size();
  while (Left > 0) {
    const DWORD Want = Left > 8192 ? 8192 : static_cast<DWORD>(Left);
    DWORD Done = 0;
    if (!WriteConsoleW(H, P, Want, &Done, nullptr)) return false;
    if (Done == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    P += Done;
    Left -= Done;
  }
  return true;
}

}  // namespace

// The files written out every second and on an interruption, in order; changed and read with the
// output lock held.
class TOutputRegistry {
public:
  static constexpr int MaxFiles = 4;
  static inline TWriteFile* Files[MaxFiles];
  static inline int Count = 0;
  static inline HANDLE Timer = nullptr;

  static void CALLBACK OnTimer(PVOID, BOOLEAN) {
    TChangeGuard Guard(true);
    for (int I = 0; I < Count; ++I) Files[I]->WriteOutQuietly();
  }
  // Called with the output lock held for good.
  static void WriteOutPendingAll() {
    for (int I = 0; I < Count; ++I) Files[I]->WriteOutPending();
  }
  static void Register(std::initializer_list<TWriteFile*> Outputs) {
    TChangeGuard Guard(true);
    for (int I = 0; I < Count; ++I) Files[I]->FRegistered = false;
    Count = 0;
    for (TWriteFile* File : Outputs)
      if (File && Count < MaxFiles) {
        File->FRegistered = true;
        Files[Count++] = File;
      }
    if (Count > 0 && Timer == nullptr)
      CreateTimerQueueTimer(&Timer, nullptr, OnTimer, nullptr, 1000, 1000, WT_EXECUTEDEFAULT);
  }
};

bool TWriteFile::Create(const std::string& Path) {
  Reopen(Path);
  auto Fail = [&](DWORD Code, HANDLE H) {
    if (H != INVALID_HANDLE_VALUE) CloseHandle(H);
    FError = SystemMessage(Code);
    return false;
  };
  std::wstring W;
  if (!FilePathW(Path, W)) return Fail(GetLastError(), INVALID_HANDLE_VALUE);
  // Others may read the file while it is written, but not write it: a second writer's open
  // fails with a sharing violation, so the file is held exclusively from the open on. It is
  // emptied only once held, and only when it is a disk file (never a device or a pipe).
  HANDLE H = CreateFileW(W.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (H == INVALID_HANDLE_VALUE) {
    const DWORD Code = GetLastError();
    const DWORD Attributes = GetFileAttributesW(W.c_str());
    if (Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      FError = "not a regular file";
      return false;
    }
    return Fail(Code, H);
  }
  if (GetFileType(H) != FILE_TYPE_DISK) {
    CloseHandle(H);
    FError = "not a regular file";  // a device or a pipe
    return false;
  }
  if (!SetEndOfFile(H)) return Fail(GetLastError(), H);
  TChangeGuard Guard(true);
  Adopt(reinterpret_cast<THandle>(H), true, false, false, false);
  return true;
}

void TWriteFile::AttachStandardOutput() {
  Reopen("standard output");
  HANDLE H = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD Mode;
  const bool Console = H != nullptr && H != INVALID_HANDLE_VALUE && GetConsoleMode(H, &Mode);
  TChangeGuard Guard(true);
  // A disk file of its own is written by its offset, so a failed write can be cut back; shared
  // with standard error, the other stream's bytes lie between the units.
  BY_HANDLE_FILE_INFORMATION Out, Err;
  LARGE_INTEGER Zero{}, Offset{}, Size{};
  const HANDLE ErrHandle = GetStdHandle(STD_ERROR_HANDLE);
  if (!Console && H != nullptr && H != INVALID_HANDLE_VALUE && GetFileType(H) == FILE_TYPE_DISK &&
      GetFileInformationByHandle(H, &Out) && SetFilePointerEx(H, Zero, &Offset, FILE_CURRENT) &&
      GetFileSizeEx(H, &Size)) {
    const bool Shared = ErrHandle != nullptr && ErrHandle != INVALID_HANDLE_VALUE &&
                        GetFileInformationByHandle(ErrHandle, &Err) &&
                        Err.dwVolumeSerialNumber == Out.dwVolumeSerialNumber &&
                        Err.nFileIndexHigh == Out.nFileIndexHigh &&
                        Err.nFileIndexLow == Out.nFileIndexLow;
    if (!Shared) {
      AdoptStandardFile(reinterpret_cast<THandle>(H), Offset.QuadPart,
                        Offset.QuadPart > Size.QuadPart ? Offset.QuadPart : Size.QuadPart);
      return;
    }
  }
  // Without a standard output every write fails, as a write to a closed stream does. No stream
  // here waits for room in pieces: a write waits for it.
  Adopt(H == INVALID_HANDLE_VALUE ? 0 : reinterpret_cast<THandle>(H), false, true, Console, false);
}

bool TWriteFile::WriteRaw(const char* P, size_t Count, int& Code) {
  while (Count > 0) {
    const DWORD Want = Count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(Count);
    DWORD Done = 0;
    if (!WriteFile(AsHandle(FHandle), P, Want, &Done, nullptr)) {
      Code = static_cast<int>(GetLastError());
      return false;
    }
    P += Done;
    Count -= Done;
  }
  return true;
}

bool TWriteFile::Send(const char* P, size_t Count, std::atomic<size_t>&, const uint64_t*,
                      int& Code) {
  return WriteRaw(P, Count, Code);
}

void TWriteFile::FlushNested() { FlushChain(); }

int64_t OutputPosition(THandle H) {
  LARGE_INTEGER Zero{}, Position{};
  return SetFilePointerEx(AsHandle(H), Zero, &Position, FILE_CURRENT) ? Position.QuadPart : -1;
}

void CutOutputBack(THandle H, int64_t Position, int64_t End) {
  if (Position < End) return;
  LARGE_INTEGER To{};
  To.QuadPart = End;
  if (SetFilePointerEx(AsHandle(H), To, nullptr, FILE_BEGIN) && Position > End)
    SetEndOfFile(AsHandle(H));
}

int64_t WriteOnce(THandle H, const char* Data, size_t Count) {
  DWORD Written = 0;
  const DWORD Want = Count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(Count);
  return WriteFile(AsHandle(H), Data, Want, &Written, nullptr) ? Written : 0;
}

int CloseOutput(THandle H) {
  return CloseHandle(AsHandle(H)) ? 0 : static_cast<int>(GetLastError());
}

void RaiseOutputError(int Code, const std::string& Name) {
  RaiseError(static_cast<DWORD>(Code), Name);
}

// Every change of the buffer and every write holds the output lock, so the interruption and the
// timer see whole units only, and no write half done.
void TWriteFile::Write(const void* Data, size_t Count) {
  if (FHandle == -1) return;
  const char* P = static_cast<const char*>(Data);
  if (FImmediate) {
    if (!WriteConsoleText(AsHandle(FHandle), std::string_view(P, Count))) RaiseLastError(FName);
    return;
  }
  std::string Lines;  // standard output redirected: "\n" written as CR LF
  if (!FOwnsHandle && std::memchr(P, '\n', Count) != nullptr) {
    Lines.reserve(Count + Count / 16 + 2);
    for (size_t I = 0; I < Count; ++I) {
      if (P[I] == '\n') Lines += '\r';
      Lines += P[I];
    }
    P = Lines.data();
    Count = Lines.size();
  }
  TChangeGuard Guard(FRegistered);
  RaiseKept();
  BufferUnit(P, Count);
}

// Called with the output lock held.
void TWriteFile::KeepWholeUnits() { CutToWholeUnits(); }

// Called with the output lock held by the interruption, which ends the program right after; every
// write of a buffer holds that lock, so none is half done.
void TWriteFile::WriteOutPending() {
  const THandle H = FSignalHandle;
  if (H == -1) return;
  if (!FStream) {
    WriteOutPendingFile(H);
    return;
  }
  const size_t Length = FLength;
  size_t Done = 0;
  while (Done < Length) {
    const int64_t N = WriteOnce(H, FBuffer.get() + Done, Length - Done);
    if (N <= 0) return;
    Done += static_cast<size_t>(N);
  }
}

// Windows has no file-size limit signal: a write past a quota fails as a full disk's does.
void LetWritesPastTheSizeLimitFail() {}

bool WriteStdStream(std::FILE* Stream, std::string_view Text) {
  const intptr_t Os = _get_osfhandle(_fileno(Stream));
  DWORD Mode;
  if (Os != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(Os), &Mode)) {
    if (std::fflush(Stream) != 0) return false;
    if (WriteConsoleText(reinterpret_cast<HANDLE>(Os), Text)) return true;
    errno = EIO;
    return false;
  }
  // Redirected: UTF-8 bytes; the stream's text mode turns "\n" into CR LF.
  return std::fwrite(Text.data(), 1, Text.size(), Stream) == Text.size();
}

void GuardStandardHandles() {
  // Windows handles are not numbered slots: a file the program opens can never become one of
  // the standard streams, so there is nothing to guard.
}

bool IsTerminal(int Stream) {
  const intptr_t Os = _get_osfhandle(Stream == 1 ? 1 : 2);
  DWORD Mode;
  return Os != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(Os), &Mode);
}

namespace {

std::atomic<const std::atomic<bool>*> InterruptPending{nullptr};
std::atomic<const char*> InterruptText{nullptr};
HANDLE InterruptedThread = nullptr;  // the thread that set the cleanup up: the program's own

// Runs on a thread the system starts for Ctrl-C, Ctrl-Break, closing the console window, logging
// off or shutting down, while the program goes on. The output lock is taken and kept, so no write
// reaches a file after its buffer went out, and the program's thread is stopped, so no progress
// text follows the blanking; then the program ends as the system's own handler ends it
// (STATUS_CONTROL_C_EXIT). Nothing here allocates: the stopped thread may hold the heap.
BOOL WINAPI OnConsoleControl(DWORD Event) {
  if (Event != CTRL_C_EVENT && Event != CTRL_BREAK_EVENT && Event != CTRL_CLOSE_EVENT &&
      Event != CTRL_LOGOFF_EVENT && Event != CTRL_SHUTDOWN_EVENT)
    return FALSE;
  AcquireSRWLockExclusive(&OutputLock);
  if (InterruptedThread != nullptr && SuspendThread(InterruptedThread) != static_cast<DWORD>(-1)) {
    CONTEXT Context{};
    Context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(InterruptedThread, &Context);  // returns once the thread has stopped
  }
  TOutputRegistry::WriteOutPendingAll();
  const std::atomic<bool>* Pending = InterruptPending.load();
  const char* Text = InterruptText.load();
  if (Pending != nullptr && Pending->load() && Text != nullptr) {
    DWORD Written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), Text, static_cast<DWORD>(std::strlen(Text)), &Written,
              nullptr);
  }
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

}  // namespace

void SetInterruptCleanup(std::initializer_list<TWriteFile*> Outputs,
                         const std::atomic<bool>* Pending, const char* Text) {
  {
    TChangeGuard Guard(true);
    InterruptPending = Pending;
    InterruptText = Text;
  }
  TOutputRegistry::Register(Outputs);
  // Once: the handler, and a handle on the calling thread for it to stop. A process started
  // with Ctrl-C ignored keeps ignoring it, as the system then calls no handler for it.
  static const bool Installed = [] {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                    &InterruptedThread, THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, 0);
    return SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0;
  }();
  (void)Installed;
}

// Console interruptions arrive on a thread of their own here: nothing to block.
void WithInterruptsBlocked(const std::function<void()>& Body) { Body(); }

}  // namespace platform
