// The helper threads: started while memory allows, each with its read buffer (and its lane
// buffers where files go through lanes), claiming runs of items and hashing them one at a time;
// one short of files or memory gives its items back and ends.
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "hashlanes.h"
#include "hashpipeline.h"
#include "hashpipeline_internal.h"
#include "platform/platform.h"

using namespace pipeline;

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
  // Lanes of the caller's own where files go through lanes, if there is room for them and for a
  // helper; made before the helpers start, which count it when they share the queue out.
  if (FLaneBytes != 0 && platform::AddressSpaceLeft() >= FLaneBytes + Needed)
    if (auto* const Buffers = static_cast<unsigned char*>(
            ::operator new (FLaneBytes, std::align_val_t{64}, std::nothrow))) {
      FCallerLanes.reset(new (std::nothrow) TCallerLanes(*this, Buffers));
      if (!FCallerLanes) ::operator delete (Buffers, std::align_val_t{64});
    }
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
    FCallerLanes.reset();
    FSlots.reset();
    FQueue.reset();
    FHelpers.reset();
    return;
  }
  FOwnerList = &OwnedHere;
  FNextOwned = OwnedHere;
  OwnedHere = this;
}

bool THashPipeline::HashOnHelper(THelper& Me, size_t Index) {
  const THashProgressEvent Relay = RelayFor(Index);
  THashOutcome Outcome;
  std::exception_ptr Failure;
  bool Short = false;
  try {
    Outcome = FJob.Work(Index, {&Relay, &FHalt, &Me.Abandon});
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
