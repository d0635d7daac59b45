// Per-file hashing. Every kind is read by one loop into this thread's read buffer and fed to a
// small digest (update, final); the kinds differ only in the bytes asked per read, in what a
// failed open gives, and in whether they report progress and obey the user's stop flag
// (SHA-512 only).
#include "hashfile.h"

#include <algorithm>
#include <new>

#include "digest/kelmcrc.h"
#include "digest/md5.h"
#include "digest/sha512.h"
#include "hashlanes.h"
#include "platform/platform.h"
#include "read_buffer.h"

namespace {

// One digest the reader feeds: every block read, in order, then the token.
class TFileDigest {
public:
  virtual ~TFileDigest() = default;
  virtual void Update(const unsigned char* Data, size_t Count) = 0;
  virtual std::string Final() = 0;
};

class TCrcDigest final : public TFileDigest {
public:
  void Update(const unsigned char* Data, size_t Count) override {
    // CrcUpdate takes a 16-bit count: a read is folded in pieces.
    constexpr size_t Piece = 0x8000;
    for (size_t Done = 0; Done < Count; Done += Piece)
      FCrc = CrcUpdate(Data + Done, static_cast<uint16_t>(std::min(Piece, Count - Done)), FCrc);
  }
  std::string Final() override { return CrcTag + CrcToText(FCrc); }

private:
  uint16_t FCrc = 0;
};

class TMd5Digest final : public TFileDigest {
public:
  TMd5Digest() {
    if (!FMd5.Ready())
      throw std::bad_alloc();  // the library could not get a state: not the file's fault
  }
  void Update(const unsigned char* Data, size_t Count) override {
    // MD5 takes its input in blocks of 65536 bytes; a read delivers several at once.
    constexpr size_t Piece = 65536;
    for (size_t Done = 0; Done < Count; Done += Piece)
      FMd5.Update(Data + Done, std::min(Piece, Count - Done));
  }
  std::string Final() override {
    unsigned char Digest[Md5DigestSize];
    FMd5.Final(Digest);
    return BytesToHex(Digest, sizeof Digest);
  }

private:
  TMd5 FMd5;
};

// SHA-512 is read in blocks of at most 65535 bytes, the count its 16-bit update takes.
constexpr size_t Sha512Block = 0xFFFF;
static_assert(FileReadBlock >= Sha512Block);

class TSha512FileDigest final : public TFileDigest {
public:
  TSha512FileDigest() { Sha512Init(FCtx); }
  void Update(const unsigned char* Data, size_t Count) override {
    Sha512Update16(FCtx, Data, static_cast<uint16_t>(Count));
  }
  std::string Final() override {
    TSha512Digest Digest;
    Sha512Final(FCtx, Digest);
    return BytesToHex(Digest, sizeof Digest);
  }

private:
  TSha512Context FCtx;
};

// How one kind is read besides the file itself.
struct TReadRules {
  size_t Block;                           // bytes asked per read
  const char* OpenFailure;                // the result when the file cannot be opened
  const THashProgressEvent* OnProgress;   // null: no size taken and no reports
  const std::atomic<bool>* StopFlag;      // looked at after every read, the last included
  const std::atomic<bool>* Abandon;       // looked at after every full read
  const std::string* OpenName = nullptr;  // opened as this, following no link, when given
  bool FollowFile = false;                // a link in the file's own place is followed
};

bool IsSet(const std::atomic<bool>* Flag) {
  return Flag != nullptr && Flag->load(std::memory_order_relaxed);
}

// The one read loop: feeds the whole of File to Digest and reports each block read. False when
// the stop flag or the abandon flag ended it; a read that comes back short ends the file.
bool ReadWhole(platform::TReadFile& File, const std::string& FileName, TFileDigest& Digest,
               const TReadRules& Rules) {
  unsigned char* const Buffer = ThreadReadBuffer();
  const int64_t BytesTotal = Rules.OnProgress ? File.Size() : 0;
  int64_t BytesDone = 0;
  for (;;) {
    const size_t N = File.Read(Buffer, Rules.Block);
    if (N > 0) {
      Digest.Update(Buffer, N);
      BytesDone += static_cast<int64_t>(N);
      if (Rules.OnProgress && *Rules.OnProgress)
        (*Rules.OnProgress)(FileName, BytesDone, BytesTotal);
    }
    if (IsSet(Rules.StopFlag)) return false;
    // A read that came back short has met the end of the file: asking again would return 0.
    if (N < Rules.Block) return true;
    if (IsSet(Rules.Abandon)) return false;
  }
}

// The token of FileName by digest TDigest (made once the file is open), Rules.OpenFailure, or ""
// when the read was stopped or abandoned.
bool OpenAsRuled(platform::TReadFile& File, const std::string& FileName, const TReadRules& Rules) {
  return Rules.OpenName ? File.OpenNoLinks(*Rules.OpenName, FileName, Rules.FollowFile)
                        : File.Open(FileName);
}

template <typename TDigest>
std::string DigestOfFile(const std::string& FileName, const TReadRules& Rules) {
  platform::TReadFile File;
  if (!OpenAsRuled(File, FileName, Rules)) return Rules.OpenFailure;
  TDigest Digest;
  const bool Whole = ReadWhole(File, FileName, Digest, Rules);
  File.Close();
  return Whole ? Digest.Final() : "";
}

// A file of kind Algo goes to the lane group waiting on this thread, if any.
TLaneHandOff* HandOffFor(THashAlgo Algo) {
  TLaneHandOff* const H = LaneHandOffHere;
  return H != nullptr && H->Algo == Algo ? H : nullptr;
}

// Opens the file into the lane group's hand-off, unread: "" then (the group hashes it), or
// Rules.OpenFailure when it cannot be opened.
std::string HandOver(TLaneHandOff& H, const std::string& FileName, const TReadRules& Rules) {
  if (!OpenAsRuled(*H.File, FileName, Rules)) return Rules.OpenFailure;
  H.Taken = true;
  H.Name->assign(FileName);
  *H.Size = Rules.OnProgress ? H.File->Size() : 0;
  return "";
}

}  // namespace

namespace {

// The token of FileName by kind Algo, opened as OpenName without links when given (the file's
// own link followed with FollowFile).
std::string DigestOf(THashAlgo Algo, const std::string& FileName, const std::string* OpenName,
                     const THashProgressEvent& OnProgress, const std::atomic<bool>* StopFlag,
                     const std::atomic<bool>* Abandon, bool FollowFile = false) {
  switch (Algo) {
    case haCRC:
      return DigestOfFile<TCrcDigest>(FileName, {FileReadBlock, ResultNotFound, nullptr, nullptr,
                                                 Abandon, OpenName, FollowFile});
    case haMD5: {
      const TReadRules Rules{FileReadBlock, ResultError, nullptr,   nullptr,
                             Abandon,       OpenName,    FollowFile};
      if (TLaneHandOff* H = HandOffFor(Algo)) return HandOver(*H, FileName, Rules);
      return DigestOfFile<TMd5Digest>(FileName, Rules);
    }
    case haSHA512: {
      const TReadRules Rules{Sha512Block, ResultError, &OnProgress, StopFlag,
                             Abandon,     OpenName,    FollowFile};
      if (TLaneHandOff* H = HandOffFor(Algo)) return HandOver(*H, FileName, Rules);
      return DigestOfFile<TSha512FileDigest>(FileName, Rules);
    }
    default: return ResultError;
  }
}

}  // namespace

std::string CrcFile(const std::string& FileName, const std::atomic<bool>* Abandon) {
  return DigestOf(haCRC, FileName, nullptr, {}, nullptr, Abandon);
}

std::string Sha512File(const std::string& FileName, const THashProgressEvent& OnProgress,
                       const std::atomic<bool>* StopFlag, const std::atomic<bool>* Abandon) {
  return DigestOf(haSHA512, FileName, nullptr, OnProgress, StopFlag, Abandon);
}

std::string HashFile(THashAlgo Algo, const std::string& FileName,
                     const THashProgressEvent& OnProgress, const std::atomic<bool>* StopFlag,
                     const std::atomic<bool>* Abandon) {
  if (Algo != haCRC && Algo != haMD5 && Algo != haSHA512) return ResultError;
  // The existence test also keeps every kind from opening a FIFO or a device.
  if (!platform::FileExists(FileName)) return ResultNotFound;
  return HashExistingFile(Algo, FileName, OnProgress, StopFlag, Abandon);
}

std::string HashExistingFile(THashAlgo Algo, const std::string& FileName,
                             const THashProgressEvent& OnProgress,
                             const std::atomic<bool>* StopFlag, const std::atomic<bool>* Abandon) {
  if (Algo != haCRC && Algo != haMD5 && Algo != haSHA512) return ResultError;
  const std::string Result = DigestOf(Algo, FileName, nullptr, OnProgress, StopFlag, Abandon);
  // A file that went away after it was found is reported as missing, not as unreadable.
  if (Result == ResultError && !platform::FileExists(FileName)) return ResultNotFound;
  return Result;
}

std::string HashFoundFile(THashAlgo Algo, const std::string& FileName, const std::string& OpenName,
                          bool Linked, const THashProgressEvent& OnProgress,
                          const std::atomic<bool>* StopFlag, const std::atomic<bool>* Abandon) {
  if (Algo != haCRC && Algo != haMD5 && Algo != haSHA512) return ResultError;
  const std::string Result =
      DigestOf(Algo, FileName, &OpenName, OnProgress, StopFlag, Abandon, Linked);
  if (Result == ResultError && !platform::FileExistsNoLinks(OpenName, Linked))
    return ResultNotFound;
  return Result;
}

std::string FileSizeText(const std::string& FileName) {
  platform::TReadFile File;
  if (!File.Open(FileName)) return "";
  const int64_t Size = File.Size();
  File.Close();
  return std::to_string(Size);
}
