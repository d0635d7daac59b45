// What the pipeline's files share besides its class: the sizes of its window, runs and helpers,
// and the state each thread keeps of the pipelines it takes from.
#pragma once

#ifndef SUMBRIX_ENGINE_INTERNALS
#error "an internal header of engine: include its public headers instead"
#endif

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <new>

#include "hashlanes.h"
#include "hashpipeline.h"
#include "read_buffer.h"

namespace pipeline {

// A caller waiting for a helper's item passes its reports on at most this often: a helper wakes
// it only for the first report since the last one passed on, so a helper reading fast blocks is
// not slowed by the display.
inline constexpr std::chrono::milliseconds ReportInterval{10};
// Items settled or hashed ahead of the caller, per thread and at least: small files and items
// that need no file finish faster than one hand-over per item would allow, and a slot holds
// only an outcome (a token and a flag). While a folder scan is still finding files (a count that
// grows) the helpers hash up to a window of them before the first is taken: that window is
// larger, up to a bound; a small one keeps the slots of a run of settled items in the cache.
inline constexpr size_t WindowPerThread = 64;
inline constexpr size_t GrowingWindowPerThread = 1024;
inline constexpr size_t MinWindow = 256;
inline constexpr size_t MaxWindow = 8192;
// The most items a helper claims at once: a run a few times shorter than the queue keeps the
// helpers' shares even, down to one item at a time for a few large files.
inline constexpr size_t MaxRun = 16;
// A slot's buffers: a name of most paths, and the longest token (SHA-512's).
inline constexpr size_t SlotNameSize = 256;
inline constexpr size_t SlotResultSize = 128;
// A helper's stack: hashing needs little (its read buffer is on the heap, allocated on first
// use), and the default of several MiB per thread adds up to much address space with many.
inline constexpr size_t HelperStackSize = 256 * 1024;
// What a helper costs in memory besides the window: its stack (and guard page), its read buffer,
// and its small allocations (the heap's cache for the thread, an MD5 state, results).
inline constexpr size_t HelperBytes = HelperStackSize + FileReadBlock + 32 * 1024;
// A slot's name and token buffers with the heap's overhead, and what a run keeps per slot (a
// verify run's parsed line with its token and name).
inline constexpr size_t SlotBufferBytes = SlotNameSize + SlotResultSize + 32;
inline constexpr size_t RunSlotBytes = 192;
// Memory left to the caller when helpers start: for the growth of its own lists, at least one
// step by which glibc's heap grows once it cannot extend in place (1 MiB).
inline constexpr size_t CallerReserve = 1024 * 1024;
// A helper whose lanes are all free and that finds no more than this many items hashes them one
// at a time: a single stream is faster than a lane.
inline constexpr size_t SoloItems = 2;

// The heap's settings for threads and the caller's new handler, made once per process; the
// handler that was there before.
inline std::once_flag HeapSettings;
inline std::new_handler PreviousNewHandler = nullptr;

// The pipelines with helpers that this thread takes from; true on a helper's thread.
inline thread_local THashPipeline* OwnedHere = nullptr;
inline thread_local bool OnHelperThread = false;

inline size_t WindowFor(size_t Threads, bool Growing) {
  const size_t PerThread = Growing ? GrowingWindowPerThread : WindowPerThread;
  return std::bit_ceil(std::clamp(Threads * PerThread, MinWindow, MaxWindow));
}

}  // namespace pipeline

// The caller's own lane group (hashpipeline_lanes.cpp): while the item it takes is not done, the
// caller claims a share of the items at the queue's front into its lanes and advances them a
// step at a time between its looks at that item, so that it does not sleep while items wait.
// Files of the kind its lanes hold only; with its lanes all free it takes no fewer than SoloItems
// + 1, leaving a file or two to a single stream.
class TCallerLanes {
public:
  // Buffers of P's FLaneBytes, aligned on 64 bytes, owned from here on.
  TCallerLanes(THashPipeline& P, unsigned char* Buffers);
  TCallerLanes(const TCallerLanes&) = delete;
  TCallerLanes& operator=(const TCallerLanes&) = delete;
  ~TCallerLanes();  // the lanes' files closed, unpublished

  bool Busy() const { return FGroup.Busy() > 0; }
  // Under P's FLock: how many items at the queue's front the lanes would take now; 0 when they
  // take none (given up, full, of another kind, or too few).
  size_t Claimable() const;
  // Takes what Claimable gives, opens each into a lane (publishing an item its open settles),
  // advances the lanes by one step and publishes every file that ended. False when there was
  // nothing to do.
  bool Turn();
  // Closes the lanes' files and queues their items again; the caller's lanes take no more. For
  // the caller short of descriptors or memory.
  void GiveUp();

private:
  THashAlgo KindAt(size_t Offset) const;  // of the queue's item at Offset, under FLock
  int LanesOf(THashAlgo Kind) const;
  void Requeue(const size_t* Items, size_t Count);

  THashPipeline& P;
  const THashLaneJob& FLanes;
  unsigned char* const FBuffers;
  TLaneGroup FGroup;
  int FLanesOf[HashKindCount] = {};  // a group's lanes by kind
  bool FOff = false;                 // given up
};
