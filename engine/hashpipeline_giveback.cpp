// Resources given back: a helper given up (the caller's thread short of memory or descriptors),
// joined so that its stack and buffers are the system's again; once every helper has ended, the
// slots' buffers let go; an item the caller could not hash for want of resources queued again.
#include <mutex>
#include <new>
#include <string>

#include "hashpipeline.h"
#include "hashpipeline_internal.h"

using namespace pipeline;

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

bool THashPipeline::ReleaseHelper() {
  // The files in the caller's own lanes go first.
  if (FCallerLanes && FCallerLanes->Busy()) {
    FCallerLanes->GiveUp();
    return true;
  }
  return GiveUpHelper();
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
