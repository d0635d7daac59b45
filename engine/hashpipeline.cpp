// The ordered hashing pipeline. The caller settles items ahead of the one it takes, within a
// window of slots: what needs no file read gets its outcome at once, the rest is queued in list
// order. The caller hashes the queue's first item when its turn comes; helpers claim runs from
// the queue's far end and publish each outcome in its slot with one atomic store, so both ends
// work without waiting for each other. The caller takes every finished outcome without a lock
// and sleeps on a condition only when a helper holds the next one; a helper wakes it for that
// outcome, for the first report of it since the last one passed on, or for a stop request.
// Memory: the window is sized for the threads that fit, helpers start once the caller's
// structures are in place and while a reserve for the caller remains, and an allocation that
// fails on the caller's thread (a new handler) has helpers give up, joined, until it succeeds.
// The caller never allocates while it holds FLock, so that a helper it waits for can end.
#include "hashpipeline.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "hashlanes.h"
#include "platform/platform.h"
#include "read_buffer.h"
#include "textutil.h"

namespace {

// A caller waiting for a helper's item passes its reports on at most this often: a helper wakes
// it only for the first report since the last one passed on, so a helper reading fast blocks is
// not slowed by the display.
constexpr std::chrono::milliseconds ReportInterval{10};
// Items settled or hashed ahead of the caller, per thread and at least: small files and items
// that need no file finish faster than one hand-over per item would allow, and a slot holds
// only an outcome (a token and a flag). While a folder scan is still finding files (a count that
// grows) the helpers hash up to a window of them before the first is taken: that window is
// larger, up to a bound; a small one keeps the slots of a run of settled items in the cache.
constexpr size_t WindowPerThread = 64;
constexpr size_t GrowingWindowPerThread = 1024;
constexpr size_t MinWindow = 256;
constexpr size_t MaxWindow = 8192;
// The most items a helper claims at once: a run a few times shorter than the queue keeps the
// helpers' shares even, down to one item at a time for a few large files.
constexpr size_t MaxRun = 16;
// A slot's buffers: a name of most paths, and the longest token (SHA-512's).
constexpr size_t SlotNameSize = 256;
constexpr size_t SlotResultSize = 128;
// A helper's stack: hashing needs little (its read buffer is on the heap, allocated on first
// use), and the default of several MiB per thread adds up to much address space with many.
constexpr size_t HelperStackSize = 256 * 1024;
// What a helper costs in memory besides the window: its stack (and guard page), its read buffer,
// and its small allocations (the heap's cache for the thread, an MD5 state, results).
constexpr size_t HelperBytes = HelperStackSize + FileReadBlock + 32 * 1024;
// A slot's name and token buffers with the heap's overhead, and what a run keeps per slot (a
// verify run's parsed line with its token and name).
constexpr size_t SlotBufferBytes = SlotNameSize + SlotResultSize + 32;
constexpr size_t RunSlotBytes = 192;
// Memory left to the caller when helpers start: for the growth of its own lists, at least one
// step by which glibc's heap grows once it cannot extend in place (1 MiB).
constexpr size_t CallerReserve = 1024 * 1024;
// A helper whose lanes are all free and that finds no more than this many items hashes them one
// at a time: a single stream is faster than a lane.
constexpr size_t SoloItems = 2;

std::once_flag HeapSettings;
std::new_handler PreviousNewHandler = nullptr;

// The pipelines with helpers that this thread takes from; true on a helper's thread.
thread_local THashPipeline* OwnedHere = nullptr;
thread_local bool OnHelperThread = false;

size_t WindowFor(size_t Threads, bool Growing) {
  const size_t PerThread = Growing ? GrowingWindowPerThread : WindowPerThread;
  return std::bit_ceil(std::clamp(Threads * PerThread, MinWindow, MaxWindow));
}

// What a stopped SHA-512 hash gives: a Stopped hash, and a verdict marked stopped.
THashOutcome StoppedOutcome() {
  THashOutcome Outcome;
  Outcome.Hash.End = THashEnd::Stopped;
  Outcome.Verdict = {hsBad, true, true};
  return Outcome;
}

}  // namespace

THashPipeline::THashPipeline(size_t Count, size_t Threads, THashJob Job,
                             const std::atomic<bool>* StopFlag)
    : FCount(Count), FJob(std::move(Job)), FStopFlag(StopFlag) {
  if (FJob.LaneKind && TLaneGroup::LanesFor(*FJob.LaneKind) > 1)
    FLaneBytes = TLaneGroup::BufferBytes(*FJob.LaneKind);
  if (Count == Growing) FCount = 0;
  Threads = std::min({Threads, Count, MaxHashThreads});
  // As many threads as their window, their helpers and the caller's reserve leave room for; a
  // growing count's larger window is the first thing given up.
  const size_t SlotBytes = sizeof(TSlot) + sizeof(size_t) + SlotBufferBytes + RunSlotBytes;
  const size_t Left = Threads > 1 ? platform::AddressSpaceLeft() : 0;
  size_t Window = 0;
  for (; Threads > 1; --Threads) {
    for (const bool Large : {Count == Growing, false})
      if (Window == 0 && WindowFor(Threads, Large) * SlotBytes +
                                 (Threads - 1) * (HelperBytes + FLaneBytes) + CallerReserve <=
                             Left)
        Window = WindowFor(Threads, Large);
    if (Window != 0) break;
  }
  if (Window == 0) return;
  // Without the memory for the window or the helpers' records, the caller does it all.
  try {
    FWindow = Window;
    FSlots.reset(new TSlot[FWindow]);
    FQueue.reset(new size_t[FWindow]);
    FHelpers.reset(new THelper[Threads - 1]);  // the caller is the other one
  } catch (const std::bad_alloc&) {
    FSlots.reset();
    FQueue.reset();
    FWindow = 0;
    return;
  }
  FPlanned = Threads - 1;
}

void THashPipeline::StartHelpers() {
  FStartTried = true;
  if (FPlanned == 0) return;
  std::call_once(HeapSettings, [] {
    platform::ShareHeapAmongThreads();
    // A helper's read buffer is then a mapping of its own, given back to the system at its end.
    platform::KeepLargeBlocksApart();
    PreviousNewHandler = std::set_new_handler(&THashPipeline::OnCallerOutOfMemory);
  });
  // Each helper, with the slots' buffers still to be given, leaves the caller its reserve.
  const size_t Needed = HelperBytes + FLaneBytes + FWindow * SlotBufferBytes + CallerReserve;
  // Helpers never take an interruption: its handler runs on the thread that writes the output.
  platform::WithInterruptsBlocked([&] {
    for (; FStarted < FPlanned && platform::AddressSpaceLeft() >= Needed; ++FStarted) {
      // Taken here, so that all a helper costs is in place before the next one is weighed.
      TReadBlock* const Block = new (std::nothrow) TReadBlock;
      if (!Block) break;
      // A buffer per lane where the files go through lanes (freed by the helper at its end).
      unsigned char* const Lanes = FLaneBytes == 0
                                       ? nullptr
                                       : static_cast<unsigned char*>(::operator new (
                                             FLaneBytes, std::align_val_t{64}, std::nothrow));
      if (FLaneBytes != 0 && !Lanes) {
        delete Block;
        break;
      }
      {
        std::lock_guard<std::mutex> L(FLock);
        ++FLive;
      }
      THelper& H = FHelpers[FStarted];
      if (!H.Thread.Start([this, &H, Block, Lanes] { Helper(H, Block, Lanes); }, HelperStackSize)) {
        delete Block;
        if (Lanes) ::operator delete (Lanes, std::align_val_t{64});
        std::lock_guard<std::mutex> L(FLock);
        --FLive;
        break;  // fewer helpers than asked for still do the job
      }
    }
  });
  if (FStarted == 0) {
    // The caller does every item in its Take: the window's memory is its own again.
    FSlots.reset();
    FQueue.reset();
    FHelpers.reset();
    return;
  }
  FOwnerList = &OwnedHere;
  FNextOwned = OwnedHere;
  OwnedHere = this;
}

THashPipeline::~THashPipeline() {
  for (THashPipeline** P = FOwnerList; P && *P; P = &(*P)->FNextOwned)
    if (*P == this) {
      *P = FNextOwned;
      break;
    }
  {
    std::lock_guard<std::mutex> L(FLock);
    FEnding = true;
    FHalt.store(true);
    for (size_t I = 0; I < FStarted; ++I) FHelpers[I].Abandon.store(true);
  }
  FHelperWake.notify_all();
  for (size_t I = 0; I < FStarted; ++I) FHelpers[I].Thread.Join();
}

bool THashPipeline::GiveUpHelper() {
  if (FJoined == FStarted) return false;
  // The last started first; one that has already ended gives back its stack at least.
  THelper& H = FHelpers[FStarted - 1 - FJoined++];
  {
    std::lock_guard<std::mutex> L(FLock);
    H.Abandon.store(true, std::memory_order_relaxed);
  }
  FHelperWake.notify_all();
  H.Thread.Join();
  return true;
}

void THashPipeline::OnCallerOutOfMemory() {
  // On the caller's thread a helper gives its memory back and the allocation is tried again; a
  // helper's own failure is its shortage (it gives its items back).
  if (!OnHelperThread)
    for (THashPipeline* P = OwnedHere; P; P = P->FNextOwned)
      if (P->GiveUpHelper()) return;
  if (PreviousNewHandler) return PreviousNewHandler();
  throw std::bad_alloc();
}

bool THashPipeline::ReleaseHelper() { return GiveUpHelper(); }

void THashPipeline::Enqueue(size_t Index) {
  // Kept in list order: a run given back goes before the items queued after it.
  const size_t Mask = FWindow - 1;
  size_t At = FQueued;
  while (At > 0 && RingAt(At - 1) > Index) {
    FQueue[(FQueueHead + At) & Mask] = RingAt(At - 1);
    --At;
  }
  FQueue[(FQueueHead + At) & Mask] = Index;
  ++FQueued;
}

size_t THashPipeline::ClaimRun(size_t* Run, size_t Most, size_t Parts, size_t Leave) {
  // A share of the queue (Parts shares a helper), leaving its first Leave items.
  const size_t Share = FQueued / (std::max<size_t>(FLive, 1) * Parts);
  const size_t N = std::clamp<size_t>(Share, 1, std::min(Most, FQueued - Leave));
  // From the far end of the queue: the caller hashes the items at its front in their turn.
  FQueued -= N;
  for (size_t I = 0; I < N; ++I) Run[I] = RingAt(FQueued + I);
  return N;
}

void THashPipeline::Publish(size_t Index, THashOutcome&& Outcome, std::exception_ptr Failure) {
  TSlot& S = SlotOf(Index);
  // Copied into the buffer the caller gave the slot; the helper's own buffer then serves its
  // next result from this thread's cache of freed blocks, without the heap's lock.
  S.Outcome.Hash.End = Outcome.Hash.End;
  S.Outcome.Hash.Token.assign(Outcome.Hash.Token);
  S.Outcome.Verdict = Outcome.Verdict;
  S.Failed = Failure != nullptr;
  S.Failure = std::move(Failure);
  // Paired with the caller's store of FAwaited and its look at the state: one of the two sees
  // the other, so a caller about to sleep on this item is always woken.
  S.State.store(sDone, std::memory_order_seq_cst);
  if (FAwaited.load(std::memory_order_seq_cst) == Index) WakeTaker();
}

void THashPipeline::WakeTaker() {
  // Once the lock has been free the caller is asleep or has seen the news; it is woken after,
  // so that it does not wake to a lock still held.
  { std::lock_guard<std::mutex> L(FLock); }
  FTakerWake.notify_one();
}

bool THashPipeline::StopUnheeded() const {
  return FStopFlag && FStopFlag->load(std::memory_order_relaxed) &&
         !FHalt.load(std::memory_order_relaxed);
}

void THashPipeline::GiveBack(const size_t* Items, size_t Count) {
  {
    std::lock_guard<std::mutex> L(FLock);
    for (size_t I = 0; I < Count; ++I) Enqueue(Items[I]);
    --FLive;
  }
  FHelperWake.notify_all();
  FTakerWake.notify_one();  // with no helper left, the caller hashes what waits
}

void THashPipeline::Report(size_t Index, const std::string& Name, int64_t Bytes, int64_t Total) {
  TSlot& S = SlotOf(Index);
  if (!S.Named) {
    S.Name.assign(Name);  // into the buffer the caller gave the slot (Scout)
    S.Named = true;
    S.BytesTotal = Total;
  }
  S.BytesDone.store(Bytes, std::memory_order_relaxed);
  // The caller picks it up on its next look; paired with its store of FAwaited (as in Publish),
  // so a caller about to sleep on this item sees the report or is woken.
  const bool Fresh = !S.Reported.exchange(true, std::memory_order_seq_cst);
  const size_t Awaited = FAwaited.load(std::memory_order_seq_cst);
  if (Awaited != SIZE_MAX && ((Fresh && Awaited == Index) || StopUnheeded())) WakeTaker();
}

THashProgressEvent THashPipeline::RelayFor(size_t Index) {
  return [this, Index](const std::string& Name, int64_t Bytes, int64_t Total) {
    Report(Index, Name, Bytes, Total);
  };
}

bool THashPipeline::HashOnHelper(THelper& Me, size_t Index) {
  const THashProgressEvent Relay = RelayFor(Index);
  THashOutcome Outcome;
  std::exception_ptr Failure;
  bool Short = false;
  try {
    Outcome = FJob.Work(Index, Relay, &FHalt, &Me.Abandon);
  } catch (const platform::TResourceShortage&) {
    Short = true;
  } catch (const TDigestShortage&) {
    Short = true;
  } catch (const std::bad_alloc&) {
    Short = true;
  } catch (...) {
    Failure = std::current_exception();
  }
  // No file or no memory to be had here, or the helper was told to give up (an outcome the
  // flag may have cut short is never published): the caller gives the item back.
  if (Short || Me.Abandon.load(std::memory_order_relaxed)) return false;
  Publish(Index, std::move(Outcome), std::move(Failure));
  return true;
}

void THashPipeline::Helper(THelper& Me, TReadBlock* ReadBlock, unsigned char* LaneBuffers) {
  ThreadReadBlock = ReadBlock;
  const TThreadReadBufferScope BufferScope;
  OnHelperThread = true;
  if (LaneBuffers) {
    struct TFree {
      void operator()(unsigned char* P) const { ::operator delete (P, std::align_val_t{64}); }
    };
    const std::unique_ptr<unsigned char, TFree> Owned(LaneBuffers);
    LaneHelper(Me, LaneBuffers);
    return;
  }
  size_t Run[MaxRun];
  for (;;) {
    size_t N;
    {
      std::unique_lock<std::mutex> L(FLock);
      ++FHelpersWaiting;
      FHelperWake.wait(
          L, [&] { return FEnding || FQueued > 0 || Me.Abandon.load(std::memory_order_relaxed); });
      --FHelpersWaiting;
      if (FEnding) return;
      if (Me.Abandon.load(std::memory_order_relaxed)) {
        --FLive;
        L.unlock();
        FTakerWake.notify_one();
        return;
      }
      N = ClaimRun(Run, MaxRun, 4, 0);
    }
    // The run goes on with one helper fewer, and the items not done go to the others (or to
    // the caller).
    for (size_t Done = 0; Done < N; ++Done)
      if (!HashOnHelper(Me, Run[Done])) {
        GiveBack(Run + Done, N - Done);
        return;
      }
  }
}

void THashPipeline::LaneHelper(THelper& Me, unsigned char* LaneBuffers) {
  TLaneGroup Group(*FJob.LaneKind, LaneBuffers);
  const auto Lanes = static_cast<size_t>(Group.Lanes());
  // Items claimed and not yet in a lane: Run[Next] up to Run[Claimed].
  size_t Run[MaxRun];
  size_t Next = 0, Claimed = 0;
  TLaneGroup::TEnd Ended[16];
  // Gives back the items in lanes and those claimed, and ends the helper.
  auto GiveAllBack = [&] {
    size_t Items[16 + MaxRun];
    size_t Count = static_cast<size_t>(Group.Drop(Items));
    for (; Next < Claimed; ++Next) Items[Count++] = Run[Next];
    GiveBack(Items, Count);
  };
  for (;;) {
    if (Next == Claimed && static_cast<size_t>(Group.Busy()) < Lanes) {
      // More items for the free lanes; the helper waits for them only with no lane busy. The
      // queue's first item is left to the caller, whose turn comes to it first, while others
      // remain.
      std::unique_lock<std::mutex> L(FLock);
      const bool Idle = Group.Busy() == 0;
      if (Idle) {
        ++FHelpersWaiting;
        FHelperWake.wait(L, [&] {
          return FEnding || FQueued > 0 || Me.Abandon.load(std::memory_order_relaxed);
        });
        --FHelpersWaiting;
      }
      if (FEnding) return;  // the lanes' files close with the group
      if (Me.Abandon.load(std::memory_order_relaxed)) {
        L.unlock();
        GiveAllBack();
        return;
      }
      // An idle helper takes even the last item (it may be one the caller gave back for want of
      // a file); a busy one leaves it.
      Next = Claimed = 0;
      if (FQueued > (Idle ? 0 : 1))
        Claimed = ClaimRun(Run, Lanes - static_cast<size_t>(Group.Busy()), 1, FQueued > 1 ? 1 : 0);
    }
    if (Group.Busy() == 0 && Claimed - Next <= SoloItems) {
      // A file or two: one at a time, single-stream.
      for (; Next < Claimed; ++Next)
        if (!HashOnHelper(Me, Run[Next])) {
          GiveBack(Run + Next, Claimed - Next);
          return;
        }
      continue;
    }
    // Each free lane opens its next file (the item's own rules, through the read loop's
    // hand-off); an item settled by its open is published at once.
    while (Next < Claimed && static_cast<size_t>(Group.Busy()) < Lanes) {
      const size_t Index = Run[Next];
      const THashProgressEvent Relay = RelayFor(Index);
      THashOutcome Outcome;
      std::exception_ptr Failure;
      bool InLane = false;
      try {
        InLane =
            Group.Start(Index, [&] { Outcome = FJob.Work(Index, Relay, &FHalt, &Me.Abandon); });
      } catch (const platform::TResourceShortage&) {
        GiveAllBack();
        return;
      } catch (const TDigestShortage&) {
        GiveAllBack();
        return;
      } catch (const std::bad_alloc&) {
        GiveAllBack();
        return;
      } catch (...) {
        Failure = std::current_exception();
      }
      ++Next;
      if (!InLane) Publish(Index, std::move(Outcome), std::move(Failure));
    }
    const int Count = Group.Step(
        Ended, &FHalt,
        [](void* Self, size_t Index, const std::string& Name, int64_t Done, int64_t Total) {
          static_cast<THashPipeline*>(Self)->Report(Index, Name, Done, Total);
        },
        this);
    if (Me.Abandon.load(std::memory_order_relaxed)) {
      // Told to give up: what ended in this step is not published either.
      size_t Items[16];
      for (int I = 0; I < Count; ++I) Items[I] = Ended[I].Index;
      if (Count > 0) {
        std::lock_guard<std::mutex> L(FLock);
        for (int I = 0; I < Count; ++I) Enqueue(Items[I]);
      }
      GiveAllBack();
      return;
    }
    for (int I = 0; I < Count; ++I) {
      THashOutcome Outcome;
      Outcome.Hash = std::move(Ended[I].Result);
      Publish(Ended[I].Index, std::move(Outcome), std::move(Ended[I].Failure));
    }
  }
}

void THashPipeline::Grow(size_t Count) {
  FCount = std::max(FCount, Count);
  if (!FStartTried) StartHelpers();
  if (FStarted > 0 && !FHelpersGone) NoteHelpersGone();
  if (FStarted > 0 && FScouted < FCount && FScouted - FNext < FWindow / 2) Scout(FNext, false);
}

void THashPipeline::NoteHelpersGone() {
  {
    std::lock_guard<std::mutex> L(FLock);
    if (FLive > 0) return;
  }
  // No helper touches a slot any more: the buffers given for them go, and no more are given.
  FHelpersGone = true;
  for (size_t I = 0; I < FStarted; ++I) FHelpers[I].Thread.Join();
  FJoined = FStarted;
  for (size_t I = 0; I < FWindow; ++I) {
    TSlot& S = FSlots[I];
    const uint8_t State = S.State.load(std::memory_order_relaxed);
    if (State != sFree && State != sPending) continue;
    S.Named = false;
    S.Reported.store(false, std::memory_order_relaxed);
    std::string().swap(S.Name);
    std::string().swap(S.Outcome.Hash.Token);
  }
}

void THashPipeline::Scout(size_t Index, bool Due) {
  // Called when fewer than half a window of items ahead are settled or queued: settling goes on
  // in steps of half a window, so the queue is topped up in few hand-overs. Item Index is taken
  // now when Due.
  if (!FHelpersGone) NoteHelpersGone();
  const size_t Limit = std::min(FCount, Index + FWindow);
  size_t J = FScouted;
  size_t Queued[MinWindow];
  size_t NewlyQueued = 0;
  auto PublishQueued = [&] {
    if (NewlyQueued == 0) return;
    bool Wake;
    {
      std::lock_guard<std::mutex> L(FLock);
      for (size_t I = 0; I < NewlyQueued; ++I) Enqueue(Queued[I]);
      Wake = FHelpersWaiting > 0;
    }
    NewlyQueued = 0;
    if (Wake) FHelperWake.notify_all();
  };
  for (; J < Limit; ++J) {
    TSlot& S = SlotOf(J);
    bool Settled = false;
    if (FJob.Settle) {
      if (J == Index && Due) {
        // The item's own turn: whatever it raises is raised now, as without helpers.
        Settled = FJob.Settle(J, S.Outcome);
      } else {
        try {
          Settled = FJob.Settle(J, S.Outcome);
        } catch (const platform::TResourceShortage&) {
          break;  // tried again at its turn, once the files in flight are closed
        } catch (const std::bad_alloc&) {
          break;
        } catch (...) {
          S.Failure = std::current_exception();
          S.Failed = true;
          S.State.store(sSettled, std::memory_order_relaxed);
          continue;
        }
      }
    }
    if (Settled) {
      S.State.store(sSettled, std::memory_order_relaxed);
    } else {
      S.State.store(sPending, std::memory_order_relaxed);
      // Buffers for a name and a token, given here once per slot: a buffer a helper took from
      // the heap shared by every thread would cost it the heap's lock.
      if (!FHelpersGone) {
        S.Name.reserve(SlotNameSize);
        S.Outcome.Hash.Token.reserve(SlotResultSize);
      }
      Queued[NewlyQueued++] = J;
      if (NewlyQueued == MinWindow) PublishQueued();
    }
  }
  FScouted = J;
  PublishQueued();
}

THashOutcome THashPipeline::RunHere(size_t Index, const THashProgressEvent& OnProgress) {
  THashOutcome Outcome;
  if (FJob.Settle && FJob.Settle(Index, Outcome)) return Outcome;
  return FJob.Work(Index, OnProgress, FStopFlag, nullptr);
}

THashOutcome THashPipeline::Take(size_t Index, const THashProgressEvent& OnProgress) {
  if (!FStartTried) StartHelpers();
  if (FStarted == 0) return RunHere(Index, OnProgress);
  FNext = Index + 1;
  if (FScouted - Index < FWindow / 2 && FScouted < FCount) Scout(Index, true);
  TSlot& S = SlotOf(Index);
  // Only a SHA-512 hash reports progress, and it tests the stop request after every report:
  // a stop seen after a report passed on ends the item here as it would have ended there.
  bool StoppedAfterReport = false;
  if (S.State.load(std::memory_order_acquire) != sSettled) {
    std::optional<THashOutcome> Here = AwaitItem(Index, OnProgress, StoppedAfterReport);
    if (Here) return std::move(*Here);
  }
  return CollectOutcome(S, StoppedAfterReport);
}

std::optional<THashOutcome> THashPipeline::AwaitItem(size_t Index,
                                                     const THashProgressEvent& OnProgress,
                                                     bool& StoppedAfterReport) {
  TSlot& S = SlotOf(Index);
  FReportDue = {};  // the item's first report is passed on at once
  bool GivenBack = false;
  std::unique_lock<std::mutex> L(FLock, std::defer_lock);
  for (;;) {
    // The state first: a report made before the outcome is then seen below.
    const bool Done = S.State.load(std::memory_order_acquire) == sDone;
    if (S.Reported.load(std::memory_order_acquire) &&
        (Done || std::chrono::steady_clock::now() >= FReportDue)) {
      if (PassOnReport(S, OnProgress)) StoppedAfterReport = true;
      if (!Done) continue;
    }
    if (Done) return std::nullopt;
    L.lock();
    if ((!GivenBack || FLive == 0) && FQueued > 0 && FQueue[FQueueHead] == Index) {
      // No helper has claimed it: the caller hashes it, as without helpers.
      FQueueHead = (FQueueHead + 1) & (FWindow - 1);
      --FQueued;
      L.unlock();
      std::optional<THashOutcome> Here = HashHere(Index, OnProgress, GivenBack);
      if (Here) return Here;
      continue;
    }
    if (FStopFlag && FStopFlag->load()) FHalt.store(true);
    SleepOnItem(Index, S, L);
    L.unlock();
  }
}

bool THashPipeline::PassOnReport(TSlot& S, const THashProgressEvent& OnProgress) {
  // Name and size were set before the first report and stay until the slot is freed.
  S.Reported.store(false, std::memory_order_relaxed);
  FReportDue = std::chrono::steady_clock::now() + ReportInterval;
  if (OnProgress) OnProgress(S.Name, S.BytesDone.load(std::memory_order_relaxed), S.BytesTotal);
  if (!FStopFlag || !FStopFlag->load()) return false;
  FHalt.store(true);
  return true;
}

std::optional<THashOutcome> THashPipeline::HashHere(size_t Index,
                                                    const THashProgressEvent& OnProgress,
                                                    bool& GivenBack) {
  TSlot& S = SlotOf(Index);
  S.State.store(sFree, std::memory_order_relaxed);
  // A helper that gave the item back may have named it: the slot's next item is named anew.
  S.Named = false;
  S.Reported.store(false, std::memory_order_relaxed);
  try {
    return FJob.Work(Index, OnProgress, FStopFlag, nullptr);
  } catch (const platform::TResourceShortage&) {
    // An open refused for lack of resources: a helper hashes it once the files it holds are
    // closed, or it is raised when none is left.
    {
      std::lock_guard<std::mutex> L(FLock);
      if (FLive == 0) throw;
      Requeue(Index);
    }
    GivenBack = true;
    FHelperWake.notify_all();
  } catch (const TDigestShortage&) {
    GiveMemoryAndRequeue(Index);
  } catch (const std::bad_alloc&) {
    GiveMemoryAndRequeue(Index);
  }
  return std::nullopt;
}

void THashPipeline::GiveMemoryAndRequeue(size_t Index) {
  // Memory a library took outside operator new (a digest's state): a helper gives its own back,
  // and the item is tried again here; with no helper left the failure stands.
  if (!GiveUpHelper()) throw;
  std::lock_guard<std::mutex> L(FLock);
  Requeue(Index);
}

void THashPipeline::Requeue(size_t Index) {
  SlotOf(Index).State.store(sPending, std::memory_order_relaxed);
  Enqueue(Index);
}

void THashPipeline::SleepOnItem(size_t Index, TSlot& S, std::unique_lock<std::mutex>& L) {
  // Paired with Publish and the helpers' reports: either this look sees the outcome (or the
  // report) or the helper sees the wait and wakes it. Items given back and helpers gone change
  // under the lock held here, and wake it too.
  FAwaited.store(Index, std::memory_order_seq_cst);
  if (S.State.load(std::memory_order_seq_cst) != sDone) {
    using TClock = std::chrono::steady_clock;
    TClock::time_point Until = TClock::time_point::max();
    if (S.Reported.load(std::memory_order_seq_cst)) Until = FReportDue;  // a report's turn
    if (Until == TClock::time_point::max())
      FTakerWake.wait(L);
    else
      FTakerWake.wait_until(L, Until);
  }
  FAwaited.store(SIZE_MAX, std::memory_order_relaxed);
}

THashOutcome THashPipeline::CollectOutcome(TSlot& S, bool StoppedAfterReport) {
  S.State.store(sFree, std::memory_order_relaxed);
  S.Named = false;
  if (S.Failed) {
    S.Failed = false;
    const std::exception_ptr Failure = std::move(S.Failure);
    S.Failure = nullptr;
    if (!StoppedAfterReport) std::rethrow_exception(Failure);
  }
  if (StoppedAfterReport) return StoppedOutcome();
  return S.Outcome;
}
