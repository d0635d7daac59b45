// The lane group: files read into a buffer per lane, advanced together through the kernels'
// lanes, each finished single-stream from its lane's state.
#include "hashlanes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "digest/cpu_tiers.h"
#include "digest/md5_blocks.h"
#include "digest/sha512.h"

namespace {

// Bytes read per lane at a time: sixteen lanes then read through 1 MiB, and a large file is
// still read in few calls.
constexpr size_t LaneBytes = 64 * 1024;

// Looked at for every run (the tests turn the lanes off and on within one process).
bool LanesAllowed() {
  const char* Setting = std::getenv("SUMBRIX_LANES");
  return Setting == nullptr || std::strcmp(Setting, "0") != 0;
}

}  // namespace

int TLaneGroup::LanesFor(THashAlgo Algo) {
  if (!LanesAllowed()) return 0;
  const THashKind* Kind = FindHashKind(Algo);
  if (Kind == nullptr || Kind->LaneCount == nullptr) return 0;
  return digest::ActiveKernels().*(Kind->LaneCount);
}

size_t TLaneGroup::BufferBytes(THashAlgo Algo) {
  return static_cast<size_t>(std::max(LanesFor(Algo), 1)) * LaneBytes;
}

TLaneGroup::TLaneGroup(THashAlgo Algo, unsigned char* Buffers)
    : FAlgo(Algo), FKernels(digest::ActiveKernels()), FBlock(0), FBuffers(Buffers) {
  Become(Algo);
}

void TLaneGroup::Become(THashAlgo Algo) {
  FAlgo = Algo;
  const THashKind& Kind = *FindHashKind(Algo);
  FBlock = Kind.LaneBlock;
  FProgress = Kind.Progress;
  FLanes = std::max(LanesFor(Algo), 1);
  for (int L = 0; L < FLanes; ++L) FLane[L].Buffer = FBuffers + static_cast<size_t>(L) * LaneBytes;
}

int TLaneGroup::FreeLane() const {
  int L = 0;
  while (FLane[L].Busy) ++L;
  return L;
}

void TLaneGroup::Begin(int L, size_t Index) {
  TLane& Lane = FLane[L];
  Lane.Index = Index;
  Lane.Busy = true;
  Lane.Ended = false;
  Lane.Held = Lane.Used = 0;
  Lane.Hashed = 0;
  Lane.Read = 0;
  ++FBusy;
  if (FAlgo == haSHA512) {
    TSha512Context Ctx;
    Sha512Init(Ctx);
    for (int W = 0; W < 8; ++W) FSha512[W][L] = Ctx.Hash[W];
  } else {
    digest::TMd5Context Ctx;
    digest::Md5Init(Ctx);
    for (int W = 0; W < 4; ++W) FMd5[W][L] = Ctx.State[W];
  }
}

void TLaneGroup::CloseQuietly(int L) {
  try {
    FLane[L].File.Close();
  } catch (...) {
  }
}

bool TLaneGroup::Fill(int L, const std::atomic<bool>* StopFlag, TReport Report, void* Context) {
  TLane& Lane = FLane[L];
  while (!Lane.Ended && Lane.Held - Lane.Used < FBlock) {
    const size_t Rest = Lane.Held - Lane.Used;
    std::memmove(Lane.Buffer, Lane.Buffer + Lane.Used, Rest);
    Lane.Held = Rest;
    Lane.Used = 0;
    const size_t Ask = LaneBytes - Rest;
    const size_t Got = Lane.File.Read(Lane.Buffer + Rest, Ask);
    Lane.Held += Got;
    Lane.Read += static_cast<int64_t>(Got);
    if (FProgress) {
      // As the read loop does: a report after every read that brought bytes, and the stop
      // request looked at after every read.
      if (Got > 0 && Report) {
        if (Lane.Size < 0) Lane.Size = Lane.File.SizeOrRead(Lane.Read);
        Report(Context, Lane.Index, Lane.Name, Lane.Read, Lane.Size);
      }
      if (StopFlag && StopFlag->load(std::memory_order_relaxed)) return false;
    }
    // A read that came back short has met the end of the file.
    if (Got < Ask) Lane.Ended = true;
  }
  return true;
}

void TLaneGroup::Advance(int L, size_t Blocks) {
  TLane& Lane = FLane[L];
  const unsigned char* Data = Lane.Buffer + Lane.Used;
  if (FAlgo == haSHA512) {
    uint64_t H[8];
    for (int W = 0; W < 8; ++W) H[W] = FSha512[W][L];
    FKernels.Sha512Blocks(H, Data, Blocks);
    for (int W = 0; W < 8; ++W) FSha512[W][L] = H[W];
  } else {
    uint32_t H[4];
    for (int W = 0; W < 4; ++W) H[W] = FMd5[W][L];
    digest::Md5BlocksPortable(H, Data, Blocks);
    for (int W = 0; W < 4; ++W) FMd5[W][L] = H[W];
  }
  Lane.Used += Blocks * FBlock;
  Lane.Hashed += Blocks * FBlock;
}

void TLaneGroup::AdvanceAll(size_t Blocks) {
  const uint8_t* Data[MaxLanes];
  const uint8_t* Any = nullptr;
  for (int L = 0; L < FLanes; ++L)
    if (FLane[L].Busy) Any = FLane[L].Buffer + FLane[L].Used;
  // A free lane reads a busy lane's bytes; its state is not used.
  for (int L = 0; L < MaxLanes; ++L)
    Data[L] = L < FLanes && FLane[L].Busy ? FLane[L].Buffer + FLane[L].Used : Any;
  if (FAlgo == haSHA512)
    FKernels.Sha512LanesBlocks(FSha512, Data, Blocks);
  else
    FKernels.Md5LanesBlocks(FMd5, Data, Blocks);
  for (int L = 0; L < FLanes; ++L)
    if (FLane[L].Busy) {
      FLane[L].Used += Blocks * FBlock;
      FLane[L].Hashed += Blocks * FBlock;
    }
}

void TLaneGroup::AdvanceStreams() {
  int Which[digest::MaxMd5Streams];
  int Count = 0;
  size_t Blocks = SIZE_MAX;
  for (int L = 0; L < FLanes; ++L)
    if (FLane[L].Busy) {
      Which[Count++] = L;
      Blocks = std::min(Blocks, (FLane[L].Held - FLane[L].Used) / FBlock);
    }
  uint32_t H[digest::MaxMd5Streams][4] = {};
  const uint8_t* Data[digest::MaxMd5Streams] = {};
  for (int S = 0; S < Count; ++S) {
    for (int W = 0; W < 4; ++W) H[S][W] = FMd5[W][Which[S]];
    Data[S] = FLane[Which[S]].Buffer + FLane[Which[S]].Used;
  }
  FKernels.Md5Streams(H, Data, Blocks, Count);
  for (int S = 0; S < Count; ++S) {
    TLane& Lane = FLane[Which[S]];
    for (int W = 0; W < 4; ++W) FMd5[W][Which[S]] = H[S][W];
    Lane.Used += Blocks * FBlock;
    Lane.Hashed += Blocks * FBlock;
  }
}

std::string TLaneGroup::Finish(int L) {
  TLane& Lane = FLane[L];
  const unsigned char* Rest = Lane.Buffer + Lane.Used;
  const size_t Count = Lane.Held - Lane.Used;
  std::string Token;
  if (FAlgo == haSHA512) {
    uint64_t H[8];
    for (int W = 0; W < 8; ++W) H[W] = FSha512[W][L];
    TSha512Context Ctx;
    digest::Sha512Resume(Ctx, H, Lane.Hashed);
    digest::Sha512UpdateUsing(FKernels, Ctx, Rest, static_cast<int32_t>(Count));
    TSha512Digest Digest;
    digest::Sha512FinalUsing(FKernels, Ctx, Digest);
    Token = BytesToHex(Digest, sizeof Digest);
  } else {
    uint32_t H[4];
    for (int W = 0; W < 4; ++W) H[W] = FMd5[W][L];
    digest::TMd5Context Ctx;
    digest::Md5Resume(Ctx, H, Lane.Hashed);
    digest::Md5Update(Ctx, Rest, Count);
    uint8_t Digest[16];
    digest::Md5Final(Ctx, Digest);
    Token = BytesToHex(Digest, sizeof Digest);
  }
  Lane.File.Close();
  return Token;
}

int TLaneGroup::Step(TEndedFile* Ended, const std::atomic<bool>* StopFlag, TReport Report,
                     void* Context) {
  int Count = 0;
  for (int L = 0; L < FLanes; ++L) {
    TLane& Lane = FLane[L];
    if (!Lane.Busy) continue;
    TEndedFile End{Lane.Index, {}, nullptr};
    try {
      if (Fill(L, StopFlag, Report, Context)) {
        if (!Lane.Ended || Lane.Held - Lane.Used >= FBlock) continue;
        End.Result = {THashEnd::Hashed, Finish(L)};
      } else {
        Lane.File.Close();  // stopped: no token
        End.Result.End = THashEnd::Stopped;
      }
    } catch (const platform::TNotAFile&) {
      End.Result.End = THashEnd::NotFound;
      CloseQuietly(L);
    } catch (...) {
      End.Failure = std::current_exception();
      CloseQuietly(L);
    }
    Lane.Busy = false;
    --FBusy;
    Ended[Count++] = std::move(End);
  }
  if (FBusy == 0) return Count;
  // A few MD5 files go faster as interleaved single streams than in lanes mostly idle.
  if (FAlgo == haMD5 && FBusy > 1 && FBusy <= digest::MaxMd5Streams && FKernels.Md5Streams) {
    AdvanceStreams();
    return Count;
  }
  // Lanes pay only when most of them are busy: a few files left go on single-stream.
  if (FBusy * 8 <= FLanes) {
    for (int L = 0; L < FLanes; ++L)
      if (FLane[L].Busy) Advance(L, (FLane[L].Held - FLane[L].Used) / FBlock);
    return Count;
  }
  size_t Blocks = SIZE_MAX;
  for (int L = 0; L < FLanes; ++L)
    if (FLane[L].Busy) Blocks = std::min(Blocks, (FLane[L].Held - FLane[L].Used) / FBlock);
  AdvanceAll(Blocks);
  return Count;
}

int TLaneGroup::Drop(size_t* Items) {
  int Count = 0;
  for (int L = 0; L < FLanes; ++L) {
    if (!FLane[L].Busy) continue;
    CloseQuietly(L);
    FLane[L].Busy = false;
    Items[Count++] = FLane[L].Index;
  }
  FBusy = 0;
  return Count;
}
