// The ordered hashing pipeline: helpers claim items in list order within a window that starts at
// the item to be taken next, so at most N items are in flight (one per helper) and the window's
// outcomes wait to be taken. Each side wakes the other only when it waits.
#include "hashpipeline.h"

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "platform/platform.h"
#include "read_buffer.h"

namespace {

// How often a caller waiting for a helper's item looks at its progress and its stop request:
// reports wake nobody, so a helper reading fast blocks is not slowed by the display.
constexpr std::chrono::milliseconds PollInterval{10};
constexpr size_t MaxThreads = 64;
// Outcomes that may wait to be taken, per helper: small files finish faster than one handing
// over at a time would allow, and an outcome is only a few dozen bytes.
constexpr size_t WindowPerThread = 16;

}  // namespace

THashOutcome StoppedOutcome() {
  THashOutcome Outcome;
  Outcome.Verdict = {hsBad, true, true};
  return Outcome;
}

size_t HashThreadCount(const std::string& FirstFile) {
  if (const char* Forced = std::getenv("SUMBRIX_THREADS")) {
    char* End = nullptr;
    const unsigned long Count = std::strtoul(Forced, &End, 10);
    if (End != Forced && *End == 0 && Count >= 1) return Count < MaxThreads ? Count : MaxThreads;
  }
  if (platform::OnRotationalDisk(FirstFile)) return 1;
  const size_t Cpus = static_cast<size_t>(platform::UsableCpuCount());
  return Cpus < MaxThreads ? Cpus : MaxThreads;
}

THashWork CalculateWork(THashAlgo Algo, std::function<std::string(size_t)> NameOf,
                        const std::vector<bool>* Regular) {
  return [Algo, NameOf = std::move(NameOf), Regular](size_t I, const THashProgressEvent& Progress,
                                                      const std::atomic<bool>* Stop) {
    const std::string Name = NameOf(I);
    THashOutcome Outcome;
    Outcome.Result = Regular && I < Regular->size() && (*Regular)[I]
                         ? HashExistingFile(Algo, platform::FoundEntryPath(Name), Progress, Stop)
                         : HashFile(Algo, Name, Progress, Stop);
    return Outcome;
  };
}

size_t VerifyThreadCount(const TTextLines& Lines) {
  std::string Token, FirstName;
  for (std::string_view Line : Lines)
    if (ParseChecksumLine(Line, Token, FirstName)) break;
  return HashThreadCount(FirstName);
}

THashWork VerifyWork(const TTextLines& Lines) {
  return [&Lines](size_t I, const THashProgressEvent& Progress, const std::atomic<bool>* Stop) {
    THashOutcome Outcome;
    std::string Token, Name;
    if (ParseChecksumLine(Lines[I], Token, Name)) Outcome.Verdict = VerifyRecord(Token, Name, Progress, Stop);
    return Outcome;
  };
}

THashPipeline::THashPipeline(size_t Count, size_t Threads, THashWork Work,
                             const std::atomic<bool>* StopFlag)
    : FCount(Count), FWork(std::move(Work)), FStopFlag(StopFlag) {
  if (Threads > Count) Threads = Count;
  if (Threads <= 1) return;
  FSlots.resize(Threads * WindowPerThread);
  FHelpers.reserve(Threads);
  // Helpers never take an interruption: its handler runs on the thread that writes the output.
  platform::WithInterruptsBlocked([&] {
    for (size_t I = 0; I < Threads; ++I) {
      try {
        FHelpers.emplace_back([this] { Helper(); });
      } catch (const std::system_error&) {
        break;  // fewer helpers than asked for still do the job
      }
    }
  });
  if (FHelpers.empty()) FSlots.clear();
}

THashPipeline::~THashPipeline() {
  {
    std::lock_guard<std::mutex> L(FLock);
    FEnding = true;
    FHalt.store(true);
    FAbandon.store(true);
  }
  FHelperWake.notify_all();
  for (std::thread& T : FHelpers) T.join();
}

void THashPipeline::Helper() {
  ThreadAbandonFlag = &FAbandon;
  for (;;) {
    size_t Index;
    {
      std::unique_lock<std::mutex> L(FLock);
      ++FHelpersWaiting;
      FHelperWake.wait(L, [&] { return FEnding || FNextClaim >= FCount || FNextClaim < FTaking + FSlots.size(); });
      --FHelpersWaiting;
      if (FEnding || FNextClaim >= FCount) return;
      Index = FNextClaim++;
      TSlot& S = SlotOf(Index);
      S.Done = false;
      S.Reported = false;
      S.Outcome = THashOutcome();
      S.Failure = nullptr;
    }
    const THashProgressEvent Relay = [this, Index](const std::string& Name, int64_t Done, int64_t Total) {
      std::lock_guard<std::mutex> L(FLock);
      TSlot& S = SlotOf(Index);
      S.Name = Name;
      S.BytesDone = Done;
      S.BytesTotal = Total;
      S.Reported = true;  // the waiting caller picks it up on its next look
    };
    THashOutcome Outcome;
    std::exception_ptr Failure;
    try {
      Outcome = FWork(Index, Relay, &FHalt);
    } catch (...) {
      Failure = std::current_exception();
    }
    std::lock_guard<std::mutex> L(FLock);
    TSlot& S = SlotOf(Index);
    S.Outcome = std::move(Outcome);
    S.Failure = Failure;
    S.Done = true;
    if (Index == FTaking && FTakerWaiting) FTakerWake.notify_one();
  }
}

THashOutcome THashPipeline::Take(size_t Index, const THashProgressEvent& OnProgress) {
  if (FHelpers.empty()) return FWork(Index, OnProgress, FStopFlag);
  std::unique_lock<std::mutex> L(FLock);
  TSlot& S = SlotOf(Index);
  // Only a SHA-512 hash reports progress, and it tests the stop request after every report:
  // a stop seen after a report passed on ends the item here as it would have ended there.
  bool StoppedAfterReport = false;
  for (;;) {
    // The report is passed on without the lock, so the receiver may take its time.
    if (S.Reported) {
      S.Reported = false;
      const std::string Name = S.Name;
      const int64_t Done = S.BytesDone, Total = S.BytesTotal;
      L.unlock();
      if (OnProgress) OnProgress(Name, Done, Total);
      if (FStopFlag && FStopFlag->load()) {
        StoppedAfterReport = true;
        FHalt.store(true);
      }
      L.lock();
      continue;
    }
    if (S.Done) break;
    if (FStopFlag && FStopFlag->load()) FHalt.store(true);
    FTakerWaiting = true;
    FTakerWake.wait_for(L, PollInterval);
    FTakerWaiting = false;
  }
  THashOutcome Outcome = std::move(S.Outcome);
  const std::exception_ptr Failure = S.Failure;
  S.Done = false;
  S.Failure = nullptr;
  // The item's slot is free: the window moves on by one.
  FTaking = Index + 1;
  const bool Wake = FHelpersWaiting > 0;
  L.unlock();
  if (Wake) FHelperWake.notify_one();
  if (StoppedAfterReport) return StoppedOutcome();
  if (Failure) std::rethrow_exception(Failure);
  return Outcome;
}
