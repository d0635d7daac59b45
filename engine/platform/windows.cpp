// Windows implementation of the platform layer: files (existence, size, identity, full paths,
// reading) and the path rules; the folder search and the walk's folders are in windows_walk.cpp. Names are UTF-8 in memory and reach
// the system as UTF-16 through the W functions; only disk files are opened, never a device or a
// pipe. Text conversions are in windows_text.cpp, output files and interruptions in
// windows_output.cpp, time and threads in windows_threads.cpp.
#include "platform/platform.h"
#include "platform/windows_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include <windows.h>

namespace platform {

namespace {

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

}  // namespace

const std::error_category& WindowsCategory() {
  static const TWindowsCategory Category;
  return Category;
}

[[noreturn]] void RaiseError(DWORD Code, const std::string& Name) {
  throw std::system_error(static_cast<int>(Code), WindowsCategory(), Name);
}

[[noreturn]] void RaiseLastError(const std::string& Name) { RaiseError(GetLastError(), Name); }

namespace {

// The full path the system makes of Path; empty when it cannot.
std::wstring FullPathW(const std::wstring& Path) {
  std::vector<wchar_t> Buf(MAX_PATH);
  for (;;) {
    const DWORD N =
        GetFullPathNameW(Path.c_str(), static_cast<DWORD>(Buf.size()), Buf.data(), nullptr);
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

}  // namespace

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

namespace {

DWORD Attributes(const std::string& Path) {
  std::wstring W;
  if (!FilePathW(Path, W)) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesW(W.c_str());
}

// A disk file opened for reading with writers shut out, as a file being hashed must not change;
// INVALID_HANDLE_VALUE with the error code set otherwise.
// NoLinks: a reparse point (a link) in the file's own place is refused, not followed.
HANDLE OpenForReading(const std::string& Path, bool NoLinks = false) {
  std::wstring W;
  if (!FilePathW(Path, W)) return INVALID_HANDLE_VALUE;
  HANDLE H = CreateFileW(W.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN | (NoLinks ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
                         nullptr);
  if (H == INVALID_HANDLE_VALUE) return H;
  BY_HANDLE_FILE_INFORMATION Info;
  if (GetFileType(H) != FILE_TYPE_DISK ||
      (NoLinks && (!GetFileInformationByHandle(H, &Info) ||
                   (Info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0))) {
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
  HANDLE H = CreateFileW(W.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE) return false;
  const bool Ok = GetFileType(H) == FILE_TYPE_DISK && GetFileInformationByHandle(H, &Info) &&
                  (Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  CloseHandle(H);
  return Ok;
}

}  // namespace

std::string SystemMessage(DWORD Code) { return WindowsCategory().message(static_cast<int>(Code)); }

bool FileExists(const std::string& Path) {
  const DWORD A = Attributes(Path);
  return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsSymbolicLink(const std::string& Path) {
  const DWORD A = Attributes(Path);
  return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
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
  return FileIdentity(A, Ia) && FileIdentity(B, Ib) &&
         Ia.dwVolumeSerialNumber == Ib.dwVolumeSerialNumber &&
         Ia.nFileIndexHigh == Ib.nFileIndexHigh && Ia.nFileIndexLow == Ib.nFileIndexLow;
}

namespace {

// The identity of the regular disk file H holds open, with its own name when it has no other.
bool HandleId(HANDLE H, TFileId& Id) {
  if (H == INVALID_HANDLE_VALUE || H == nullptr || GetFileType(H) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION Info;
  DWORD Links = 0;
  Id.Name.clear();
  Id.DeviceKnown = true;
  if (GetFileInformationByHandle(H, &Info)) {
    if ((Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    Id.Device = Info.dwVolumeSerialNumber;
    Id.Number = (static_cast<uint64_t>(Info.nFileIndexHigh) << 32) | Info.nFileIndexLow;
    Links = Info.nNumberOfLinks;
  } else {
    // A handle that tells only its file's own identity (Wine's standard handles on a Unix file):
    // the file index without the volume.
    FILE_STANDARD_INFO Standard;
    FILE_ID_INFO FileId;
    if (!GetFileInformationByHandleEx(H, FileStandardInfo, &Standard, sizeof Standard) ||
        Standard.Directory || !GetFileInformationByHandleEx(H, FileIdInfo, &FileId, sizeof FileId))
      return false;
    std::memcpy(&Id.Number, FileId.FileId.Identifier, sizeof Id.Number);
    Id.Device = FileId.VolumeSerialNumber;
    Id.DeviceKnown = false;
    Links = Standard.NumberOfLinks;
  }
  if (Links != 1) return true;
  std::vector<wchar_t> Buf(MAX_PATH + 1);
  DWORD N = GetFinalPathNameByHandleW(H, Buf.data(), static_cast<DWORD>(Buf.size()), 0);
  if (N >= Buf.size()) {
    Buf.resize(N + 1);
    N = GetFinalPathNameByHandleW(H, Buf.data(), static_cast<DWORD>(Buf.size()), 0);
  }
  if (N == 0 || N >= Buf.size()) return true;
  const std::wstring_view Full(Buf.data(), N);
  const size_t Slash = Full.find_last_of(L"\\/");
  const std::wstring_view Own = Slash == std::wstring_view::npos ? Full : Full.substr(Slash + 1);
  Id.Name = Narrow(Own.data(), Own.size());
  return true;
}

}  // namespace

bool RegularFileId(const std::string& Path, TFileId& Id) {
  std::wstring W;
  if (!FilePathW(Path, W)) return false;
  HANDLE H = CreateFileW(W.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE) return false;
  const bool Ok = HandleId(H, Id);
  CloseHandle(H);
  return Ok;
}

bool StandardOutputFileId(TFileId& Id) { return HandleId(GetStdHandle(STD_OUTPUT_HANDLE), Id); }

bool IsRelativePath(std::string_view Path) {
  if (Path.empty()) return true;
  if (Path[0] == '\\' || Path[0] == '/') return false;
  return !(Path.size() >= 2 && Path[1] == ':');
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

bool TReadFile::Open(const std::string& Path) { return OpenWith(Path, 0, Path); }

bool TReadFile::OpenNoLinks(const std::string& Path, const std::string& Name, bool FollowFile) {
  return OpenWith(Path, FollowFile ? 0 : 1, Name);
}

// Links 1: a reparse point in the file's own place is refused; 0: followed.
bool TReadFile::OpenWith(const std::string& Path, int Links, const std::string& Name) {
  if (FHandle != -1) CloseHandle(AsHandle(FHandle));
  FHandle = -1;
  FName = Name;
  FOpenError.clear();
  HANDLE H = OpenForReading(Path, Links == 1);
  if (H == INVALID_HANDLE_VALUE) {
    const DWORD Code = GetLastError();
    // A device or a pipe, which OpenForReading refuses itself, is no file: no reason of the system.
    if (Code != ERROR_INVALID_FUNCTION)
      FOpenError.assign(static_cast<int>(Code), WindowsCategory());
    switch (Code) {
      case ERROR_TOO_MANY_OPEN_FILES:
      case ERROR_NOT_ENOUGH_MEMORY:
      case ERROR_OUTOFMEMORY:
      case ERROR_NO_SYSTEM_RESOURCES:
      case ERROR_NONPAGED_SYSTEM_RESOURCES:
      case ERROR_PAGED_SYSTEM_RESOURCES:
      case ERROR_COMMITMENT_LIMIT:
        throw TResourceShortage(static_cast<int>(Code), WindowsCategory(), Name);
      default: return false;
    }
  }
  LARGE_INTEGER Size;
  if (!GetFileSizeEx(H, &Size)) {
    FOpenError.assign(static_cast<int>(GetLastError()), WindowsCategory());
    CloseHandle(H);
    return false;
  }
  FHandle = reinterpret_cast<THandle>(H);
  FSize = Size.QuadPart;
  FPosition = 0;
  return true;
}

// Files are opened by their paths here: a scan makes no shares (TFolderShare::Of).
bool TReadFile::OpenIn(const TFolderShare&, const std::string&, const std::string& Name, bool,
                       bool) {
  Close();
  FName = Name;
  FOpenError.clear();
  return false;
}

std::shared_ptr<const TFolderShare> TFolderShare::Of(const TWalkFolder&) { return nullptr; }

TFolderShare::~TFolderShare() = default;

bool FileExistsIn(const TFolderShare&, const std::string&, bool) { return false; }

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
      if (!ReadFile(H, Data.data() + Done,
                    Room > 0x40000000 ? 0x40000000 : static_cast<DWORD>(Room), &Got, nullptr))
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

std::string CanonicalFolder(const std::string& Path) {
  if (Path.empty() || IsPathDelimiter(Path.back())) return Path;
  return Path + '\\';
}

bool FileExistsNoLinks(const std::string& Path, bool FollowFile) {
  if (FollowFile) return FileExists(Path);
  const DWORD A = Attributes(Path);
  return A != INVALID_FILE_ATTRIBUTES &&
         (A & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 && FileExists(Path);
}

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

}  // namespace platform
