// Tests of the ordered hashing pipeline: outcomes in list order however the helpers finish,
// failures and stops with items in flight, progress of the awaited item only, the bound on
// items in flight, items settled without a hand-over, a count that grows while items are hashed,
// helpers short of files or memory, a caller short of memory, and the thread-count setting.
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "digest/kelmcrc.h"
#include "engine_support.h"
#include "hashpipeline.h"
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
  O.Hash = {THashEnd::Hashed, "item " + std::to_string(Index)};
  return O;
}

TEST(Pipeline, OutcomesInListOrderWhenLaterItemsFinishFirst) {
  constexpr size_t Count = 24, Threads = 4;
  TInFlight Flight;
  std::mutex Lock;
  std::vector<size_t> Finished;
  THashPipeline P(Count, Threads, testsupport::WorkOnly([&](size_t I, const THashControl&) {
                    Flight.Enter();
                    // Every fourth item is slow, so the three after it finish first.
                    std::this_thread::sleep_for(I % 4 == 0 ? 40ms : 1ms);
                    {
                      std::lock_guard<std::mutex> L(Lock);
                      Finished.push_back(I);
                    }
                    Flight.Leave();
                    return Named(I);
                  }),
                  nullptr);
  for (size_t I = 0; I < Count; ++I)
    EXPECT_EQ(P.Take(I, {}).Hash.Token, "item " + std::to_string(I));
  std::lock_guard<std::mutex> L(Lock);
  EXPECT_FALSE(std::is_sorted(Finished.begin(), Finished.end()));  // later ones did finish first
  EXPECT_LE(Flight.Most.load(), static_cast<int>(Threads));
  EXPECT_GE(Flight.Most.load(), 2);
}

TEST(Pipeline, OneThreadRunsEachItemInTakeOnTheCallersThread) {
  const std::atomic<bool> Stop{false};
  const std::thread::id Caller = std::this_thread::get_id();
  int Reports = 0;
  THashPipeline P(3, 1, testsupport::WorkOnly([&](size_t I, const THashControl& Control) {
                    EXPECT_EQ(std::this_thread::get_id(), Caller);
                    EXPECT_EQ(Control.StopFlag, &Stop);
                    // The caller takes every outcome it computes.
                    EXPECT_EQ(Control.Abandon, nullptr);
                    (*Control.OnProgress)("f", 1, 1);
                    return Named(I);
                  }),
                  &Stop);
  for (size_t I = 0; I < 3; ++I)
    EXPECT_EQ(P.Take(I, [&](const std::string&, int64_t, int64_t) { ++Reports; }).Hash.Token,
              "item " + std::to_string(I));
  EXPECT_EQ(Reports, 3);
}

// A failure is raised when its item's turn comes; the items before it are delivered, and the
// items in flight after it end with the pipeline.
TEST(Pipeline, FailureRaisedAtItsTurnWhileLaterItemsRun) {
  std::atomic<bool> LaterStarted{false};
  {
    THashPipeline P(50, 3, testsupport::WorkOnly([&](size_t I, const THashControl& Control) {
                      if (I == 2) {
                        while (!LaterStarted.load()) std::this_thread::sleep_for(1ms);
                        throw std::system_error(EIO, std::generic_category(), "/proc/self/mem");
                      }
                      if (I > 2) {
                        LaterStarted = true;
                        // Ends only when told.
                        while (!Control.StopFlag->load()) std::this_thread::sleep_for(1ms);
                      }
                      return Named(I);
                    }),
                    nullptr);
    EXPECT_EQ(P.Take(0, {}).Hash.Token, "item 0");
    EXPECT_EQ(P.Take(1, {}).Hash.Token, "item 1");
    EXPECT_THROW(P.Take(2, {}), std::system_error);
  }
  EXPECT_TRUE(LaterStarted.load());
}

// A stop request reaches the items in flight on helpers while the caller waits for one of them.
TEST(Pipeline, StopEndsItemsInFlight) {
  std::atomic<bool> Stop{false};
  std::atomic<int> Stopped{0};
  THashPipeline P(10, 3, testsupport::WorkOnly([&](size_t I, const THashControl& Control) {
                    if (I == 0) return Named(I);
                    while (!Control.StopFlag->load()) std::this_thread::sleep_for(1ms);
                    ++Stopped;
                    THashOutcome O;  // what a stopped SHA-512 gives
                    O.Hash.End = THashEnd::Stopped;
                    O.Verdict = {hsBad, true, true};
                    return O;
                  }),
                  &Stop);
  EXPECT_EQ(P.Take(0, {}).Hash.Token, "item 0");
  std::thread Stopper([&] {
    std::this_thread::sleep_for(30ms);
    Stop = true;
  });
  EXPECT_EQ(P.Take(1, {}).Hash.End, THashEnd::Stopped);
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
      THashPipeline P(2, 2, testsupport::WorkOnly([&](size_t I, const THashControl& Control) {
                        if (I == 0) return Named(I);
                        Started = true;
                        THashOutcome O;
                        O.Hash = HashFile(Algo, TFileRef::Path(Big), Control);
                        Seen = Text(O.Hash);
                        return O;
                      }),
                      nullptr);
      EXPECT_EQ(P.Take(0, {}).Hash.Token, "item 0");
      for (int Wait = 0; Wait < 1000 && !Started; ++Wait) std::this_thread::sleep_for(10ms);
      ASSERT_TRUE(Started.load());
    }  // the caller ends here: item 1 is abandoned
    EXPECT_EQ(Seen, "");
  }
}

// The awaited item's reports reach the caller; an item finished ahead gives only its last.
TEST(Pipeline, ProgressOfTheAwaitedItemOnly) {
  std::atomic<bool> SecondDone{false};
  THashPipeline P(2, 2, testsupport::WorkOnly([&](size_t I, const THashControl& Control) {
                    const THashProgressEvent& Progress = *Control.OnProgress;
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
                  }),
                  nullptr);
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
  const std::thread::id Caller = std::this_thread::get_id();
  std::atomic<int> Blocked{0}, OnHelpers{0};
  THashPipeline P(4, 3, testsupport::WorkOnly([&](size_t I, const THashControl&) {
                    if (std::this_thread::get_id() == Caller) {
                      // The caller hashes the first item (unless a helper came first); the helpers take the
                      // others meanwhile.
                      for (int Wait = 0; OnHelpers.load() < 3 && Wait < 10000; ++Wait)
                        std::this_thread::sleep_for(1ms);
                      return Named(I);
                    }
                    sigset_t Mask;
                    ::pthread_sigmask(SIG_SETMASK, nullptr, &Mask);
                    if (sigismember(&Mask, SIGINT) == 1 && sigismember(&Mask, SIGTERM) == 1)
                      ++Blocked;
                    ++OnHelpers;
                    return Named(I);
                  }),
                  nullptr);
  for (size_t I = 0; I < 4; ++I) P.Take(I, {});
  EXPECT_GE(OnHelpers.load(), 3);  // all four when the helpers took the first item too
  EXPECT_EQ(Blocked.load(), OnHelpers.load());
  sigset_t Mine;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &Mine);
  EXPECT_EQ(sigismember(&Mine, SIGINT), 0);  // the caller's own mask is left as it was
}

// Items that need no file read are settled on the caller's thread and never reach a helper;
// the others are hashed on helpers; every outcome comes in list order.
TEST(Pipeline, SettledItemsStayWithTheCaller) {
  constexpr size_t Count = 1000;
  const std::thread::id Caller = std::this_thread::get_id();
  std::atomic<int> SettledElsewhere{0}, Hashed{0};
  THashJob Job;
  Job.Settle = [&](size_t I, THashOutcome& O) {
    if (std::this_thread::get_id() != Caller) ++SettledElsewhere;
    if (I % 3 == 0) return false;
    O = Named(I);
    O.Hash.Token += " settled";
    return true;
  };
  Job.Work = [&](size_t I, const THashControl&) {
    ++Hashed;
    return Named(I);
  };
  THashPipeline P(Count, 3, Job, nullptr);
  for (size_t I = 0; I < Count; ++I)
    EXPECT_EQ(P.Take(I, {}).Hash.Token,
              "item " + std::to_string(I) + (I % 3 == 0 ? "" : " settled"));
  EXPECT_EQ(THashPipelineProbe::LiveHelpers(P), 2u);  // and the caller
  EXPECT_EQ(SettledElsewhere.load(), 0);
  EXPECT_EQ(Hashed.load(), static_cast<int>((Count + 2) / 3));
}

// A count that grows: items told of are settled and hashed before the first Take, within the
// window only; outcomes come in list order, and a failure of settling ahead is raised at its turn.
TEST(Pipeline, GrowingCountHashedBeforeItIsTaken) {
  for (const size_t Threads : {1u, 3u}) {
    constexpr size_t Count = 3000;
    std::atomic<size_t> Settled{0}, Hashed{0};
    THashJob Job;
    Job.Settle = [&](size_t I, THashOutcome& O) {
      ++Settled;
      if (I == Count - 1) throw std::runtime_error("settle");
      if (I % 5 != 0) return false;
      O = Named(I);
      return true;
    };
    Job.Work = [&](size_t I, const THashControl&) {
      ++Hashed;
      return Named(I);
    };
    THashPipeline P(THashPipeline::Growing, Threads, Job, nullptr);
    P.Grow(10);
    if (Threads > 1) {
      // Hashed on the helpers while nothing is taken yet.
      for (int Wait = 0; Hashed.load() < 8 && Wait < 10000; ++Wait)
        std::this_thread::sleep_for(1ms);
      EXPECT_EQ(Hashed.load(), 8u);
      P.Grow(Count);
      EXPECT_LE(Settled.load(), P.Window());  // no further than the window ahead
      EXPECT_GT(Settled.load(), 10u);
    } else {
      P.Grow(Count);
      EXPECT_EQ(Settled.load(), 0u);  // without helpers each item runs in its own Take
    }
    for (size_t I = 0; I + 1 < Count; ++I)
      ASSERT_EQ(P.Take(I, {}).Hash.Token, "item " + std::to_string(I)) << Threads;
    EXPECT_THROW(P.Take(Count - 1, {}), std::runtime_error);
    EXPECT_EQ(Hashed.load(), Count - 1 - (Count - 1 + 4) / 5);
  }
}

// A helper that cannot open a file for lack of resources, or cannot get memory, gives its items
// back and ends; the others, and at last the caller, hash them: the outcomes are those of a run
// without the shortage, in list order.
TEST(Pipeline, HelperShortOfResourcesGivesItsItemsBack) {
  const std::thread::id Caller = std::this_thread::get_id();
  struct TCase {
    const char* Name;
    int FailingHelperCalls;  // calls on helpers that fail (-1: every one)
    size_t HelpersLeft;
  };
  for (const TCase& C : {TCase{"one open refused", 1, 2}, TCase{"every helper short", -1, 0}}) {
    for (bool Memory : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Memory ? ", out of memory" : ", too many open files"));
      std::atomic<int> Failures{0};
      std::atomic<int> HashedHere{0};
      THashPipeline P(
          200, 4, testsupport::WorkOnly([&](size_t I, const THashControl&) {
            // Each item takes a while, so that the helpers have their share beside the caller.
            std::this_thread::sleep_for(1ms);
            if (std::this_thread::get_id() == Caller) {
              ++HashedHere;
            } else if (C.FailingHelperCalls < 0 || Failures.fetch_add(1) < C.FailingHelperCalls) {
              if (C.FailingHelperCalls >= 0) std::this_thread::sleep_for(5ms);  // the others run on
              if (Memory) throw std::bad_alloc();
              throw platform::TResourceShortage(EMFILE, std::generic_category(),
                                                "f" + std::to_string(I));
            }
            return Named(I);
          }),
          nullptr);
      for (size_t I = 0; I < 200; ++I)
        ASSERT_EQ(P.Take(I, {}).Hash.Token, "item " + std::to_string(I));
      EXPECT_EQ(THashPipelineProbe::LiveHelpers(P), C.HelpersLeft);
      EXPECT_GT(HashedHere.load(), 0);
      if (C.HelpersLeft > 0) EXPECT_LT(HashedHere.load(), 200);  // the helpers left did a share
    }
  }
}

// Lowers this process's address-space limit to what it maps now and Spare bytes more, for the
// object's lifetime.
class TAddressSpaceLimit {
public:
  explicit TAddressSpaceLimit(size_t Spare) {
    std::ifstream Statm("/proc/self/statm");
    size_t Pages = 0;
    Statm >> Pages;
    ::getrlimit(RLIMIT_AS, &FOld);
    rlimit Lower = FOld;
    Lower.rlim_cur = Pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) + Spare;
    EXPECT_EQ(::setrlimit(RLIMIT_AS, &Lower), 0);
  }
  ~TAddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &FOld); }
  TAddressSpaceLimit(const TAddressSpaceLimit&) = delete;
  TAddressSpaceLimit& operator=(const TAddressSpaceLimit&) = delete;

private:
  rlimit FOld;
};

// Where an allocation's block goes, so that the allocation is made.
char* volatile Sink = nullptr;

// An allocation that fails on the caller's thread while helpers run (a folder scan's list, a
// run's own lists) has helpers give up, each giving back its stack and read buffer, until it
// succeeds; one that cannot succeed is raised once none is left. Either way every outcome comes,
// in list order, whether the count is known or still growing.
TEST(PipelineLimits, CallerShortOfMemoryMakesHelpersGiveWay) {
#ifdef SUMBRIX_SANITIZED
  GTEST_SKIP() << "the sanitizers' allocators do not call the new handler";
#else
  constexpr size_t Count = 600, Threads = 8;
  const std::thread::id Caller = std::this_thread::get_id();
  for (const bool Growing : {false, true}) {
    SCOPED_TRACE(Growing ? "growing count" : "known count");
    THashPipeline P(
        Growing ? THashPipeline::Growing : Count, Threads,
        testsupport::WorkOnly([&](size_t I, const THashControl&) {
          if (std::this_thread::get_id() != Caller) std::this_thread::sleep_for(1ms);
          return Named(I);  // allocates nothing: the helpers stay until they are told to go
        }),
        nullptr);
    size_t Next = 0;
    if (Growing)
      P.Grow(Count / 2);  // hashed ahead while the scan that finds them goes on
    else
      for (; Next < 50; ++Next)
        ASSERT_EQ(P.Take(Next, {}).Hash.Token, "item " + std::to_string(Next));
    ASSERT_EQ(THashPipelineProbe::LiveHelpers(P), Threads - 1);
    const TAddressSpaceLimit Limit(1 << 20);
    // 1 MiB more than the limit leaves: two or three helpers (about 0.5 MiB each) make way.
    Sink = new char[2 << 20];
    delete[] Sink;
    const size_t Left = THashPipelineProbe::LiveHelpers(P);
    EXPECT_LT(Left, Threads - 1);
    EXPECT_GT(Left, 0u);  // no more than needed
    EXPECT_THROW(Sink = new char[size_t{1} << 30], std::bad_alloc);
    EXPECT_EQ(THashPipelineProbe::LiveHelpers(P), 0u);
    if (Growing) P.Grow(Count);
    for (; Next < Count; ++Next)
      ASSERT_EQ(P.Take(Next, {}).Hash.Token, "item " + std::to_string(Next));
  }
#endif
}

// With no helper left (or none at all), an open refused for lack of resources on the caller's
// thread is raised at the item's turn, never turned into an outcome.
TEST(Pipeline, ShortageOnTheCallersThreadIsRaised) {
  for (size_t Threads : {1, 3}) {
    SCOPED_TRACE(Threads);
    THashPipeline P(10, Threads,
                    testsupport::WorkOnly([&](size_t I, const THashControl&) -> THashOutcome {
                      if (I >= 2)
                        throw platform::TResourceShortage(EMFILE, std::generic_category(),
                                                          "f" + std::to_string(I));
                      return Named(I);
                    }),
                    nullptr);
    EXPECT_EQ(P.Take(0, {}).Hash.Token, "item 0");
    EXPECT_EQ(P.Take(1, {}).Hash.Token, "item 1");
    try {
      P.Take(2, {});
      ADD_FAILURE() << "no failure raised";
    } catch (const platform::TResourceShortage& E) {
      EXPECT_EQ(std::string(E.what()), "f2: " + std::string(std::strerror(EMFILE)));
    }
  }
}

// With no descriptor to be had, every kind of hash and the size of a file raise the shortage
// instead of giving "NOT FOUND", "ERROR", a size of "" or a BAD verdict.
TEST(PipelineLimits, OpenWithoutDescriptorsRaisesTheShortage) {
  testsupport::TTempDir Dir;
  const std::string File = Dir / "f";
  testsupport::WriteFile(File, "123456789");
  const pid_t Pid = ::fork();
  if (Pid == 0) {
    // The lowest free descriptor becomes the limit: every open fails with EMFILE.
    const int Free = ::dup(0);
    ::close(Free);
    const rlimit Limit{static_cast<rlim_t>(Free), static_cast<rlim_t>(Free)};
    if (Free < 0 || ::setrlimit(RLIMIT_NOFILE, &Limit) != 0) ::_exit(90);
    auto Raises = [](const std::function<void()>& Body) {
      try {
        Body();
      } catch (const platform::TResourceShortage& E) {
        return E.code().value() == EMFILE;
      } catch (...) {
      }
      return false;
    };
    int Status = 0;
    for (THashAlgo Algo : {haCRC, haMD5, haSHA512})
      if (!Raises([&] { HashFile(Algo, File); })) Status |= 1 << Algo;
    if (!Raises([&] { FileSizeText(File); })) Status |= 8;
    if (!Raises([&] { testsupport::VerifyRecord("000000009", File); })) Status |= 16;
    if (!Raises([&] { testsupport::VerifyRecord("CBC30402700000", File); })) Status |= 32;
    ::_exit(Status);
  }
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0);
}

// SUMBRIX_THREADS accepts a count from 1 to 64 in decimal digits; anything else is ignored with
// one line for standard error.
TEST(Pipeline, ThreadSettingTable) {
  struct TCase {
    const char* Value;
    size_t Count;
  };
  for (const TCase& C :
       {TCase{"1", 1}, TCase{"4", 4}, TCase{"64", 64}, TCase{"007", 7}, TCase{"0", 0},
        TCase{"-1", 0}, TCase{"abc", 0}, TCase{"", 0}, TCase{"65", 0}, TCase{"1x", 0},
        TCase{" 4", 0}, TCase{"+4", 0}, TCase{"18446744073709551617", 0}}) {
    SCOPED_TRACE(std::string("\"") + C.Value + "\"");
    std::string Complaint;
    EXPECT_EQ(ParseThreadSetting(C.Value, &Complaint), C.Count);
    if (C.Count > 0)
      EXPECT_EQ(Complaint, "");
    else
      EXPECT_EQ(Complaint, std::string("sumbrix: SUMBRIX_THREADS=\"") + C.Value +
                               "\" is not a count from 1 to 64; the default is used\n");
  }
  std::string Complaint;
  EXPECT_EQ(ParseThreadSetting(nullptr, &Complaint), 0u);  // not set: the default, silently
  EXPECT_EQ(Complaint, "");
}

TEST(Pipeline, ThreadCountFromTheEnvironment) {
  ::setenv("SUMBRIX_THREADS", "3", 1);
  EXPECT_EQ(HashThreadCount("/"), 3u);
  ::setenv("SUMBRIX_THREADS", "0", 1);  // not a count: the machine decides
  EXPECT_EQ(HashThreadCount("/proc/self/status"), static_cast<size_t>(platform::UsableCpuCount()));
  ::setenv("SUMBRIX_THREADS", "200", 1);  // above the cap: the machine decides too
  EXPECT_EQ(HashThreadCount("/proc/self/status"), static_cast<size_t>(platform::UsableCpuCount()));
  ::unsetenv("SUMBRIX_THREADS");
  // procfs lies on no disk: every usable CPU.
  EXPECT_EQ(HashThreadCount("/proc/self/status"), static_cast<size_t>(platform::UsableCpuCount()));
}

}  // namespace
