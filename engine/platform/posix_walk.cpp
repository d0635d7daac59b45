// POSIX implementation of the platform layer, folders: the listing of a folder in readdir order
// with each entry's kind, and the walk's folders, opened one relative to the one before and
// reopened only as the same folder.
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
