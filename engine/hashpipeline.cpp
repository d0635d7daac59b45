// The pipeline's life: the window and the helpers' records sized for the threads that fit in
// memory, and its end, which ends the items in flight and joins the helpers. The other jobs are
// each in a file of their own: the caller's loop (hashpipeline_caller.cpp), claiming and ordering
// (hashpipeline_order.cpp), the helpers (hashpipeline_helpers.cpp) and their lanes
// (hashpipeline_lanes.cpp), and memory and descriptors given back (hashpipeline_giveback.cpp).
// Also the count of threads a list is hashed with.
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

namespace {

std::once_flag SettingComplaint;

}  // namespace

using namespace pipeline;

size_t ParseThreadSetting(const char* Value, std::string* Complaint) {
  if (Value == nullptr) return 0;
  size_t Count = 0;
  bool Valid = *Value != 0;
  for (const char* P = Value; *P != 0 && Valid; ++P) {
    Valid = *P >= '0' && *P <= '9';
    if (Valid)
      Count = std::min<size_t>(Count * 10 + static_cast<size_t>(*P - '0'), MaxHashThreads + 1);
  }
  if (Valid && Count >= 1 && Count <= MaxHashThreads) return Count;
  if (Complaint) {
    const std::string Shown = MaskControlCharacters(Value);
    *Complaint = "sumbrix: SUMBRIX_THREADS=\"" + Shown + "\" is not a count from 1 to " +
                 std::to_string(MaxHashThreads) + "; the default is used\n";
  }
  return 0;
}

size_t HashThreadCount(const std::string& FirstFile) {
  std::string Complaint;
  if (const size_t Forced = ParseThreadSetting(std::getenv("SUMBRIX_THREADS"), &Complaint))
    return Forced;
  if (!Complaint.empty())
    std::call_once(SettingComplaint, [&] {
      platform::WriteStdStream(stderr, Complaint);
      std::fflush(stderr);
    });
  if (platform::OnRotationalDisk(FirstFile)) return 1;
  const size_t Cpus = static_cast<size_t>(platform::UsableCpuCount());
  return std::min(Cpus, MaxHashThreads);
}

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
