// The folder scan: expands a path, a folder or a wildcard into absolute file names, depth-first.
// The walk keeps its own stack of folders (no recursion, so a deep tree cannot exhaust the
// thread's stack), builds the path text once per level, and opens each sub-folder through its
// parent without following links. It holds a folder open only while a sub-folder of it is still
// to be entered, and at most FolderBudget of them, the deepest; a folder closed early is opened
// again, when it is needed, through the ".." of its child as the walk climbs back, and must be the
// same folder as before. Time and memory grow linearly with
// the number of folders, however deep.
#include "filelist.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/platform.h"
#include "textutil.h"

namespace {

using platform::TWalkFolder;

// Folders the walk holds open at most (on POSIX, where descriptors are few and a folder is
// reached through its parent): beyond it the oldest is closed, to be opened again when needed.
constexpr size_t FolderBudget = 32;

class TWalk {
public:
  TWalk(const std::string& Mask, bool Recurse, const TFoundFileEvent& OnFound,
        const TScanErrorEvent& OnScanError, const TScanShortageEvent& OnShortage, TScanRoot* Root)
      : FRoot(Root),
        FMask(Mask),
        FRecurse(Recurse),
        FOnePass(Recurse && Mask == "*"),
        FOnFound(OnFound),
        FOnScanError(OnScanError),
        FOnShortage(OnShortage) {}

  void Run(const std::string& Folder);

private:
  struct TFrame {
    TWalkFolder Dir;
    platform::TFolderId Id;
    size_t PathLength = 0;  // its path is FPath's first PathLength bytes, ending in a delimiter
    std::vector<std::string> Subs;  // sub-folders to enter, in listing order
    size_t Next = 0;                // the next of them
    bool Waiting = false;           // closed with sub-folders still to enter
    bool Pending() const { return Next < Subs.size(); }
  };

  void Report(const std::string& Path, const std::string& Message) const;
  void List(TFrame& Frame);
  TWalkFolder::TOpened OpenFrame(size_t Level, const std::string& Path, TWalkFolder& Dir,
                                 std::string& Error);
  bool Reopen(size_t Level);
  void Climb();
  void Enter();
  template <typename TOpen>
  TWalkFolder::TOpened Retry(size_t Keep, TOpen&& Open);
  bool CloseOldest(size_t Keep);
  void Hold(size_t Level, TWalkFolder&& Dir);
  void Close(TFrame& Frame);
  std::string PathOf(size_t Level) const { return FPath.substr(0, FStack[Level].PathLength); }

  TScanRoot* const FRoot;  // given the folder of each file when wanted
  const std::string& FMask;
  const bool FRecurse, FOnePass;
  const TFoundFileEvent& FOnFound;
  const TScanErrorEvent& FOnScanError;
  const TScanShortageEvent& FOnShortage;
  std::string FPath;  // the path of the folder at hand, with a trailing delimiter
  std::vector<TFrame> FStack;
  size_t FHeld = 0;     // frames holding their folder open
  size_t FWaiting = 0;  // frames closed with sub-folders still to enter
  size_t FOldest = 1;   // no frame from 1 to below this one is held
};

void TWalk::Report(const std::string& Path, const std::string& Message) const {
  if (!FOnScanError) return;
  FOnScanError(Path.size() > 1 && platform::IsPathDelimiter(Path.back())
                   ? Path.substr(0, Path.size() - 1)
                   : Path,
               Message);
}

void TWalk::List(TFrame& Frame) {
  using platform::TEntryKind;
  bool Shared = false;
  struct TLetGo {
    TScanRoot* Root;
    ~TLetGo() {
      if (Root) Root->Folder.reset();
    }
  } LetGo{FRoot};
  auto AddFile = [&](const platform::TFolderEntry& E) {
    if (E.Kind == TEntryKind::Folder || E.Kind == TEntryKind::Special) return;
    const TFoundKind Kind = E.Kind != TEntryKind::File ? TFoundKind::Other
                            : E.IsLink                 ? TFoundKind::Linked
                                                       : TFoundKind::Regular;
    // The folder is shared with its first file that will be opened.
    if (FRoot && Kind != TFoundKind::Other && !Shared) {
      Shared = true;
      FRoot->Folder = platform::TFolderShare::Of(Frame.Dir);
    }
    FOnFound(FPath + E.Name, Kind);
  };
  auto AddFolder = [&](const platform::TFolderEntry& E) {
    if (E.Kind == TEntryKind::Folder && !E.IsLink && !E.Hidden) Frame.Subs.emplace_back(E.Name);
  };
  // With the mask "*" one pass over the folder finds both its files and its sub-folders.
  std::string Error;
  if (!Frame.Dir.Search(
          FPath, FMask,
          [&](const platform::TFolderEntry& E) {
            AddFile(E);
            if (FOnePass) AddFolder(E);
          },
          &Error)) {
    Frame.Subs.clear();
    Report(FPath, Error);
    return;
  }
  if (FRecurse && !FOnePass && !Frame.Dir.Search(FPath, "*", AddFolder, &Error))
    Report(FPath, Error);
}

void TWalk::Hold(size_t Level, TWalkFolder&& Dir) {
  TFrame& Frame = FStack[Level];
  Frame.Dir = std::move(Dir);
  ++FHeld;
  if (Frame.Waiting) {
    Frame.Waiting = false;
    --FWaiting;
  }
  if (Level > 0) FOldest = std::min(FOldest, Level);
  if (!platform::WalkHoldsAncestors && FHeld > FolderBudget) CloseOldest(Level);
}

void TWalk::Close(TFrame& Frame) {
  if (!Frame.Dir.IsOpen()) return;
  --FHeld;
  Frame.Dir.Close();
  if (Frame.Pending() && !Frame.Waiting) {
    Frame.Waiting = true;
    ++FWaiting;
  }
}

// Closes the held frame nearest the root other than Keep (the root last); false when none is.
bool TWalk::CloseOldest(size_t Keep) {
  if (platform::WalkHoldsAncestors) return false;
  for (size_t I = FOldest; I < FStack.size(); ++I) {
    if (!FStack[I].Dir.IsOpen()) {
      if (I == FOldest) ++FOldest;
      continue;
    }
    if (I == Keep) continue;
    Close(FStack[I]);
    if (I == FOldest) ++FOldest;
    return true;
  }
  if (Keep != 0 && !FStack.empty() && FStack[0].Dir.IsOpen()) {
    Close(FStack[0]);
    return true;
  }
  return false;
}

// Runs Open until it is not refused for lack of resources: each refusal closes a folder the walk
// holds other than frame Keep, or else has the caller give some back; when neither can, the
// refusal is raised.
template <typename TOpen>
TWalkFolder::TOpened TWalk::Retry(size_t Keep, TOpen&& Open) {
  for (;;) {
    try {
      return Open();
    } catch (const platform::TResourceShortage&) {
      if (CloseOldest(Keep)) continue;
      if (FOnShortage && FOnShortage()) continue;
      throw;
    }
  }
}

// Opens frame Level's folder (its path Path) into Dir: through its parent when the parent is
// held, else by its path, when it must still sit in that parent. The root follows a link: the
// user named it.
TWalkFolder::TOpened TWalk::OpenFrame(size_t Level, const std::string& Path, TWalkFolder& Dir,
                                      std::string& Error) {
  if (Level == 0) return Retry(SIZE_MAX, [&] { return Dir.Open(Path, true, &Error); });
  TFrame& Parent = FStack[Level - 1];
  if (Parent.Dir.IsOpen()) {
    const size_t Start = Parent.PathLength;
    const std::string Name = Path.substr(Start, FStack[Level].PathLength - Start - 1);
    try {
      return Retry(Level - 1, [&] { return Dir.OpenChild(Parent.Dir, Name, Path, &Error); });
    } catch (const platform::TResourceShortage&) {
      if (platform::WalkHoldsAncestors) throw;
      Close(Parent);  // the one descriptor left: the folder is reached by its path instead
    }
  }
  const TWalkFolder::TOpened R = Retry(SIZE_MAX, [&] { return Dir.Open(Path, false, &Error); });
  if (R == TWalkFolder::Opened && !Dir.ParentIs(Parent.Id)) {
    Dir.Close();
    return TWalkFolder::NotFolder;  // not where the parent's listing saw it
  }
  return R;
}

// Opens frame Level's folder again, with the frames above it back to the nearest one held; each
// must be the folder it was. False, with the frames concerned given up, when one is not. The
// way of last resort: climbing back reopens a folder through its child's "..".
bool TWalk::Reopen(size_t Level) {
  size_t First = Level;
  while (First > 0 && !FStack[First - 1].Dir.IsOpen()) --First;
  for (size_t I = First; I <= Level; ++I) {
    std::string Error;
    TWalkFolder Dir;
    const TWalkFolder::TOpened R = OpenFrame(I, PathOf(I), Dir, Error);
    if (R != TWalkFolder::Opened || Dir.Id() != FStack[I].Id) {
      // Gone, replaced or unreadable since it was listed: nothing below it is entered.
      for (size_t J = I; J <= Level; ++J) FStack[J].Next = FStack[J].Subs.size();
      Report(PathOf(I), R == TWalkFolder::Failed ? Error : std::generic_category().message(ENOENT));
      return false;
    }
    Hold(I, std::move(Dir));
  }
  return true;
}

// Pops the frame on top. While a frame above it waits, closed, for its sub-folders to be entered,
// the parent is opened through the popped folder's ".." when it is not held, so that climbing back
// costs one open a level however long the way down was.
void TWalk::Climb() {
  const size_t Top = FStack.size() - 1;
  TFrame& Frame = FStack[Top];
  if (Top > 0 && FWaiting > 0 && Frame.Dir.IsOpen() && !FStack[Top - 1].Dir.IsOpen()) {
    TWalkFolder Dir;
    std::string Error;
    FPath.resize(FStack[Top - 1].PathLength);  // the parent's path, as Run cuts it back next
    try {
      if (Retry(Top, [&] { return Dir.OpenChild(Frame.Dir, "..", FPath, &Error); }) ==
              TWalkFolder::Opened &&
          Dir.Id() == FStack[Top - 1].Id)
        Hold(Top - 1, std::move(Dir));
    } catch (const platform::TResourceShortage&) {
      // Opened again by its path when it is needed.
    }
  }
  Close(Frame);
  if (Frame.Waiting) --FWaiting;
  FStack.pop_back();
  FOldest = std::min(FOldest, std::max<size_t>(FStack.size(), 1));
}

// Enters the sub-folder FPath names of the frame on top (held open): lists it and puts it on the
// stack. A sub-folder that is now a link, or no folder, is passed over.
void TWalk::Enter() {
  const size_t Level = FStack.size();
  FStack.emplace_back();
  FStack.back().PathLength = FPath.size();
  std::string Error;
  TWalkFolder Dir;
  const TWalkFolder::TOpened R = OpenFrame(Level, FPath, Dir, Error);
  if (R != TWalkFolder::Opened) {
    FStack.pop_back();
    if (R == TWalkFolder::Failed) Report(FPath, Error);
    return;
  }
  // A folder with no sub-folder left to enter is not needed, but as the way back up to one that
  // waits: then climbing back opens it again through its child's "..".
  if (!platform::WalkHoldsAncestors && !FStack[Level - 1].Pending()) Close(FStack[Level - 1]);
  FStack.back().Id = Dir.Id();
  Hold(Level, std::move(Dir));
  List(FStack.back());
}

void TWalk::Run(const std::string& Folder) {
  FPath = Folder;
  FStack.emplace_back();
  FStack.back().PathLength = FPath.size();
  std::string Error;
  TWalkFolder Dir;
  if (OpenFrame(0, FPath, Dir, Error) != TWalkFolder::Opened) {
    Report(FPath, Error);
    return;
  }
  FStack.back().Id = Dir.Id();
  Hold(0, std::move(Dir));
  List(FStack.back());
  while (!FStack.empty()) {
    const size_t Level = FStack.size() - 1;
    TFrame& Frame = FStack.back();
    FPath.resize(Frame.PathLength);
    if (!Frame.Pending() || (!Frame.Dir.IsOpen() && !Reopen(Level))) {
      Climb();
      continue;
    }
    FPath.append(Frame.Subs[Frame.Next]).push_back(platform::PathDelimiter());
    std::string().swap(Frame.Subs[Frame.Next++]);
    Enter();
  }
}

}  // namespace

const std::string& TScanRoot::OpenName(const std::string& Name, std::string& Buffer) const {
  if (Same || Canonical.empty()) return Canonical.empty() ? Canonical : Name;
  Buffer.assign(Canonical).append(Name, ShownLength, std::string::npos);
  return Buffer;
}

void ScanFiles(const std::string& Spec, bool Recurse, const TFoundFileEvent& OnFound,
               const TScanErrorEvent& OnScanError, const TScanShortageEvent& OnShortage,
               TScanRoot* Root) {
  std::string Path = platform::ExpandFileName(Trim(Spec));
  if (Path.empty()) return;
  if (platform::IsPathDelimiter(Path.back()) || platform::DirectoryExists(Path)) {
    if (!platform::IsPathDelimiter(Path.back())) Path += platform::PathDelimiter();
    Path += '*';
  }
  size_t Sep = Path.size();
  while (Sep > 0 && !platform::IsPathDelimiter(Path[Sep - 1])) --Sep;
  const std::string Folder = Path.substr(0, Sep);
  std::string Mask = Path.substr(Sep);
  if (Mask.empty()) Mask.push_back('*');
  if (Root) {
    Root->ShownLength = Folder.size();
    Root->Canonical = platform::CanonicalFolder(Folder);
    Root->Same = Root->Canonical == Folder;
  }
  TWalk(Mask, Recurse, OnFound, OnScanError, OnShortage, Root).Run(Folder);
}

void BuildFileList(const std::string& Spec, bool Recurse, std::vector<std::string>& List,
                   const TScanErrorEvent& OnScanError, std::vector<bool>* Regular) {
  if (Regular) Regular->resize(List.size(), false);
  ScanFiles(
      Spec, Recurse,
      [&](std::string&& Name, TFoundKind Kind) {
        List.push_back(std::move(Name));
        if (Regular) Regular->push_back(Kind != TFoundKind::Other);
      },
      OnScanError);
}
