// Windows implementation of the platform layer, folders: the folder search with each entry's
// kind, and the walk's folders, held open so that one is never swapped for a link while it is
// walked. Names reach the system as UTF-16 through the W functions.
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

// ---- the tree walk's folders ----

TWalkFolder::TWalkFolder(TWalkFolder&& Other) noexcept : FHandle(Other.FHandle), FId(Other.FId) {
  Other.FHandle = -1;
}

TWalkFolder& TWalkFolder::operator=(TWalkFolder&& Other) noexcept {
  if (this != &Other) {
    Close();
    FHandle = Other.FHandle;
    FId = Other.FId;
    Other.FHandle = -1;
  }
  return *this;
}

TWalkFolder::TOpened TWalkFolder::Open(const std::string& Path, bool FollowLink,
                                       std::string* Error) {
  Close();
  auto Fail = [&](DWORD Code) {
    switch (Code) {
      case ERROR_TOO_MANY_OPEN_FILES:
      case ERROR_NOT_ENOUGH_MEMORY:
      case ERROR_OUTOFMEMORY:
      case ERROR_NO_SYSTEM_RESOURCES:
        throw TResourceShortage(static_cast<int>(Code), WindowsCategory(), Path);
      default: break;
    }
    if (Error) *Error = SystemMessage(Code);
    return Failed;
  };
  std::wstring W;
  if (!Widen(Path.empty() ? std::string(".") : Path, W)) return Fail(ERROR_PATH_NOT_FOUND);
  // Held without delete sharing: while the walk holds it, the folder cannot be renamed, so its
  // path keeps naming it. Opened as the reparse point itself unless the user named it.
  HANDLE H = CreateFileW(
      W.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | (FollowLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
  if (H == INVALID_HANDLE_VALUE) {
    // A folder that is not there is a path not found, as the folder search says.
    const DWORD Code = GetLastError();
    return Fail(Code == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : Code);
  }
  BY_HANDLE_FILE_INFORMATION Info;
  if (!GetFileInformationByHandle(H, &Info)) {
    const DWORD Code = GetLastError();
    CloseHandle(H);
    return Fail(Code);
  }
  const DWORD A = Info.dwFileAttributes;
  if ((A & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (!FollowLink && (A & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
    CloseHandle(H);
    if (FollowLink) return Fail(ERROR_DIRECTORY);
    return NotFolder;
  }
  FHandle = reinterpret_cast<THandle>(H);
  FId = {Info.dwVolumeSerialNumber,
         (static_cast<uint64_t>(Info.nFileIndexHigh) << 32) | Info.nFileIndexLow};
  return Opened;
}

TWalkFolder::TOpened TWalkFolder::OpenChild(const TWalkFolder&, const std::string&,
                                            const std::string& Path, std::string* Error) {
  // The parent is held, so Path names the entry the parent's listing gave.
  return Open(Path, false, Error);
}

bool TWalkFolder::Search(const std::string& Path, const std::string& Mask,
                         const std::function<void(const TFolderEntry&)>& Visit,
                         std::string* Error) {
  return SearchFolder(Path, Mask, Visit, Error);
}

bool TWalkFolder::ParentIs(const TFolderId&) const { return true; }

void TWalkFolder::Close() {
  if (FHandle != -1) CloseHandle(AsHandle(FHandle));
  FHandle = -1;
}

}  // namespace platform
