// Several files hashed at once in the vector lanes of one thread: a lane group holds a file and
// a buffer per lane, advances the busy lanes together by the blocks all of them hold (two to four
// MD5 files as interleaved single streams instead), finishes each file's tail and padding
// single-stream from its lane's state, and frees the lane for the next file at once. MD5 and
// SHA-512 only, on CPUs whose kernels have lanes; SUMBRIX_LANES=0 turns the lanes off (every file
// is then read on its own, as before).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "digest/cpu_tiers.h"
#include "hashfile.h"
#include "hashkinds.h"
#include "platform/platform.h"

namespace digest {
struct TDigestKernels;
}

class TLaneGroup {
public:
  // The most lanes a group has: what the arrays given to Step and Drop must hold.
  static constexpr int MaxLanes = std::max(digest::MaxMd5Lanes, digest::MaxSha512Lanes);
  // Lanes a group of kind Algo has on this CPU: 0 when the kind or the CPU has none, or when
  // SUMBRIX_LANES=0.
  static int LanesFor(THashAlgo Algo);
  // The memory a group of kind Algo reads through: a buffer per lane.
  static size_t BufferBytes(THashAlgo Algo);

  // A group of LanesFor(Algo) lanes (at least 1) reading through Buffers of BufferBytes(Algo),
  // aligned on 64 bytes.
  TLaneGroup(THashAlgo Algo, unsigned char* Buffers);
  TLaneGroup(const TLaneGroup&) = delete;
  TLaneGroup& operator=(const TLaneGroup&) = delete;

  int Lanes() const { return FLanes; }
  int Busy() const { return FBusy; }

  THashAlgo Kind() const { return FAlgo; }
  // The group hashes kind Algo from now on (its lanes then LanesFor(Algo), at least 1, within
  // buffers of BufferBytes(Algo)); only with no lane busy.
  void Become(THashAlgo Algo);

  // Hands item Index to a free lane (there must be one): Open(const TOpenedFile& Into) opens the
  // item's file into the lane, unread, and says whether it did. True when the file is in the lane
  // now; false when Open did not open it (the item has an outcome of its own); whatever Open
  // raises is raised, the lane's file closed.
  template <typename TOpen>
  bool Start(size_t Index, TOpen&& Open) {
    const int L = FreeLane();
    const TOpenedFile Into{&FLane[L].File, &FLane[L].Name, &FLane[L].Size};
    bool Opened;
    try {
      Opened = Open(Into);
    } catch (...) {
      CloseQuietly(L);
      throw;
    }
    if (!Opened) return false;
    Begin(L, Index);
    return true;
  }

  // What becomes of a file in a lane: its token, Stopped (SHA-512), NotFound when its first read
  // shows it is no file (a folder, FIFO or device put in its place), or a failure.
  struct TEndedFile {
    size_t Index;
    THashResult Result;
    std::exception_ptr Failure;
  };
  // A lane's progress after each read: the item, its name, bytes read, its size (as the read
  // loop reports it: at open, or once a read tells it).
  using TReport = void (*)(void* Context, size_t Index, const std::string& Name, int64_t Done,
                           int64_t Total);

  // Reads into the lanes that need it and advances the busy lanes; every file that ends (its
  // token, a read failure, or a stop seen after a SHA-512 read) is put in Ended (room for
  // Lanes()) and its lane freed; returns how many. Report is called after each SHA-512 read.
  int Step(TEndedFile* Ended, const std::atomic<bool>* StopFlag, TReport Report, void* Context);

  // Closes every busy lane's file without a result and puts its item in Items (room for
  // Lanes()); returns how many.
  int Drop(size_t* Items);

private:
  struct TLane {
    platform::TReadFile File;
    std::string Name;
    int64_t Size = 0;  // -1 until the open or a read tells it
    size_t Index = 0;
    bool Busy = false;
    bool Ended = false;  // the last read came back short
    unsigned char* Buffer = nullptr;
    size_t Held = 0;      // bytes in Buffer
    size_t Used = 0;      // of those, bytes hashed
    uint64_t Hashed = 0;  // bytes of the file hashed into the lane's state
    int64_t Read = 0;     // bytes of the file read
  };
  int FreeLane() const;
  void Begin(int L, size_t Index);
  void CloseQuietly(int L);
  bool Fill(int L, const std::atomic<bool>* StopFlag, TReport Report, void* Context);
  std::string Finish(int L);
  void Advance(int L, size_t Blocks);  // single-stream, from the lane's state
  void AdvanceAll(size_t Blocks);      // every lane at once
  void AdvanceStreams();               // the few busy lanes as interleaved single streams

  THashAlgo FAlgo;
  const digest::TDigestKernels& FKernels;
  size_t FBlock;           // 64 (MD5) or 128 (SHA-512)
  bool FProgress = false;  // the kind reports progress and obeys the stop flag (SHA-512)
  unsigned char* const FBuffers;
  int FLanes = 1;
  int FBusy = 0;
  TLane FLane[MaxLanes];
  alignas(64) uint32_t FMd5[4][digest::MaxMd5Lanes];
  alignas(64) uint64_t FSha512[8][digest::MaxSha512Lanes];
};
