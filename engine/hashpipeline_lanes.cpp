// A helper that hashes files in vector lanes: it claims as many items as it has free lanes, has
// the job open each item's file into a lane (an item its open settles is published at once),
// steps the lane group and publishes each file that ends. A run of a file or two with no lane
// busy, and a file of a kind other than that of the files in the lanes, are hashed one at a time;
// the group takes the kind of the next file whenever its lanes are all free.
#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "hashlanes.h"
#include "hashpipeline.h"
#include "hashpipeline_internal.h"
#include "platform/platform.h"

using namespace pipeline;

namespace {

// The first of a job's kinds with lanes: a group's kind until its files say otherwise.
THashAlgo FirstKind(const THashLaneJob& Lanes) {
  for (const THashAlgo Kind : Lanes.Kinds)
    if (TLaneGroup::LanesFor(Kind) > 1) return Kind;
  return haMD5;
}

// How the start of an item in a lane went: in a lane; settled by its open (its outcome or
// failure to publish); or refused for lack of descriptors or memory (to give back).
enum class TLaneStart { InLane, Settled, Shortage };

TLaneStart StartInLane(TLaneGroup& Group, const THashLaneJob& Lanes, size_t Index,
                       THashOutcome& Outcome, std::exception_ptr& Failure) {
  try {
    return Group.Start(Index,
                       [&](const TOpenedFile& Into) { return Lanes.Open(Index, Into, Outcome); })
               ? TLaneStart::InLane
               : TLaneStart::Settled;
  } catch (const platform::TResourceShortage&) {
    return TLaneStart::Shortage;
  } catch (const TDigestShortage&) {
    return TLaneStart::Shortage;
  } catch (const std::bad_alloc&) {
    return TLaneStart::Shortage;
  } catch (...) {
    Failure = std::current_exception();
    return TLaneStart::Settled;
  }
}

}  // namespace

class TLaneHelper {
public:
  TLaneHelper(THashPipeline& Pipeline, THashPipeline::THelper& Me, unsigned char* Buffers)
      : P(Pipeline), FMe(Me), FLanes(*Pipeline.FJob.Lanes), FGroup(FirstKind(FLanes), Buffers) {
    for (int K = 0; K < KindCount; ++K)
      FLanesOf[K] = TLaneGroup::LanesFor(static_cast<THashAlgo>(K));
  }

  // Until the run ends, or the helper gives up (its items then given back).
  void Run() {
    for (;;) {
      if (FNext == FClaimed && FGroup.Busy() < FGroup.Lanes() && !Claim()) return;
      if (FGroup.Busy() == 0 && FClaimed - FNext <= SoloItems) {
        // A file or two: one at a time, single-stream.
        for (; FNext < FClaimed; ++FNext)
          if (!P.HashOnHelper(FMe, FRun[FNext])) {
            P.GiveBack(FRun + FNext, FClaimed - FNext);
            return;
          }
        continue;
      }
      if (!StartLanes() || !Step()) return;
    }
  }

private:
  static constexpr int KindCount = HashKindCount;

  // The lanes a group of Kind has here: 0 for a kind without them.
  int LanesOf(THashAlgo Kind) const { return Kind >= 0 && Kind < KindCount ? FLanesOf[Kind] : 0; }

  // More items for the free lanes; the helper waits for them only with no lane busy. False when
  // the run ends or the helper gives up.
  bool Claim() {
    // The queue's first item is left to the caller, whose turn comes to it first, while others
    // remain.
    std::unique_lock<std::mutex> L(P.FLock);
    const bool Idle = FGroup.Busy() == 0;
    if (Idle) {
      ++P.FHelpersWaiting;
      P.FHelperWake.wait(L, [&] {
        return P.FEnding || P.FQueued > 0 || FMe.Abandon.load(std::memory_order_relaxed);
      });
      --P.FHelpersWaiting;
    }
    if (P.FEnding) return false;  // the lanes' files close with the group
    if (FMe.Abandon.load(std::memory_order_relaxed)) {
      L.unlock();
      GiveAllBack();
      return false;
    }
    // An idle helper takes even the last item (it may be one the caller gave back for want of a
    // file); a busy one leaves it.
    FNext = FClaimed = 0;
    if (P.FQueued > (Idle ? 0 : 1))
      FClaimed =
          P.ClaimRun(FRun, std::min(MaxRun, static_cast<size_t>(FGroup.Lanes() - FGroup.Busy())), 1,
                     P.FQueued > 1 ? 1 : 0);
    return true;
  }

  // Each free lane takes the next claimed item whose file is of the group's kind (the group
  // becomes the kind of the first when none is busy); an item of another kind is hashed here,
  // single-stream. False when the helper gives up.
  bool StartLanes() {
    while (FNext < FClaimed && FGroup.Busy() < FGroup.Lanes()) {
      const size_t Index = FRun[FNext];
      const THashAlgo Kind = FLanes.KindOf(Index);
      if (Kind != FGroup.Kind() && FGroup.Busy() == 0 && LanesOf(Kind) > 1) FGroup.Become(Kind);
      if (Kind != FGroup.Kind()) {
        if (!P.HashOnHelper(FMe, Index)) {
          GiveAllBack();
          return false;
        }
        ++FNext;
        continue;
      }
      THashOutcome Outcome;
      std::exception_ptr Failure;
      const TLaneStart Start = StartInLane(FGroup, FLanes, Index, Outcome, Failure);
      if (Start == TLaneStart::Shortage) {
        GiveAllBack();
        return false;
      }
      ++FNext;
      if (Start == TLaneStart::Settled) P.Publish(Index, std::move(Outcome), std::move(Failure));
    }
    return true;
  }

  // One step of the group, and every file that ended in it published. False when the helper
  // was told to give up: what ended in this step is not published either.
  bool Step() {
    TLaneGroup::TEndedFile Ended[TLaneGroup::MaxLanes];
    const int Count = FGroup.Step(Ended, &P.FHalt, THashPipeline::LaneReport, &P);
    if (FMe.Abandon.load(std::memory_order_relaxed)) {
      if (Count > 0) {
        std::lock_guard<std::mutex> L(P.FLock);
        for (int I = 0; I < Count; ++I) P.Enqueue(Ended[I].Index);
      }
      GiveAllBack();
      return false;
    }
    for (int I = 0; I < Count; ++I) {
      THashOutcome Outcome;
      if (!Ended[I].Failure) Outcome = FLanes.Outcome(Ended[I].Index, std::move(Ended[I].Result));
      P.Publish(Ended[I].Index, std::move(Outcome), std::move(Ended[I].Failure));
    }
    return true;
  }

  // Gives back the items in lanes and those claimed, and ends the helper.
  void GiveAllBack() {
    size_t Items[TLaneGroup::MaxLanes + MaxRun];
    size_t Count = static_cast<size_t>(FGroup.Drop(Items));
    for (; FNext < FClaimed; ++FNext) Items[Count++] = FRun[FNext];
    P.GiveBack(Items, Count);
  }

  THashPipeline& P;
  THashPipeline::THelper& FMe;
  const THashLaneJob& FLanes;
  TLaneGroup FGroup;
  int FLanesOf[KindCount] = {};
  // Items claimed and not yet in a lane: FRun[FNext] up to FRun[FClaimed].
  size_t FRun[MaxRun];
  size_t FNext = 0, FClaimed = 0;
};

void THashPipeline::LaneHelper(THelper& Me, unsigned char* LaneBuffers) {
  TLaneHelper(*this, Me, LaneBuffers).Run();
}

TCallerLanes::TCallerLanes(THashPipeline& Pipeline, unsigned char* Buffers)
    : P(Pipeline),
      FLanes(*Pipeline.FJob.Lanes),
      FBuffers(Buffers),
      FGroup(FirstKind(FLanes), Buffers) {
  for (int K = 0; K < HashKindCount; ++K)
    FLanesOf[K] = TLaneGroup::LanesFor(static_cast<THashAlgo>(K));
}

TCallerLanes::~TCallerLanes() {
  size_t Items[TLaneGroup::MaxLanes];
  FGroup.Drop(Items);
  ::operator delete (FBuffers, std::align_val_t{64});
}

THashAlgo TCallerLanes::KindAt(size_t Offset) const { return FLanes.KindOf(P.RingAt(Offset)); }

int TCallerLanes::LanesOf(THashAlgo Kind) const {
  return Kind >= 0 && Kind < HashKindCount ? FLanesOf[Kind] : 0;
}

size_t TCallerLanes::Claimable() const {
  if (FOff || P.FQueued == 0) return 0;
  const THashAlgo Kind = KindAt(0);
  size_t Lanes = static_cast<size_t>(FGroup.Lanes());
  if (Kind != FGroup.Kind()) {
    // The group takes the kind of its next files once its lanes are all free.
    if (Busy() || LanesOf(Kind) <= 1) return 0;
    Lanes = static_cast<size_t>(LanesOf(Kind));
  }
  const size_t Free = Lanes - static_cast<size_t>(FGroup.Busy());
  size_t Same = 0;
  while (Same < Free && Same < P.FQueued && KindAt(Same) == Kind) ++Same;
  // A share of the queue as a helper takes, the caller counted among the helpers.
  const size_t N = std::min(std::max<size_t>(P.FQueued / (P.FLive + 1), 1), Same);
  return !Busy() && N <= SoloItems ? 0 : N;
}

bool TCallerLanes::Turn() {
  size_t Run[TLaneGroup::MaxLanes];
  size_t N;
  {
    std::lock_guard<std::mutex> L(P.FLock);
    N = Claimable();
    if (N > 0 && KindAt(0) != FGroup.Kind()) FGroup.Become(KindAt(0));
    for (size_t I = 0; I < N; ++I) Run[I] = P.RingAt(I);
    P.FQueueHead = (P.FQueueHead + N) & (P.FWindow - 1);
    P.FQueued -= N;
  }
  if (N == 0 && !Busy()) return false;
  for (size_t Next = 0; Next < N; ++Next) {
    const size_t Index = Run[Next];
    THashOutcome Outcome;
    std::exception_ptr Failure;
    const TLaneStart Start = StartInLane(FGroup, FLanes, Index, Outcome, Failure);
    if (Start == TLaneStart::Shortage) {
      Requeue(Run + Next, N - Next);
      GiveUp();
      return true;
    }
    if (Start == TLaneStart::Settled) P.Publish(Index, std::move(Outcome), std::move(Failure));
  }
  if (!Busy()) return true;
  TLaneGroup::TEndedFile Ended[TLaneGroup::MaxLanes];
  const int Count = FGroup.Step(Ended, &P.FHalt, THashPipeline::LaneReport, &P);
  for (int I = 0; I < Count; ++I) {
    THashOutcome Outcome;
    if (!Ended[I].Failure) Outcome = FLanes.Outcome(Ended[I].Index, std::move(Ended[I].Result));
    P.Publish(Ended[I].Index, std::move(Outcome), std::move(Ended[I].Failure));
  }
  return true;
}

void TCallerLanes::GiveUp() {
  FOff = true;
  size_t Items[TLaneGroup::MaxLanes];
  const int Count = FGroup.Drop(Items);
  Requeue(Items, static_cast<size_t>(Count));
}

void TCallerLanes::Requeue(const size_t* Items, size_t Count) {
  if (Count == 0) return;
  {
    std::lock_guard<std::mutex> L(P.FLock);
    for (size_t I = 0; I < Count; ++I) P.Enqueue(Items[I]);
  }
  P.FHelperWake.notify_all();
}
