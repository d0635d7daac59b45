// The rules of a whole run, shared by the console and the desktop worker. A verify run parses
// each line once, on the caller's thread: the pipeline settles lines ahead of the one taken, and
// the parse it needs is kept in a ring as long as the pipeline's window, where the helper that
// hashes the record's file and the caller that reports it both read it.
#include "hashrun.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "checksumfile.h"
#include "textutil.h"
#include "thread_policy.h"

namespace {

// Files hashed at once for verifying Lines: HashThreadCount of the first record's file.
size_t VerifyThreadCount(const TTextLines& Lines) {
  std::string Token, FirstName;
  for (std::string_view Line : Lines)
    if (ParseChecksumLine(Line, Token, FirstName)) break;
  return HashThreadCount(FirstName);
}

}  // namespace

// ---- list files ----

TListFile::TListFile(TTextLines Lines) : FLines(std::move(Lines)) {
  for (size_t I = 0; I < FLines.size(); ++I)
    if (!TrimmedView(FLines[I]).empty()) FEntries.push_back(I);
}

std::string_view TListFile::operator[](size_t Index) const {
  return TrimmedView(FLines[FEntries[Index]]);
}

void TListFile::RemoveIf(const std::function<bool(std::string_view Entry)>& Drop) {
  std::erase_if(FEntries, [&](size_t Line) { return Drop(TrimmedView(FLines[Line])); });
}

TListFile LoadListFile(const std::string& FileName) {
  TTextLines Lines = LoadTextLines(FileName);
  try {
    return TListFile(std::move(Lines));
  } catch (const std::bad_alloc&) {
    throw std::system_error(ENOMEM, std::generic_category(), FileName);
  }
}

// ---- calculate run ----

bool TLeaveOut::AddFile(const std::string& Path) {
  platform::TFileId Id;
  if (!platform::RegularFileId(Path, Id)) return false;
  FFiles.push_back(std::move(Id));
  return true;
}

bool TLeaveOut::AddStandardOutput() {
  platform::TFileId Id;
  if (!platform::StandardOutputFileId(Id)) return false;
  FFiles.push_back(std::move(Id));
  return true;
}

bool TLeaveOut::Contains(const std::string& Name, bool MayBeLink) const {
  if (FFiles.empty()) return false;
  // Most names are told apart by their own name, without asking the system.
  size_t Own = Name.size();
  while (Own > 0 && !platform::IsPathDelimiter(Name[Own - 1])) --Own;
  const std::string_view OwnName = std::string_view(Name).substr(Own);
  const bool Ask = MayBeLink || std::any_of(FFiles.begin(), FFiles.end(), [&](const auto& File) {
                     return File.Name.empty() || SameText(File.Name, OwnName);
                   });
  if (!Ask) return false;
  platform::TFileId Id;
  if (!platform::RegularFileId(Name, Id)) return false;
  return std::any_of(FFiles.begin(), FFiles.end(),
                     [&](const auto& File) { return File.SameFile(Id); });
}

namespace {

// Settles an item that is no regular file the folder scan saw: Error for a kind HashFile does not
// know, NotFound when Name is no file; false when the file is there to be hashed.
bool SettleUnseen(THashAlgo Algo, const std::string& Name, THashOutcome& Outcome) {
  if (!KnownAlgo(Algo))
    Outcome.Hash.End = THashEnd::Error;
  else if (!platform::FileExists(Name))
    Outcome.Hash.End = THashEnd::NotFound;
  else
    return false;
  Outcome.Hash.Token.clear();
  Outcome.Verdict = {hsBad, false, false};
  return true;
}

// The path of an item's file. An entry the folder scan found is opened in the form that reaches
// it, even where its plain name would name a device.
std::string ItemPath(std::string Name, bool Found) {
  if (Found) return platform::FoundEntryPath(Name);
  return Name;
}

// List without the entries LeaveOut holds, each told to OnLeftOut.
const TListFile& LeftOutOf(TListFile& List, const TLeaveOut& LeaveOut,
                           const TLeftOutEvent& OnLeftOut) {
  if (LeaveOut.empty()) return List;
  List.RemoveIf([&](std::string_view Entry) {
    const std::string Name(Entry);
    // A name a user wrote may be a link to the file under another name (/dev/stdout).
    if (!LeaveOut.Contains(Name, platform::IsSymbolicLink(Name))) return false;
    if (OnLeftOut) OnLeftOut(Name);
    return true;
  });
  return List;
}

// The lanes of a calculate run, whose files are all of kind Algo and whose outcome is the token:
// Open opens an item's file as its hash would.
THashLaneJob TokenLanes(THashAlgo Algo,
                        std::function<bool(size_t, const TOpenedFile&, THashOutcome&)> Open) {
  THashLaneJob Lanes;
  Lanes.Kinds = {Algo};
  Lanes.KindOf = [Algo](size_t) { return Algo; };
  Lanes.Open = std::move(Open);
  Lanes.Outcome = [](size_t, THashResult&& Hash) {
    THashOutcome Outcome;
    Outcome.Hash = std::move(Hash);
    return Outcome;
  };
  return Lanes;
}

// Names found between two hand-overs of a scanning run to its pipeline: the first helpers start
// soon, the queue is topped up in few steps, and a scan that finds fewer has a pipeline of its
// known count.
constexpr size_t ScanStep = 64;

}  // namespace

THashJob CalculateWork(THashAlgo Algo, std::function<std::string(size_t)> NameOf,
                       const std::vector<bool>* Regular) {
  auto Names = std::make_shared<std::function<std::string(size_t)>>(std::move(NameOf));
  auto Seen = [Regular](size_t I) { return Regular && I < Regular->size() && (*Regular)[I]; };
  THashJob Job;
  // A name the scan saw as a regular file needs no test; any other is tested, as HashFile does.
  Job.Settle = [Algo, Names, Seen](size_t I, THashOutcome& Outcome) {
    return !Seen(I) && SettleUnseen(Algo, (*Names)(I), Outcome);
  };
  Job.Work = [Algo, Names, Seen](size_t I, const THashControl& Control) {
    THashOutcome Outcome;
    Outcome.Hash = HashFile(Algo, TFileRef::Path(ItemPath((*Names)(I), Seen(I))), Control);
    return Outcome;
  };
  Job.Lanes = TokenLanes(
      Algo, [Algo, Names, Seen](size_t I, const TOpenedFile& Into, THashOutcome& Outcome) {
        return OpenFile(Algo, TFileRef::Path(ItemPath((*Names)(I), Seen(I))), Into, Outcome.Hash);
      });
  return Job;
}

std::string_view ResultText(const THashResult& Result) {
  switch (Result.End) {
    case THashEnd::Hashed: return Result.Token;
    case THashEnd::NotFound: return "NOT FOUND";
    case THashEnd::Error: return "ERROR";
    case THashEnd::Stopped: break;
  }
  return {};
}

std::string RecordLine(std::string_view Text, std::string_view Name) {
  if (NeedsEscapes(Name)) return "\\" + std::string(Text) + " *" + EscapeName(Name);
  std::string Line;
  Line.reserve(Text.size() + 2 + Name.size());
  Line.append(Text).append(" *").append(Name);
  return Line;
}

std::string RecordLine(const THashResult& Result, std::string_view Name) {
  return RecordLine(ResultText(Result), Name);
}

TCalculateRun::TCalculateRun(THashAlgo Algo, const std::vector<std::string>& Names,
                             const std::vector<bool>* Regular, const std::atomic<bool>* StopFlag)
    : FNames(&Names), FCount(Names.size()) {
  if (FCount == 0) return;
  FPipeline =
      std::make_unique<THashPipeline>(FCount, HashThreadCount(Names.front()),
                                      CalculateWork(
                                          Algo, [this](size_t I) { return NameCopy(I); }, Regular),
                                      StopFlag);
}

TCalculateRun::TCalculateRun(THashAlgo Algo, const TListFile& List,
                             const std::atomic<bool>* StopFlag)
    : FList(&List), FCount(List.size()) {
  if (FCount == 0) return;
  FPipeline =
      std::make_unique<THashPipeline>(FCount, HashThreadCount(NameCopy(0)),
                                      CalculateWork(
                                          Algo, [this](size_t I) { return NameCopy(I); }, nullptr),
                                      StopFlag);
}

TCalculateRun::TCalculateRun(THashAlgo Algo, TListFile& List, const std::atomic<bool>* StopFlag,
                             const TLeaveOut& LeaveOut, const TLeftOutEvent& OnLeftOut)
    : TCalculateRun(Algo, LeftOutOf(List, LeaveOut, OnLeftOut), StopFlag) {}

TCalculateRun::TCalculateRun(THashAlgo Algo, const std::string& Spec, bool Recurse,
                             const TScanErrorEvent& OnScanError, const std::atomic<bool>* StopFlag,
                             const TLeaveOut* LeaveOut, const TLeftOutEvent& OnLeftOut)
    : FScanned(true) {
  THashJob Job;
  Job.Settle = [this, Algo](size_t I, THashOutcome& Outcome) {
    const TFoundFile& F = FFound[I];
    FFoundRing[I & (FFoundRing.size() - 1)] = &F;
    return F.Kind == TFoundKind::Other && SettleUnseen(Algo, F.Name, Outcome);
  };
  // Item I's file, reached as the scan found it (FileOf), is hashed, or opened into a lane; the
  // folder's descriptor goes with the last of its files.
  Job.Work = [this, Algo](size_t I, const THashControl& Control) {
    std::string Keep;
    THashOutcome Outcome;
    Outcome.Hash = HashFile(Algo, FileOf(I, Keep), Control);
    LetFolderGo(I);
    return Outcome;
  };
  Job.Lanes =
      TokenLanes(Algo, [this, Algo](size_t I, const TOpenedFile& Into, THashOutcome& Outcome) {
        std::string Keep;
        const bool Opened = OpenFile(Algo, FileOf(I, Keep), Into, Outcome.Hash);
        LetFolderGo(I);
        return Opened;
      });
  size_t Told = 0;  // entries the pipeline knows of
  // Starts the pipeline on first use (its count still growing, or known), then tells it how many
  // entries there are.
  auto Tell = [&](bool Growing) {
    if (!FPipeline) {
      FPipeline = std::make_unique<THashPipeline>(Growing ? THashPipeline::Growing : FFound.size(),
                                                  HashThreadCount(FFound.front().Name),
                                                  std::move(Job), StopFlag);
      // A power of two: the pipeline's window is one, or 0 when the caller does every item.
      FFoundRing.resize(std::max<size_t>(1, FPipeline->Window()));
    }
    Told = FFound.size();
    FPipeline->Grow(Told);
  };
  // A folder the scan cannot open for lack of descriptors: a helper gives its own back.
  auto OnShortage = [this] { return FPipeline && FPipeline->ReleaseHelper(); };
  ScanFiles(
      Spec, Recurse,
      [&](std::string&& Name, TFoundKind Kind) {
        if (LeaveOut && LeaveOut->Contains(Name, Kind != TFoundKind::Regular)) {
          if (OnLeftOut) OnLeftOut(Name);
          return;
        }
        FFound.push_back(
            {std::move(Name), Kind, Kind != TFoundKind::Other ? FRoot.Folder : nullptr});
        if (FFound.size() - Told == ScanStep) Tell(true);
      },
      OnScanError, OnShortage, &FRoot);
  FCount = FFound.size();
  if (FCount > Told) Tell(false);
}

TFileRef TCalculateRun::FileOf(size_t Index, std::string& Keep) const {
  const TFoundFile& F = *FFoundRing[Index & (FFoundRing.size() - 1)];
  const bool Linked = F.Kind == TFoundKind::Linked;
  // An entry the scan saw in a folder it opened: by its name in that folder, which no link
  // swapped in since leads out of.
  if (F.Folder) {
    size_t Entry = F.Name.size();
    while (Entry > 0 && !platform::IsPathDelimiter(F.Name[Entry - 1])) --Entry;
    Keep = F.Name.substr(Entry);
    return TFileRef::InFolder(F.Name, *F.Folder, Keep, Linked);
  }
  // Any other file the scan saw: beneath the scan's root, following no link but its own.
  if (F.Kind != TFoundKind::Other) {
    std::string Buffer;
    const std::string& OpenName = FRoot.OpenName(F.Name, Buffer);
    if (!OpenName.empty()) {
      Keep = platform::FoundEntryPath(OpenName);
      return TFileRef::NoLinks(F.Name, Keep, Linked);
    }
    Keep = platform::FoundEntryPath(F.Name);
    return TFileRef::Path(Keep);
  }
  return TFileRef::Path(F.Name);
}

void TCalculateRun::LetFolderGo(size_t Index) const {
  FFoundRing[Index & (FFoundRing.size() - 1)]->Folder.reset();
}

std::string TCalculateRun::NameCopy(size_t Index) const {
  return FNames ? (*FNames)[Index] : std::string((*FList)[Index]);
}

const std::string& TCalculateRun::Name(size_t Index) {
  if (FScanned) return FFound[Index].Name;
  if (FNames) return (*FNames)[Index];
  FName.assign((*FList)[Index]);
  return FName;
}

THashResult TCalculateRun::Result(size_t Index, const THashProgressEvent& OnProgress) {
  return FPipeline->Take(Index, OnProgress).Hash;
}

// ---- verify run ----

const char* VerdictWord(THashState State) {
  switch (State) {
    case hsGood: return "GOOD";
    case hsMissing: return "MISSING";
    case hsInvalid: return "INVALID HASH";
    default: return "BAD";
  }
}

std::string VerdictLine(const TVerifyLine& Line, THashState State, const TTextLines& Lines) {
  const std::string_view Word = VerdictWord(State);
  const bool Invalid = State == hsInvalid;
  const std::string_view Text = Line.Form.AsWritten ? Lines[Line.Line] : std::string_view();
  std::string Verdict;
  Verdict.reserve(Line.Token.size() * (Invalid ? 2 : 1) + Line.Name.size() + Text.size() +
                  Word.size() + 5);
  if (Line.Form.AsWritten)
    Verdict.append(Text);
  else
    Verdict.append(Line.Token).append(" *").append(Line.Name);
  Verdict.append(" *").append(Word);
  if (Invalid) Verdict.append(" ").append(Line.Token);
  return Verdict;
}

TVerifyRun::TVerifyRun(const TTextLines& Lines, const std::atomic<bool>* StopFlag,
                       std::string Folder)
    : FLines(Lines), FFolder(std::move(Folder)) {
  // The end lists hold line numbers in 4 bytes each.
  if (Lines.size() > UINT32_MAX) throw std::length_error("too many lines in a checksum file");
  THashJob Job;
  Job.Settle = [this](size_t I, THashOutcome& Outcome) { return Settle(I, Outcome); };
  // Runs on a helper for a record Settle left to it: its parse stays put until its verdict is
  // taken by the caller.
  Job.Work = [this](size_t I, const THashControl& Control) {
    const TVerifyLine& L = FParsed[I & (FParsed.size() - 1)];
    THashOutcome Outcome;
    Outcome.Verdict = VerifyDigest(L.Algo, L.Token, L.FilePath(), Control);
    return Outcome;
  };
  // A record's file of a kind with lanes may go to one, opened as VerifyDigest opens it.
  THashLaneJob Lanes;
  for (const THashKind& Kind : HashKindTable)
    if (Kind.LaneCount != nullptr) Lanes.Kinds.push_back(Kind.Algo);
  Lanes.KindOf = [this](size_t I) { return FParsed[I & (FParsed.size() - 1)].Algo; };
  Lanes.Open = [this](size_t I, const TOpenedFile& Into, THashOutcome& Outcome) {
    const TVerifyLine& L = FParsed[I & (FParsed.size() - 1)];
    THashResult Failed;
    if (OpenFile(L.Algo, TFileRef::Path(L.FilePath()), Into, Failed)) return true;
    Outcome.Verdict = CompareDigest(Failed, L.Token);
    return false;
  };
  Lanes.Outcome = [this](size_t I, THashResult&& Hash) {
    THashOutcome Outcome;
    Outcome.Verdict = CompareDigest(Hash, FParsed[I & (FParsed.size() - 1)].Token);
    return Outcome;
  };
  Job.Lanes = std::move(Lanes);
  FPipeline = std::make_unique<THashPipeline>(Lines.size(), VerifyThreadCount(Lines),
                                              std::move(Job), StopFlag);
  // A power of two: the pipeline's window is one, or 0 when no helper is to check lines. Made
  // before the first line is taken, so that helpers start only where it left room for them.
  FParsed.resize(std::max<size_t>(1, FPipeline->Window()));
}

TVerifyRun::~TVerifyRun() = default;

TVerifyLine& TVerifyRun::Parsed(size_t Index) {
  TVerifyLine& L = FParsed[Index & (FParsed.size() - 1)];
  if (L.Line != Index) {
    L.Line = SIZE_MAX;  // stays unknown should the parse raise
    L.Record = ParseChecksumLine(FLines[Index], L.Token, L.Name, L.Form);
    L.Beside.clear();
    L.Line = Index;
  }
  return L;
}

bool TVerifyRun::Settle(size_t Index, THashOutcome& Outcome) {
  TVerifyLine& L = Parsed(Index);
  Outcome.Hash.Token.clear();
  Outcome.Verdict = {hsBad, false, false};
  if (!L.Record) return true;
  if (!VerifyWithoutDigest(L.Token, L.Name, Outcome.Verdict, L.Algo, L.Form)) return false;
  // Only a record whose file is missing gets the second look.
  if (Outcome.Verdict.State != hsMissing || FFolder.empty() || !platform::IsRelativePath(L.Name))
    return true;
  std::string Beside = FFolder + L.Name;
  if (!platform::FileExists(Beside)) return true;
  L.Beside = std::move(Beside);
  return VerifyWithoutDigest(L.Token, L.Beside, Outcome.Verdict, L.Algo, L.Form);
}

const TVerifyLine& TVerifyRun::Line(size_t Index) {
  // After a stop a helper may still read the line it was given: no other line is parsed over it.
  if (FStopped) throw std::logic_error("a stopped verify run takes no more lines");
  FCurrent = Index;
  return Parsed(Index);
}

TVerifyResult TVerifyRun::Verdict(const THashProgressEvent& OnProgress) {
  const TVerifyLine& L = FParsed[FCurrent & (FParsed.size() - 1)];
  TVerifyResult R = FPipeline->Take(FCurrent, OnProgress).Verdict;
  if (!L.Record) return R;
  if (R.Stopped) {
    FStopped = true;
    return R;
  }
  ++FTally.Records;
  switch (R.State) {
    case hsGood: ++FTally.Good; break;
    case hsInvalid: ++FTally.Invalid; break;
    case hsMissing:
      ++FTally.Missing;
      FTally.MissingLines.push_back(static_cast<uint32_t>(FCurrent));
      break;
    default:
      R.State = hsBad;
      ++FTally.Bad;
      FTally.FailedLines.push_back(static_cast<uint32_t>(FCurrent));
      break;
  }
  return R;
}

std::string EndListLine(std::string_view RecordLine) {
  std::string Token, Name;
  ParseChecksumLine(RecordLine, Token, Name);
  return NeedsEscapes(Name) ? "   \\" + EscapeName(Name) : "   " + Name;
}

bool RecordPlace(std::string_view Text, const TVerifyLine& Line, TRecordPlace& Place) {
  size_t TokenStart = 0;
  while (TokenStart < Text.size() && static_cast<unsigned char>(Text[TokenStart]) <= 32)
    ++TokenStart;
  const size_t NameStart = Text.size() - std::min(Line.Name.size(), Text.size());
  const size_t TokenEnd = TokenStart + Line.Token.size();
  if (Line.Token.empty() || TokenEnd > NameStart ||
      Text.substr(TokenStart, Line.Token.size()) != Line.Token ||
      Text.substr(NameStart) != Line.Name)
    return false;
  Place = {TokenStart, Line.Token.size(), NameStart};
  return true;
}
