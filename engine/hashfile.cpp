// Per-file hashing. Every kind is read by one loop into this thread's read buffer and fed to its
// digest (filedigests.h); the kinds differ, as their rows in hashkinds.h say, only in what a
// failed open gives and in whether they report progress and obey the user's stop flag.
#include "hashfile.h"

#include "filedigests.h"
#include "platform/platform.h"
#include "read_buffer.h"

namespace {

// How one kind is read besides the file itself.
struct TReadRules {
  size_t Block = FileReadBlock;                    // bytes asked per read
  THashEnd OpenFailure = THashEnd::Error;          // the outcome when the file cannot be opened
  const THashProgressEvent* OnProgress = nullptr;  // null: no size taken and no reports
  const std::atomic<bool>* StopFlag = nullptr;     // looked at after every read, the last included
  const std::atomic<bool>* Abandon = nullptr;      // looked at after every full read
  const std::string* OpenName = nullptr;           // opened as this, following no link, when given
  bool FollowFile = false;                         // a link in the file's own place is followed
  // Or opened as entry Entry of Folder, taken as a regular file when Regular.
  const platform::TFolderShare* Folder = nullptr;
  const std::string* Entry = nullptr;
  bool Regular = false;
};

bool IsSet(const std::atomic<bool>* Flag) {
  return Flag != nullptr && Flag->load(std::memory_order_relaxed);
}

// The one read loop: feeds the whole of File to Digest and reports each block read. False when
// the stop flag or the abandon flag ended it; a read that comes back short ends the file.
bool ReadWhole(platform::TReadFile& File, const std::string& FileName, TFileDigest& Digest,
               const TReadRules& Rules) {
  unsigned char* const Buffer = ThreadReadBuffer();
  // A file whose size the open did not ask is sized by its reads: one that ends within the first
  // read is as long as that read; a longer one was asked its size when the read filled the buffer.
  int64_t BytesTotal = Rules.OnProgress && File.SizeKnown() ? File.Size() : -1;
  int64_t BytesDone = 0;
  for (;;) {
    const size_t N = File.Read(Buffer, Rules.Block);
    if (N > 0) {
      Digest.Update(Buffer, N);
      BytesDone += static_cast<int64_t>(N);
      if (Rules.OnProgress && *Rules.OnProgress) {
        if (BytesTotal < 0) BytesTotal = File.SizeOrRead(BytesDone);
        (*Rules.OnProgress)(FileName, BytesDone, BytesTotal);
      }
    }
    if (IsSet(Rules.StopFlag)) return false;
    // A read that came back short has met the end of the file: asking again would return 0.
    if (N < Rules.Block) return true;
    if (IsSet(Rules.Abandon)) return false;
  }
}

// Opens File as Rules say: by the name in its folder's share, without links beneath OpenName, or
// by the name itself.
bool OpenAsRuled(platform::TReadFile& File, const std::string& FileName, const TReadRules& Rules) {
  return Rules.Folder
             ? File.OpenIn(*Rules.Folder, *Rules.Entry, FileName, Rules.FollowFile, Rules.Regular)
         : Rules.OpenName ? File.OpenNoLinks(*Rules.OpenName, FileName, Rules.FollowFile)
                          : File.Open(FileName);
}

// The token of FileName by the digest MakeDigest gives (made once the file is open),
// Rules.OpenFailure, or Stopped when the read was stopped or abandoned.
THashResult DigestOfFile(TDigestFactory& MakeDigest, const std::string& FileName,
                         const TReadRules& Rules) {
  platform::TReadFile File;
  if (!OpenAsRuled(File, FileName, Rules)) return {Rules.OpenFailure, {}, File.OpenError()};
  const std::unique_ptr<TFileDigest> Digest = MakeDigest();
  bool Whole;
  try {
    Whole = ReadWhole(File, FileName, *Digest, Rules);
  } catch (const platform::TNotAFile&) {
    return {THashEnd::NotFound, {}};  // a folder, FIFO or device in the place of the file found
  }
  File.Close();
  if (!Whole) return {THashEnd::Stopped, {}};
  return {THashEnd::Hashed, Digest->Final()};
}

// The rules of known kind Algo's reads, beside the way to the file that Open gives; every kind
// reads FileReadBlock bytes at a time.
TReadRules RulesFor(THashAlgo Algo, TReadRules Open, const THashProgressEvent* OnProgress,
                    const std::atomic<bool>* StopFlag, const std::atomic<bool>* Abandon) {
  Open.Block = FileReadBlock;
  Open.Abandon = Abandon;
  const THashKind& Kind = *FindHashKind(Algo);
  Open.OpenFailure = Kind.OpenFailure;
  if (Kind.Progress) {
    Open.OnProgress = OnProgress;
    Open.StopFlag = StopFlag;
  }
  return Open;
}

// The token of FileName by kind Algo, read as Rules say.
THashResult DigestOf(THashAlgo Algo, const std::string& FileName, const TReadRules& Rules) {
  const THashKind* Kind = FindHashKind(Algo);
  if (!Kind) return {THashEnd::Error, {}};
  return DigestOfFile(Kind->MakeDigest, FileName, Rules);
}

// Whether the file the way in Rules leads to is there: a file that went away after it was found
// is reported as missing, not as unreadable, and without a reason.
bool StillThere(const std::string& FileName, const TReadRules& Rules) {
  return Rules.Folder     ? platform::FileExistsIn(*Rules.Folder, *Rules.Entry, Rules.FollowFile)
         : Rules.OpenName ? platform::FileExistsNoLinks(*Rules.OpenName, Rules.FollowFile)
                          : platform::FileExists(FileName);
}

// A hash that failed, or a file that could not be opened, of a file no longer there: missing.
void SettleGone(THashResult& Result, const std::string& FileName, const TReadRules& Rules) {
  if ((Result.End == THashEnd::Error || Result.OpenError) && !StillThere(FileName, Rules)) {
    Result.End = THashEnd::NotFound;
    Result.OpenError.clear();
  }
}

// The way to File in read rules: by its name, by OpenName following no link (but the file's own
// when Linked), or as Entry of the folder Folder shares (asked nothing at the open unless Linked).
TReadRules WayTo(const TFileRef& File) {
  TReadRules Way;
  Way.OpenName = File.OpenName;
  Way.Folder = File.Folder;
  Way.Entry = File.Entry;
  Way.FollowFile = File.Linked;
  Way.Regular = File.Folder && !File.Linked;
  return Way;
}

}  // namespace

THashResult HashFile(THashAlgo Algo, const TFileRef& File, const THashControl& Control) {
  if (!KnownAlgo(Algo)) return {THashEnd::Error, {}};
  const TReadRules Rules =
      RulesFor(Algo, WayTo(File), Control.OnProgress, Control.StopFlag, Control.Abandon);
  THashResult Result = DigestOf(Algo, *File.Name, Rules);
  SettleGone(Result, *File.Name, Rules);
  return Result;
}

THashResult HashFile(THashAlgo Algo, const std::string& FileName,
                     const THashProgressEvent& OnProgress, const std::atomic<bool>* StopFlag) {
  if (!KnownAlgo(Algo)) return {THashEnd::Error, {}};
  // The existence test also keeps every kind from opening a FIFO or a device.
  if (!platform::FileExists(FileName)) return {THashEnd::NotFound, {}};
  return HashFile(Algo, TFileRef::Path(FileName), {&OnProgress, StopFlag});
}

// As in the read loop, a file a listing saw regular is asked nothing more here: its size stays
// unknown (-1) for the reads to tell, and a folder, FIFO or device put in its place shows at the
// first read.
bool OpenFile(THashAlgo Algo, const TFileRef& File, const TOpenedFile& Into, THashResult& Failed) {
  Failed = {THashEnd::Error, {}};
  if (!KnownAlgo(Algo)) return false;
  const TReadRules Rules = RulesFor(Algo, WayTo(File), nullptr, nullptr, nullptr);
  if (OpenAsRuled(*Into.File, *File.Name, Rules)) {
    Into.Name->assign(*File.Name);
    *Into.Size = Into.File->SizeKnown() ? Into.File->Size() : -1;
    return true;
  }
  Failed = {Rules.OpenFailure, {}, Into.File->OpenError()};
  SettleGone(Failed, *File.Name, Rules);
  return false;
}

std::string FileSizeText(const std::string& FileName) {
  platform::TReadFile File;
  if (!File.Open(FileName)) return "";
  const int64_t Size = File.Size();
  File.Close();
  return std::to_string(Size);
}
