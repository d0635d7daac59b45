// Tests of the ordered hashing pipeline: outcomes in list order however the helpers finish,
// failures and stops with items in flight, progress of the awaited item only, and the bound on
// items in flight.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hashpipeline.h"
#include "kelmcrc.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

// Counts the items running at once and the most seen.
struct TInFlight {
  std::atomic<int> Now{0}, Most{0};
  void Enter() {
    const int N = ++Now;
    int M = Most.load();
    while (N > M && !Most.compare_exchange_weak(M, N)) {
    }
  }
  void Leave() { --Now; }
};

THashOutcome Named(size_t Index) {
  THashOutcome O;
  O.Result = "item " + std::to_string(Index);
  return O;
}

TEST(Pipeline, OutcomesInListOrderWhenLaterItemsFinishFirst) {
  constexpr size_t Count = 24, Threads = 4;
  TInFlight Flight;
  std::mutex Lock;
  std::vector<size_t> Finished;
  THashPipeline P(Count, Threads, [&](size_t I, const THashProgressEvent&, const std::atomic<bool>*) {
    Flight.Enter();
    // Every fourth item is slow, so the three after it finish first.
    std::this_thread::sleep_for(I % 4 == 0 ? 40ms : 1ms);
    {
      std::lock_guard<std::mutex> L(Lock);
      Finished.push_back(I);
    }
    Flight.Leave();
    return Named(I);
  }, nullptr);
  for (size_t I = 0; I < Count; ++I) EXPECT_EQ(P.Take(I, {}).Result, "item " + std::to_string(I));
  std::lock_guard<std::mutex> L(Lock);
  EXPECT_FALSE(std::is_sorted(Finished.begin(), Finished.end()));  // later ones did finish first
  EXPECT_LE(Flight.Most.load(), static_cast<int>(Threads));
  EXPECT_GE(Flight.Most.load(), 2);
}

TEST(Pipeline, OneThreadRunsEachItemInTakeOnTheCallersThread) {
  const std::atomic<bool> Stop{false};
  const std::thread::id Caller = std::this_thread::get_id();
  int Reports = 0;
  THashPipeline P(3, 1, [&](size_t I, const THashProgressEvent& Progress, const std::atomic<bool>* Flag) {
    EXPECT_EQ(std::this_thread::get_id(), Caller);
    EXPECT_EQ(Flag, &Stop);
    Progress("f", 1, 1);
    return Named(I);
  }, &Stop);
  for (size_t I = 0; I < 3; ++I)
    EXPECT_EQ(P.Take(I, [&](const std::string&, int64_t, int64_t) { ++Reports; }).Result, "item " + std::to_string(I));
  EXPECT_EQ(Reports, 3);
}

// A failure is raised when its item's turn comes; the items before it are delivered, and the
// items in flight after it end with the pipeline.
TEST(Pipeline, FailureRaisedAtItsTurnWhileLaterItemsRun) {
  std::atomic<bool> LaterStarted{false};
  {
    THashPipeline P(50, 3, [&](size_t I, const THashProgressEvent&, const std::atomic<bool>* Stop) {
      if (I == 2) {
        while (!LaterStarted.load()) std::this_thread::sleep_for(1ms);
        throw std::system_error(EIO, std::generic_category(), "/proc/self/mem");
      }
      if (I > 2) {
        LaterStarted = true;
        while (!Stop->load()) std::this_thread::sleep_for(1ms);  // ends only when told
      }
      return Named(I);
    }, nullptr);
    EXPECT_EQ(P.Take(0, {}).Result, "item 0");
    EXPECT_EQ(P.Take(1, {}).Result, "item 1");
    EXPECT_THROW(P.Take(2, {}), std::system_error);
  }
  EXPECT_TRUE(LaterStarted.load());
}

// A stop request reaches the items in flight on helpers while the caller waits for one of them.
TEST(Pipeline, StopEndsItemsInFlight) {
  std::atomic<bool> Stop{false};
  std::atomic<int> Stopped{0};
  THashPipeline P(10, 3, [&](size_t I, const THashProgressEvent&, const std::atomic<bool>* Flag) {
    if (I == 0) return Named(I);
    while (!Flag->load()) std::this_thread::sleep_for(1ms);
    ++Stopped;
    return THashOutcome();  // what a stopped SHA-512 gives
  }, &Stop);
  EXPECT_EQ(P.Take(0, {}).Result, "item 0");
  std::thread Stopper([&] {
    std::this_thread::sleep_for(30ms);
    Stop = true;
  });
  EXPECT_EQ(P.Take(1, {}).Result, "");
  Stopper.join();
  EXPECT_GE(Stopped.load(), 1);
}

// When the caller ends early, a CRC or MD5 file hashed ahead is given up at its next read
// instead of being read to its end for nobody.
TEST(Pipeline, EndingEarlyGivesUpCrcAndMd5FilesInFlight) {
  using namespace testsupport;
  TTempDir Dir;
  const std::string Big = Dir / "big";
  WriteFile(Big, "");
  ASSERT_EQ(::truncate(Big.c_str(), 16ll << 30), 0);  // sparse: minutes to hash in full
  for (THashAlgo Algo : {haCRC, haMD5}) {
    SCOPED_TRACE(HashName(Algo));
    std::atomic<bool> Started{false};
    std::string Seen = "not finished";
    {
      THashPipeline P(2, 2, [&](size_t I, const THashProgressEvent& Progress, const std::atomic<bool>* Flag) {
        if (I == 0) return Named(I);
        Started = true;
        THashOutcome O;
        O.Result = HashFile(Algo, Big, Progress, Flag);
        Seen = O.Result;
        return O;
      }, nullptr);
      EXPECT_EQ(P.Take(0, {}).Result, "item 0");
      for (int Wait = 0; Wait < 1000 && !Started; ++Wait) std::this_thread::sleep_for(10ms);
      ASSERT_TRUE(Started.load());
    }  // the caller ends here: item 1 is abandoned
    EXPECT_EQ(Seen, "");
  }
}

// The awaited item's reports reach the caller; an item finished ahead gives only its last.
TEST(Pipeline, ProgressOfTheAwaitedItemOnly) {
  std::atomic<bool> SecondDone{false};
  THashPipeline P(2, 2, [&](size_t I, const THashProgressEvent& Progress, const std::atomic<bool>*) {
    if (I == 0) {
      while (!SecondDone.load()) std::this_thread::sleep_for(1ms);
      for (int64_t D = 1; D <= 3; ++D) {
        Progress("first", D, 3);
        std::this_thread::sleep_for(5ms);
      }
    } else {
      for (int64_t D = 1; D <= 10; ++D) Progress("second", D, 10);
      SecondDone = true;
    }
    return Named(I);
  }, nullptr);
  std::vector<std::string> Seen;
  auto Record = [&](const std::string& N, int64_t D, int64_t T) {
    Seen.push_back(N + " " + std::to_string(D) + "/" + std::to_string(T));
  };
  P.Take(0, Record);
  ASSERT_FALSE(Seen.empty());
  EXPECT_EQ(Seen.back(), "first 3/3");
  for (const std::string& S : Seen) EXPECT_EQ(S.rfind("first ", 0), 0u) << S;
  Seen.clear();
  P.Take(1, Record);
  EXPECT_EQ(Seen, std::vector<std::string>{"second 10/10"});
}

// Helpers never take an interruption: the program's handler runs on the thread that writes.
TEST(Pipeline, HelpersBlockInterruptSignals) {
  std::atomic<int> Blocked{0};
  THashPipeline P(4, 2, [&](size_t I, const THashProgressEvent&, const std::atomic<bool>*) {
    sigset_t Mask;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &Mask);
    if (sigismember(&Mask, SIGINT) == 1 && sigismember(&Mask, SIGTERM) == 1) ++Blocked;
    return Named(I);
  }, nullptr);
  for (size_t I = 0; I < 4; ++I) P.Take(I, {});
  EXPECT_EQ(Blocked.load(), 4);
  sigset_t Mine;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &Mine);
  EXPECT_EQ(sigismember(&Mine, SIGINT), 0);  // the caller's own mask is left as it was
}

TEST(Pipeline, ThreadCountFromTheEnvironment) {
  ::setenv("SUMBRIX_THREADS", "3", 1);
  EXPECT_EQ(HashThreadCount("/"), 3u);
  ::setenv("SUMBRIX_THREADS", "0", 1);  // not a count: the machine decides
  EXPECT_GE(HashThreadCount("/proc/self/status"), 1u);
  ::unsetenv("SUMBRIX_THREADS");
  // procfs lies on no disk: every usable CPU.
  EXPECT_EQ(HashThreadCount("/proc/self/status"), static_cast<size_t>(platform::UsableCpuCount()));
}

}  // namespace
