// The caller's loop: items settled ahead of the one taken, in steps of half a window; each item
// taken in turn, hashed here when no helper has claimed it, otherwise waited for, its helper's
// reports passed on at most every ReportInterval, a stop request heeded after a report as the
// read loop heeds it. The caller never allocates while it holds FLock, so that a helper it
// waits for can end.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>
#include <utility>

#include "hashpipeline.h"
#include "hashpipeline_internal.h"
#include "platform/platform.h"

namespace {

// What a stopped SHA-512 hash gives: a Stopped hash, and a verdict marked stopped.
THashOutcome StoppedOutcome() {
  THashOutcome Outcome;
  Outcome.Hash.End = THashEnd::Stopped;
  Outcome.Verdict = {hsBad, true, true};
  return Outcome;
}

}  // namespace

using namespace pipeline;

void THashPipeline::Grow(size_t Count) {
  FCount = std::max(FCount, Count);
  if (!FStartTried) StartHelpers();
  if (FStarted > 0 && !FHelpersGone) NoteHelpersGone();
  if (FStarted > 0 && FScouted < FCount && FScouted - FNext < FWindow / 2) Scout(FNext, false);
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
  return FJob.Work(Index, {&OnProgress, FStopFlag});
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
    const bool Unclaimed = FQueued > 0 && FQueue[FQueueHead] == Index;
    if (FCallerLanes && !GivenBack && (!Unclaimed || FLive > 0)) {
      // While the item is not done the caller hashes items at the queue's front in its lanes, a
      // step at a time, the item itself among them when nobody has claimed it (one its lanes
      // cannot take now is hashed at once, below).
      if (FStopFlag && FStopFlag->load()) FHalt.store(true);
      const size_t Claimable = FCallerLanes->Claimable();
      if (Claimable > 0 || (!Unclaimed && FCallerLanes->Busy())) {
        L.unlock();
        FCallerLanes->Turn();
        continue;
      }
    }
    if ((!GivenBack || FLive == 0) && Unclaimed) {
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
    return FJob.Work(Index, {&OnProgress, FStopFlag});
  } catch (const platform::TResourceShortage&) {
    // An open refused for lack of resources: a helper hashes it once the files it holds are
    // closed, or it is raised when none is left.
    const bool LanesHeld = FCallerLanes && FCallerLanes->Busy();
    {
      std::lock_guard<std::mutex> L(FLock);
      if (FLive == 0 && !LanesHeld) throw;
      Requeue(Index);
    }
    // The files in the caller's own lanes are closed first: then it is tried again.
    if (FCallerLanes) FCallerLanes->GiveUp();
    GivenBack = true;
    FHelperWake.notify_all();
  } catch (const TDigestShortage&) {
    GiveMemoryAndRequeue(Index);
  } catch (const std::bad_alloc&) {
    GiveMemoryAndRequeue(Index);
  }
  return std::nullopt;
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
