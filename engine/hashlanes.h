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
#include "hashkinds.h"
#include "platform/platform.h"

// Where the read loop puts a file it was asked to hash while a lane group waits for one: the
// file is opened into File (as the loop would have opened it) and not read; Taken tells so.
struct TLaneHandOff {
  THashAlgo Algo;             // the kind the group hashes; files of other kinds are read as ever
  platform::TReadFile* File;  // opened here
  std::string* Name;          // the name progress reports give
  int64_t* Size;              // the size the open knows, else -1 (SHA-512's progress)
  bool Taken = false;
};

// The hand-off in place on this thread, or null: the read loop reads every file itself.
inline thread_local TLaneHandOff* LaneHandOffHere = nullptr;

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

  // Hands item Index to a free lane (there must be one): Open runs the item's work with this
  // group's hand-off in place, which opens the file into the lane. True when the file is in the
  // lane now; false when Open did not hand it over (it gave its own outcome, or raised).
  template <typename TOpen>
  bool Start(size_t Index, TOpen&& Open) {
    const int L = FreeLane();
    TLaneHandOff HandOff{FAlgo, &FLane[L].File, &FLane[L].Name, &FLane[L].Size};
    TLaneHandOff* const Outer = LaneHandOffHere;
    LaneHandOffHere = &HandOff;
    try {
      Open();
    } catch (...) {
      LaneHandOffHere = Outer;
      if (HandOff.Taken) CloseQuietly(L);
      throw;
    }
    LaneHandOffHere = Outer;
    if (!HandOff.Taken) return false;
    Begin(L, Index);
    return true;
  }

  // What becomes of a file in a lane: its token, Stopped (SHA-512), NotFound when its first read
  // shows it is no file (a folder, FIFO or device put in its place), or a failure.
  struct TEnd {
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
  int Step(TEnd* Ended, const std::atomic<bool>* StopFlag, TReport Report, void* Context);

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

  const THashAlgo FAlgo;
  const digest::TDigestKernels& FKernels;
  const size_t FBlock;  // 64 (MD5) or 128 (SHA-512)
  int FLanes = 1;
  int FBusy = 0;
  TLane FLane[MaxLanes];
  alignas(64) uint32_t FMd5[4][digest::MaxMd5Lanes];
  alignas(64) uint64_t FSha512[8][digest::MaxSha512Lanes];
};
