// Claiming and ordering: the queue of items waiting for a hash, kept in list order, from whose
// far end helpers claim runs; each outcome published in its slot with one atomic store, and a
// helper's reports of the item it hashes, waking the caller only when it waits for that item.
#include <algorithm>
#include <mutex>
#include <utility>

#include "hashpipeline.h"
#include "hashpipeline_internal.h"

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
  // The caller counts as a helper where it hashes files in lanes of its own.
  const size_t Workers = std::max<size_t>(FLive + (FCallerLanes ? 1 : 0), 1);
  const size_t Share = FQueued / (Workers * Parts);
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
  S.Outcome.Hash.OpenError = Outcome.Hash.OpenError;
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

void THashPipeline::LaneReport(void* Self, size_t Index, const std::string& Name, int64_t Bytes,
                               int64_t Total) {
  static_cast<THashPipeline*>(Self)->Report(Index, Name, Bytes, Total);
}

THashProgressEvent THashPipeline::RelayFor(size_t Index) {
  return [this, Index](const std::string& Name, int64_t Bytes, int64_t Total) {
    Report(Index, Name, Bytes, Total);
  };
}
