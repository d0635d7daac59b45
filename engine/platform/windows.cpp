// Windows implementation of the platform layer. Names are UTF-8 in memory and reach the system
// as UTF-16 through the W functions; only disk files are opened, never a device or a pipe.
#include "platform/platform.h"
#include "platform/windows_text.h"
#include "platform/utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include <windows.h>
#include <io.h>
#include <process.h>

namespace platform {

namespace {

std::string Narrow(const wchar_t* Text, size_t Count);

// The system's own message for a Windows error code, without the trailing line end.
class TWindowsCategory : public std::error_category {
public:
  const char* name() const noexcept override { return "windows"; }
  std::string message(int Code) const override {
    wchar_t* Text = nullptr;
    const DWORD Len = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(Code), 0, reinterpret_cast<wchar_t*>(&Text), 0, nullptr);
    std::wstring W = Len > 0 && Text != nullptr ? std::wstring(Text, Len) : std::wstring();
    if (Text != nullptr) LocalFree(Text);
    while (!W.empty() && (W.back() == L'\r' || W.back() == L'\n' || W.back() == L' ')) W.pop_back();
    if (W.empty()) return "Windows error " + std::to_string(Code);
    return Narrow(W.data(), W.size());
  }
};

const std::error_category& WindowsCategory() {
  static const TWindowsCategory Category;
  return Category;
}

[[noreturn]] void RaiseError(DWORD Code, const std::string& Name) {
  throw std::system_error(static_cast<int>(Code), WindowsCategory(), Name);
}

[[noreturn]] void RaiseLastError(const std::string& Name) { RaiseError(GetLastError(), Name); }

// UTF-8 to UTF-16. Lone surrogates, which Windows names may hold, travel in their three-byte
// form both ways, so every name the system returns can be given back to it. False for text
// that is not such UTF-8, or that holds a NUL (it names no file).
bool Widen(std::string_view Text, std::wstring& Out) {
  Out.clear();
  Out.reserve(Text.size());
  size_t I = 0;
  while (I < Text.size()) {
    uint32_t Cp;
    if (!DecodeUtf8(Text, I, Cp) || Cp == 0) return false;
    if (Cp >= 0x10000) {
      Out += static_cast<wchar_t>(0xD800 + ((Cp - 0x10000) >> 10));
      Out += static_cast<wchar_t>(0xDC00 + ((Cp - 0x10000) & 0x3FF));
    } else {
      Out += static_cast<wchar_t>(Cp);
    }
  }
  return true;
}

// UTF-16 to UTF-8, lone surrogates kept in their three-byte form.
std::string Narrow(const wchar_t* Text, size_t Count) {
  std::string Out;
  Out.reserve(Count);
  for (size_t I = 0; I < Count; ++I) {
    uint32_t Cp = static_cast<uint16_t>(Text[I]);
    if (Cp >= 0xD800 && Cp <= 0xDBFF && I + 1 < Count) {
      const uint32_t Lo = static_cast<uint16_t>(Text[I + 1]);
      if (Lo >= 0xDC00 && Lo <= 0xDFFF) {
        Cp = 0x10000 + ((Cp - 0xD800) << 10) + (Lo - 0xDC00);
        ++I;
      }
    }
    AppendUtf8(Out, Cp);
  }
  return Out;
}

std::string Narrow(const std::wstring& Text) { return Narrow(Text.data(), Text.size()); }

// UTF-8 as this program writes it: shortest forms only, nothing above U+10FFFF, and lone
// surrogates in their three-byte form (names Windows allows, written so by the program).
bool IsProgramUtf8(std::string_view Text) {
  size_t I = 0;
  uint32_t Cp;
  while (I < Text.size())
    if (!DecodeUtf8(Text, I, Cp)) return false;
  return true;
}

// The full path the system makes of Path; empty when it cannot.
std::wstring FullPathW(const std::wstring& Path) {
  std::vector<wchar_t> Buf(MAX_PATH);
  for (;;) {
    const DWORD N = GetFullPathNameW(Path.c_str(), static_cast<DWORD>(Buf.size()), Buf.data(), nullptr);
    if (N == 0) return L"";
    if (N < Buf.size()) return std::wstring(Buf.data(), N);
    Buf.resize(N + 1);
  }
}

bool StartsWithW(const std::wstring& Text, const wchar_t* Prefix) {
  return Text.compare(0, wcslen(Prefix), Prefix) == 0;
}

// True when Path reaches a device, a pipe or another object outside the file systems: the DOS
// device names (NUL, CON, COM1 ...), which the full-path expansion turns into "\\.\NAME", and the
// device and object namespaces themselves. Such a path is never opened.
bool IsDevicePath(const std::wstring& Path) {
  if (StartsWithW(Path, L"\\\\?\\") || StartsWithW(Path, L"\\??\\")) {
    const std::wstring Rest = Path.substr(4);
    const bool Drive = Rest.size() >= 3 && Rest[1] == L':' && (Rest[2] == L'\\' || Rest[2] == L'/');
    return !Drive && !StartsWithW(Rest, L"UNC\\");
  }
  const std::wstring Full = FullPathW(Path);
  return Full.empty() || StartsWithW(Full, L"\\\\.\\") || StartsWithW(Full, L"//./") ||
         StartsWithW(Full, L"\\\\?\\");
}

// Path as UTF-16 when it names something a file may be; otherwise false with the error code
// set: "not found" for text that names no file (a NUL byte, not UTF-8), "incorrect function"
// for a device path.
bool FilePathW(const std::string& Path, std::wstring& W) {
  if (Path.empty() || !Widen(Path, W)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  if (IsDevicePath(W)) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
  }
  return true;
}

DWORD Attributes(const std::string& Path) {
  std::wstring W;
  if (!FilePathW(Path, W)) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesW(W.c_str());
}

// A disk file opened for reading with writers shut out, as a file being hashed must not change;
// INVALID_HANDLE_VALUE with the error code set otherwise.
HANDLE OpenForReading(const std::string& Path) {
  std::wstring W;
  if (!FilePathW(Path, W)) return INVALID_HANDLE_VALUE;
  HANDLE H = CreateFileW(W.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (H == INVALID_HANDLE_VALUE) return H;
  if (GetFileType(H) != FILE_TYPE_DISK) {
    CloseHandle(H);
    SetLastError(ERROR_INVALID_FUNCTION);
    return INVALID_HANDLE_VALUE;
  }
  return H;
}

// Identity of the disk file Path names: its volume and file index. Opened for no access at all,
// which neither blocks nor meets the sharing rules of those who have it open.
bool FileIdentity(const std::string& Path, BY_HANDLE_FILE_INFORMATION& Info) {
  std::wstring W;
  if (!FilePathW(Path, W)) return false;
  HANDLE H = CreateFileW(W.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE) return false;
  const bool Ok = GetFileType(H) == FILE_TYPE_DISK && GetFileInformationByHandle(H, &Info) &&
                  (Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  CloseHandle(H);
  return Ok;
}

HANDLE AsHandle(THandle H) { return reinterpret_cast<HANDLE>(H); }

std::string SystemMessage(DWORD Code) { return WindowsCategory().message(static_cast<int>(Code)); }

}  // namespace

bool FileExists(const std::string& Path) {
  const DWORD A = Attributes(Path);
  return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::string& Path) {
  const DWORD A = Attributes(Path);
  return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int64_t FileSize(const std::string& Path) {
  std::wstring W;
  if (!FilePathW(Path, W)) return -1;
  WIN32_FILE_ATTRIBUTE_DATA Data;
  if (!GetFileAttributesExW(W.c_str(), GetFileExInfoStandard, &Data) ||
      (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return -1;
  if ((Data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    return (static_cast<int64_t>(Data.nFileSizeHigh) << 32) | Data.nFileSizeLow;
  // A link: the size of the file it leads to.
  BY_HANDLE_FILE_INFORMATION Info;
  if (!FileIdentity(Path, Info)) return -1;
  return (static_cast<int64_t>(Info.nFileSizeHigh) << 32) | Info.nFileSizeLow;
}

bool SameFile(const std::string& A, const std::string& B) {
  BY_HANDLE_FILE_INFORMATION Ia, Ib;
  return FileIdentity(A, Ia) && FileIdentity(B, Ib) && Ia.dwVolumeSerialNumber == Ib.dwVolumeSerialNumber &&
         Ia.nFileIndexHigh == Ib.nFileIndexHigh && Ia.nFileIndexLow == Ib.nFileIndexLow;
}

std::string ExpandFileName(const std::string& Path) {
  if (Path.empty()) return "";
  std::wstring W;
  if (!Widen(Path, W)) return Path;  // names no file; every later test says so
  std::wstring Full = FullPathW(W);
  if (Full.empty()) return "";
  if (Full.size() >= 2 && Full[1] == L':' && Full[0] >= L'a' && Full[0] <= L'z')
    Full[0] = static_cast<wchar_t>(Full[0] - 32);
  return Narrow(Full);
}

std::string CurrentFolder() {
  const DWORD N = GetCurrentDirectoryW(0, nullptr);
  if (N == 0) return "";
  std::vector<wchar_t> Buf(N + 1);
  const DWORD Got = GetCurrentDirectoryW(static_cast<DWORD>(Buf.size()), Buf.data());
  if (Got == 0 || Got >= Buf.size()) return "";
  std::string Folder = Narrow(Buf.data(), Got);
  if (Folder.size() > 3 && Folder.back() == '\\') Folder.pop_back();
  return Folder;
}

TReadFile::~TReadFile() {
  if (FHandle != -1) CloseHandle(AsHandle(FHandle));
}

bool TReadFile::Open(const std::string& Path) {
  if (FHandle != -1) CloseHandle(AsHandle(FHandle));
  FHandle = -1;
  FName = Path;
  HANDLE H = OpenForReading(Path);
  if (H == INVALID_HANDLE_VALUE) {
    const DWORD Code = GetLastError();
    switch (Code) {
      case ERROR_TOO_MANY_OPEN_FILES:
      case ERROR_NOT_ENOUGH_MEMORY:
      case ERROR_OUTOFMEMORY:
      case ERROR_NO_SYSTEM_RESOURCES:
      case ERROR_NONPAGED_SYSTEM_RESOURCES:
      case ERROR_PAGED_SYSTEM_RESOURCES:
      case ERROR_COMMITMENT_LIMIT:
        throw TResourceShortage(static_cast<int>(Code), WindowsCategory(), Path);
      default:
        return false;
    }
  }
  LARGE_INTEGER Size;
  if (!GetFileSizeEx(H, &Size)) {
    CloseHandle(H);
    return false;
  }
  FHandle = reinterpret_cast<THandle>(H);
  FSize = Size.QuadPart;
  FPosition = 0;
  return true;
}

int64_t TReadFile::Size() { return FSize; }

size_t TReadFile::Read(void* Buffer, size_t Count) {
  size_t Done = 0;
  while (Done < Count) {
    const DWORD Want = Count - Done > 0x40000000 ? 0x40000000 : static_cast<DWORD>(Count - Done);
    DWORD Got = 0;
    if (!ReadFile(AsHandle(FHandle), static_cast<char*>(Buffer) + Done, Want, &Got, nullptr))
      RaiseLastError(FName);
    if (Got == 0) break;
    Done += Got;
    FPosition += Got;
    // A short read that reached the size taken at open is the end: asking again would only
    // return 0 (one system call a file saved for small files).
    if (Done < Count && FSize > 0 && FPosition >= FSize) break;
  }
  return Done;
}

void TReadFile::Close() {
  if (FHandle == -1) return;
  HANDLE H = AsHandle(FHandle);
  FHandle = -1;
  if (!CloseHandle(H)) RaiseLastError(FName);
}

std::string ReadWholeFile(const std::string& Path) {
  HANDLE H = OpenForReading(Path);
  if (H == INVALID_HANDLE_VALUE) RaiseLastError(Path);
  std::unique_ptr<void, BOOL (*)(HANDLE)> Guard(H, CloseHandle);
  LARGE_INTEGER Size;
  if (!GetFileSizeEx(H, &Size)) RaiseLastError(Path);
  // Read straight into a string of the size taken at open, so the content is held once;
  // a file that grew meanwhile is read on into a larger one.
  std::string Data;
  size_t Done = 0;
  try {
    Data.resize(static_cast<size_t>(Size.QuadPart) + 1);
    for (;;) {
      if (Done == Data.size()) Data.resize(Data.size() + Data.size() / 2 + 65536);
      const size_t Room = Data.size() - Done;
      DWORD Got = 0;
      if (!ReadFile(H, Data.data() + Done, Room > 0x40000000 ? 0x40000000 : static_cast<DWORD>(Room), &Got,
                    nullptr))
        RaiseLastError(Path);
      if (Got == 0) break;
      Done += Got;
    }
  } catch (const std::bad_alloc&) {
    RaiseError(ERROR_NOT_ENOUGH_MEMORY, Path);
  }
  Data.resize(Done);
  return Data;
}

// ---- output files ----

namespace {

constexpr size_t WriteBufferSize = 65536;

// An interruption on Windows runs on a thread of its own while the program goes on, and so does
// the timer that writes buffers out. This lock keeps either from seeing a buffer or a file
// position in the middle of a change: every change of an output file's buffer, position or handle
// holds it, and the interruption takes it for good.
SRWLOCK OutputLock = SRWLOCK_INIT;

class TOutputGuard {
public:
  TOutputGuard() { AcquireSRWLockExclusive(&OutputLock); }
  ~TOutputGuard() { ReleaseSRWLockExclusive(&OutputLock); }
  TOutputGuard(const TOutputGuard&) = delete;
  TOutputGuard& operator=(const TOutputGuard&) = delete;
};

int64_t FilePosition(HANDLE H) {
  LARGE_INTEGER Zero{}, Position{};
  return SetFilePointerEx(H, Zero, &Position, FILE_CURRENT) ? Position.QuadPart : -1;
}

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
    TOutputGuard Guard;
    for (int I = 0; I < Count; ++I) Files[I]->WriteOutQuietly();
  }
  // Called with the output lock held for good.
  static void WriteOutPendingAll() {
    for (int I = 0; I < Count; ++I) Files[I]->WriteOutPending();
  }
  static void Register(std::initializer_list<TWriteFile*> Outputs) {
    TOutputGuard Guard;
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
  if (!FBuffer) FBuffer = std::make_unique<char[]>(WriteBufferSize);
  TOutputGuard Guard;
  FLength = 0;
  FBufferStart = 0;
  FOwnsHandle = true;
  FStream = FImmediate = false;
  FKeptError = 0;
  FHandle = reinterpret_cast<THandle>(H);
  FSignalHandle = FHandle;
  return true;
}

void TWriteFile::AttachStandardOutput() {
  try {
    Close();
  } catch (...) {
  }
  FName = "standard output";
  FError.clear();
  HANDLE H = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD Mode;
  const bool Console = H != nullptr && H != INVALID_HANDLE_VALUE && GetConsoleMode(H, &Mode);
  if (!FBuffer) FBuffer = std::make_unique<char[]>(WriteBufferSize);
  TOutputGuard Guard;
  FLength = 0;
  FBufferStart = 0;
  FOwnsHandle = false;
  FStream = true;
  FImmediate = Console;
  FKeptError = 0;
  // Without a standard output every write fails, as a write to a closed stream does.
  FHandle = H == INVALID_HANDLE_VALUE ? 0 : reinterpret_cast<THandle>(H);
  FSignalHandle = FHandle;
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

void TWriteFile::WriteAll(const char* P, size_t Count) {
  int Code = 0;
  if (!WriteRaw(P, Count, Code)) RaiseError(static_cast<DWORD>(Code), FName);
}

void TWriteFile::RaiseKept() {
  if (FKeptError == 0) return;
  const DWORD Code = static_cast<DWORD>(FKeptError);
  FKeptError = 0;
  RaiseError(Code, FName);
}

void TWriteFile::Write(const void* Data, size_t Count) {
  if (FHandle == -1) return;
  const char* P = static_cast<const char*>(Data);
  if (FImmediate) {
    if (!WriteConsoleText(AsHandle(FHandle), std::string_view(P, Count))) RaiseLastError(FName);
    return;
  }
  std::string Lines;  // standard output redirected: "\n" written as CR LF
  if (FStream && std::memchr(P, '\n', Count) != nullptr) {
    Lines.reserve(Count + Count / 16 + 2);
    for (size_t I = 0; I < Count; ++I) {
      if (P[I] == '\n') Lines += '\r';
      Lines += P[I];
    }
    P = Lines.data();
    Count = Lines.size();
  }
  TOutputGuard Guard;
  RaiseKept();
  if (FLength + Count > WriteBufferSize) FlushChain();
  if (Count >= WriteBufferSize) {
    if (FFirst) FFirst->FlushChain();
    WriteAll(P, Count);
    FBufferStart += static_cast<int64_t>(Count);
    return;
  }
  const size_t Length = FLength;
  std::memcpy(FBuffer.get() + Length, P, Count);
  FLength = Length + Count;
}

void TWriteFile::FlushOwn() {
  const size_t Length = FLength;
  if (FHandle == -1 || Length == 0) return;
  int Code = 0;
  const bool Ok = WriteRaw(FBuffer.get(), Length, Code);
  FLength = 0;  // a failed write is not retried on close
  if (Ok) {
    FBufferStart += static_cast<int64_t>(Length);
    return;
  }
  if (!FStream) FBufferStart = FilePosition(AsHandle(FHandle));
  RaiseError(static_cast<DWORD>(Code), FName);
}

void TWriteFile::FlushChain() {
  if (FFirst) FFirst->FlushChain();
  RaiseKept();
  FlushOwn();
}

void TWriteFile::Flush() {
  if (FHandle == -1) return;
  TOutputGuard Guard;
  FlushChain();
}

// Called by the timer with the output lock held.
void TWriteFile::WriteOutQuietly() {
  if (FFirst) FFirst->WriteOutQuietly();
  const size_t Length = FLength;
  if (FHandle == -1 || FKeptError != 0 || Length == 0) return;
  int Code = 0;
  const bool Ok = WriteRaw(FBuffer.get(), Length, Code);
  FLength = 0;
  if (Ok) {
    FBufferStart += static_cast<int64_t>(Length);
  } else {
    if (!FStream) FBufferStart = FilePosition(AsHandle(FHandle));
    FKeptError = Code;
  }
}

// Called with the output lock held by the interruption, which ends the program right after; every
// write of a buffer holds that lock, so none is half done.
void TWriteFile::WriteOutPending() const {
  const THandle Signal = FSignalHandle;
  if (Signal == -1) return;
  HANDLE H = AsHandle(Signal);
  const size_t Length = FLength;
  size_t Done = 0;
  if (!FStream) {
    const int64_t Position = FilePosition(H);
    if (Position < 0 || Position < FBufferStart) return;
    Done = static_cast<size_t>(Position - FBufferStart);
  }
  while (Done < Length) {
    DWORD Written = 0;
    if (!WriteFile(H, FBuffer.get() + Done, static_cast<DWORD>(Length - Done), &Written, nullptr) || Written == 0)
      return;
    Done += Written;
  }
}

void TWriteFile::Close() {
  if (FHandle == -1) return;
  TOutputGuard Guard;
  auto LetGo = [&] {
    FSignalHandle = -1;
    HANDLE H = AsHandle(FHandle);
    FHandle = -1;
    return !FOwnsHandle || CloseHandle(H);
  };
  try {
    FlushChain();
  } catch (...) {
    LetGo();
    throw;
  }
  if (!LetGo()) RaiseLastError(FName);
}

// ---- folders ----

bool SearchFolder(const std::string& Folder, const std::string& Mask,
                  const std::function<void(const TFolderEntry&)>& Visit, std::string* Error) {
  auto Fail = [&](DWORD Code) {
    if (Error) *Error = SystemMessage(Code);
    return false;
  };
  // A mask holding a NUL matches no name; a folder holding one names no folder.
  std::wstring FolderW, MaskW;
  if (!Widen(Folder, FolderW)) return Fail(ERROR_PATH_NOT_FOUND);
  if (!Widen(Mask, MaskW)) return true;
  const std::wstring Pattern = FolderW + MaskW;
  WIN32_FIND_DATAW Data;
  // The standard information level, so that masks also match short names as the system does.
  HANDLE H = FindFirstFileExW(Pattern.c_str(), FindExInfoStandard, &Data, FindExSearchNameMatch,
                              nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (H == INVALID_HANDLE_VALUE) {
    // No name matches: the folder was searched, and holds none.
    const DWORD Code = GetLastError();
    return Code == ERROR_FILE_NOT_FOUND || Code == ERROR_NO_MORE_FILES || Fail(Code);
  }
  std::unique_ptr<void, BOOL (*)(HANDLE)> Guard(H, FindClose);
  for (;;) {
    const wchar_t* N = Data.cFileName;
    if (!(N[0] == L'.' && (N[1] == 0 || (N[1] == L'.' && N[2] == 0)))) {
      const DWORD A = Data.dwFileAttributes;
      const std::string Name = Narrow(N, wcslen(N));
      TFolderEntry Entry{Name.c_str(), TEntryKind::File, false};
      if (A & FILE_ATTRIBUTE_DIRECTORY) {
        Entry.Kind = TEntryKind::Folder;
        // A junction or a link to a folder is not followed, so the recursion cannot loop.
        Entry.IsLink = (A & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      }
      Entry.Hidden = (A & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
      Visit(Entry);
    }
    if (!FindNextFileW(H, &Data)) {
      const DWORD Code = GetLastError();
      return Code == ERROR_NO_MORE_FILES || Fail(Code);
    }
  }
}

bool ListFolder(const std::string& Folder, const std::function<void(const TFolderEntry&)>& Visit,
                std::string* Error) {
  std::string Base = Folder;
  if (!Base.empty() && !IsPathDelimiter(Base.back())) Base += '\\';
  return SearchFolder(Base, "*", Visit, Error);
}

std::string Utf16ToUtf8(std::wstring_view Text) { return Narrow(Text.data(), Text.size()); }

bool Utf8ToUtf16(std::string_view Text, std::wstring& Out) { return Widen(Text, Out); }

std::string FoundEntryPath(const std::string& Path) {
  std::wstring W;
  if (!Widen(Path, W) || W.empty()) return Path;
  if (W.back() != L'.' && W.back() != L' ' && !IsDevicePath(W)) return Path;
  std::string Out = Path;
  std::replace(Out.begin(), Out.end(), '/', '\\');
  if (Out.size() >= 3 && Out[1] == ':' && Out[2] == '\\') return "\\\\?\\" + Out;
  if (Out.rfind("\\\\", 0) == 0 && Out.rfind("\\\\?\\", 0) != 0 && Out.rfind("\\\\.\\", 0) != 0)
    return "\\\\?\\UNC\\" + Out.substr(2);
  return Path;
}

bool IsPathDelimiter(char C) { return C == '\\' || C == '/'; }

char PathDelimiter() { return '\\'; }

bool IsOptionPrefix(char C) { return C == '-' || C == '/'; }

namespace {

// Text in the ANSI code page as UTF-8.
void AppendAnsiAsUtf8(std::string& Out, std::string_view Bytes) {
  for (size_t I = 0; I < Bytes.size();) {  // converted in pieces that fit an int
    const int Len = static_cast<int>(std::min<size_t>(Bytes.size() - I, 1u << 28));
    const int N = MultiByteToWideChar(CP_ACP, 0, Bytes.data() + I, Len, nullptr, 0);
    std::wstring W(static_cast<size_t>(N), L'\0');
    MultiByteToWideChar(CP_ACP, 0, Bytes.data() + I, Len, W.data(), N);
    Out += Narrow(W);
    I += static_cast<size_t>(Len);
  }
}

}  // namespace

std::string UnmarkedTextToUtf8(std::string Bytes) {
  if (IsProgramUtf8(Bytes)) return Bytes;
  // Line by line: one line in another encoding leaves the UTF-8 lines as they are. CR and LF
  // are single bytes in UTF-8 and in every ANSI code page (never a trail byte), so the lines
  // and their ends are found before decoding.
  std::string Out;
  Out.reserve(Bytes.size() + Bytes.size() / 2);
  size_t Begin = 0;
  while (Begin < Bytes.size()) {
    size_t End = Bytes.find_first_of("\r\n", Begin);
    if (End == std::string::npos) End = Bytes.size();
    const std::string_view Line(Bytes.data() + Begin, End - Begin);
    if (IsProgramUtf8(Line))
      Out += Line;
    else
      AppendAnsiAsUtf8(Out, Line);
    Begin = End;
    while (Begin < Bytes.size() && (Bytes[Begin] == '\r' || Bytes[Begin] == '\n')) Out += Bytes[Begin++];
  }
  return Out;
}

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

TDateTime LocalNow() {
  SYSTEMTIME T;
  GetLocalTime(&T);
  return {T.wYear, T.wMonth, T.wDay, T.wHour, T.wMinute, T.wSecond};
}

void GuardStandardHandles() {
  // Windows handles are not numbered slots: a file the program opens can never become one of
  // the standard streams, so there is nothing to guard.
}

void KeepLargeBlocksApart() {
  // The Windows heap already serves large blocks from their own virtual memory, so freeing
  // them leaves no holes: nothing to set.
}

void ShareHeapAmongThreads() {
  // Threads already share the process heap here: nothing to set.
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
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), Text, static_cast<DWORD>(std::strlen(Text)), &Written, nullptr);
  }
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

}  // namespace

void SetInterruptCleanup(std::initializer_list<TWriteFile*> Outputs, const std::atomic<bool>* Pending,
                         const char* Text) {
  {
    TOutputGuard Guard;
    InterruptPending = Pending;
    InterruptText = Text;
  }
  TOutputRegistry::Register(Outputs);
  // Once: the handler, and a handle on the calling thread for it to stop. A process started
  // with Ctrl-C ignored keeps ignoring it, as the system then calls no handler for it.
  static const bool Installed = [] {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &InterruptedThread,
                    THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, 0);
    return SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0;
  }();
  (void)Installed;
}

void StartDetachedThread(std::function<void()> Body, size_t StackSize) {
  auto* Heap = new std::function<void()>(std::move(Body));
  const uintptr_t H = _beginthreadex(
      nullptr, static_cast<unsigned>(StackSize),
      [](void* Arg) -> unsigned {
        std::unique_ptr<std::function<void()>> Fn(static_cast<std::function<void()>*>(Arg));
        (*Fn)();
        return 0;
      },
      Heap, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (H == 0) {
    delete Heap;
    throw std::system_error(errno, std::generic_category(), "_beginthreadex");
  }
  CloseHandle(reinterpret_cast<HANDLE>(H));
}

bool TJoinableThread::Start(std::function<void()> Body, size_t StackSize) noexcept {
  Join();
  try {
    FBody = std::make_unique<std::function<void()>>(std::move(Body));
  } catch (...) {
    return false;
  }
  const uintptr_t H = _beginthreadex(
      nullptr, static_cast<unsigned>(StackSize),
      [](void* Arg) -> unsigned {
        (*static_cast<std::function<void()>*>(Arg))();
        return 0;
      },
      FBody.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (H == 0) {
    FBody.reset();
    return false;
  }
  FId = H;
  FRunning = true;
  return true;
}

void TJoinableThread::Join() noexcept {
  if (!FRunning) return;
  WaitForSingleObject(reinterpret_cast<HANDLE>(FId), INFINITE);
  CloseHandle(reinterpret_cast<HANDLE>(FId));
  FRunning = false;
  FBody.reset();
}

int UsableCpuCount() {
  const unsigned Count = std::thread::hardware_concurrency();
  return Count > 0 ? static_cast<int>(Count) : 1;
}

// Not told on Windows: files are hashed as if on a solid-state disk.
bool OnRotationalDisk(const std::string&) { return false; }

// Console interruptions arrive on a thread of their own here: nothing to block.
void WithInterruptsBlocked(const std::function<void()>& Body) { Body(); }

}  // namespace platform
