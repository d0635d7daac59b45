// The pipeline's life: the window and the helpers' records sized for the threads that fit in
// memory, and its end, which ends the items in flight and joins the helpers. The other jobs are
// each in a file of their own: the caller's loop (hashpipeline_caller.cpp), claiming and ordering
// (hashpipeline_order.cpp), the helpers (hashpipeline_helpers.cpp) and their lanes
// (hashpipeline_lanes.cpp), and memory and descriptors given back (hashpipeline_giveback.cpp).
// The count of threads a list is hashed with is thread_policy.cpp's.
#include "hashpipeline.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "hashlanes.h"
#include "hashpipeline_internal.h"
#include "platform/platform.h"
#include "textutil.h"
#include "thread_policy.h"

using namespace pipeline;

THashPipeline::THashPipeline(size_t Count, size_t Threads, THashJob Job,
                             const std::atomic<bool>* StopFlag)
    : FCount(Count), FJob(std::move(Job)), FStopFlag(StopFlag) {
  if (FJob.Lanes)
    for (const THashAlgo Kind : FJob.Lanes->Kinds)
      if (TLaneGroup::LanesFor(Kind) > 1)
        FLaneBytes = std::max(FLaneBytes, TLaneGroup::BufferBytes(Kind));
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
