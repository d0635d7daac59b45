// The worker test fixture: a job run the way the desktop program runs it, from a test main
// thread that serves the worker's hand-overs and records every event as text, in order; the
// comparison of events with expectations; a job run in a child process (as the user nobody
// when the tests run as root); digests of OpenSSL and the tokens and options the cases use.
#pragma once

#include <grp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "test_support.h"
#include "hashrun.h"
#include "uhashthread.h"
#include "worker_runner.h"

namespace workertest {

namespace fs = std::filesystem;
using testsupport::TMainQueue;
using testsupport::TTempDir;
using testsupport::TWorkerEvents;
using Lines = std::vector<std::string>;

inline constexpr const char* WorkerThreadName = "hash-worker";

// Waits until no worker thread of an earlier job is left in the process, so that a forked
// child starts its own threads from a single-threaded parent (ThreadSanitizer insists).
inline void WaitForWorkersToExit() {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    bool Found = false;
    std::error_code Ignored;
    for (const auto& Task : fs::directory_iterator("/proc/self/task", Ignored)) {
      std::string Name;
      std::getline(std::ifstream(Task.path() / "comm"), Name);
      Found = Found || Name == WorkerThreadName;
    }
    if (!Found || std::chrono::steady_clock::now() > Deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Names each thread that posts to a queue, so that WaitForWorkersToExit finds the workers.
inline void NameWorkerThread() {
  thread_local bool Named = false;
  if (!Named) Named = ::pthread_setname_np(::pthread_self(), WorkerThreadName) == 0;
}

// Every event of a job as text, in order: "log|...", "status|...", "result|index|state|hash|
// file|text", "progress|done|total|text", "done|<summary>".
struct TJob {
  Lines Events;
  int DoneCount = 0;
  bool OffMainThread = false;
  // The lines of the verify rows whose token and name viewed that line itself, in order.
  std::vector<uint32_t> ViewedLines;
};

// Called on the main thread after each recorded event; may stop the job or throw.
using THook = std::function<void(const std::string& Event, THashThread& Thread)>;

inline std::string SummaryText(const THashSummary& S) {
  std::ostringstream Out;
  Out << "mode=" << static_cast<int>(S.Mode) << " total=" << S.Total << " processed=" << S.Processed
      << " good=" << S.Good << " bad=" << S.Bad << " missing=" << S.Missing
      << " invalid=" << S.Invalid << " out=" << S.OutputFile << " failed=" << S.Failed
      << " stopped=" << S.Stopped;
  if (S.EndedOnError) Out << " error=1";  // only runs a failure ended carry it
  return Out.str();
}

// True when Text has the form of Mask: '#' stands for one digit, '+' for one or more.
inline bool FitsMask(std::string_view Text, std::string_view Mask) {
  auto IsDigit = [&](size_t At) { return At < Text.size() && Text[At] >= '0' && Text[At] <= '9'; };
  size_t T = 0;
  for (const char M : Mask) {
    if (M == '#' || M == '+') {
      if (!IsDigit(T++)) return false;
      while (M == '+' && IsDigit(T)) ++T;
    } else if (T >= Text.size() || Text[T++] != M) {
      return false;
    }
  }
  return T == Text.size();
}

inline std::string Normalised(const std::string& Text) {
  return FitsMask(Text, "Running time: +.### seconds") ? "Running time: #" : Text;
}

// Runs one job the way the desktop program does: create, bind, start, and serve hand-overs
// until OnDone has run. With WaitForWorker, also waits until the worker has let go of the queue.
inline TJob RunJob(const THashOptions& Options, const THook& Hook = {}, bool WaitForWorker = true) {
  TJob Job;
  auto Queue = std::make_shared<TMainQueue>(NameWorkerThread);
  TWorkerEvents Events(Queue);
  auto* Thread = new THashThread(Options, Events);
  const auto MainId = std::this_thread::get_id();
  bool Finished = false;
  auto Record = [&](std::string Event) {
    if (std::this_thread::get_id() != MainId) Job.OffMainThread = true;
    Job.Events.push_back(std::move(Event));
    if (Hook && Thread) Hook(Job.Events.back(), *Thread);
  };
  Events.Log = [&](const std::string& Text) { Record("log|" + Normalised(Text)); };
  Events.Status = [&](const std::string& Text) { Record("status|" + Text); };
  Events.Result = [&](int32_t Index, THashState State, const std::string& Hash,
                      const std::string& FileName, const std::string& Text) {
    Record("result|" + std::to_string(Index) + "|" + std::to_string(State) + "|" + Hash + "|" +
           FileName + "|" + Text);
  };
  // A verify job's rows and end-list lines are recorded as the texts they stand for.
  TSharedLines Lines;
  Events.Lines = [&](const TSharedLines& Given) {
    EXPECT_FALSE(Lines) << "the lines were given twice";
    Lines = Given;
  };
  Events.Record = [&](int32_t Index, THashState State, uint32_t Line, std::string_view Token,
                      std::string_view Name) {
    std::string ParsedToken, ParsedName;
    if (!Lines || Line >= Lines->size() ||
        !ParseChecksumLine((*Lines)[Line], ParsedToken, ParsedName))
      return Record("record of no record line " + std::to_string(Line));
    const std::string_view Text = (*Lines)[Line];
    const auto InText = [&](std::string_view Part) {
      return Part.data() >= Text.data() && Part.data() + Part.size() <= Text.data() + Text.size();
    };
    if (InText(Token) && InText(Name)) Job.ViewedLines.push_back(Line);
    Record("result|" + std::to_string(Index) + "|" + std::to_string(State) + "|" +
           std::string(Token) + "|" + std::string(Name) + "|" + VerdictWord(State));
  };
  Events.ListLine = [&](uint32_t Line) {
    Record(Lines && Line < Lines->size() ? "log|" + EndListLine((*Lines)[Line])
                                         : "end-list line of no line " + std::to_string(Line));
  };
  Events.RunProgress = [&](int32_t Done, int32_t Total, const std::string& Text) {
    Record("progress|" + std::to_string(Done) + "|" + std::to_string(Total) + "|" + Text);
  };
  // The object frees itself in the step that delivers OnDone (a leak or a free on the worker
  // shows under the sanitizers).
  Events.Done = [&](const THashSummary& Summary) {
    ++Job.DoneCount;
    Thread = nullptr;  // the object frees itself once this handler has returned
    Record("done|" + SummaryText(Summary));
    Finished = true;
  };
  Thread->Start();
  if (!Queue->RunUntil(Finished)) {
    ADD_FAILURE() << "the job hung";
    std::abort();  // the worker still refers to this frame
  }
  if (WaitForWorker) {
    // The worker holds a third reference to the queue until its last hand-over has returned.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Queue.use_count() > 2 && std::chrono::steady_clock::now() < Deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(Queue.use_count(), 2) << "the worker did not finish after OnDone";
    EXPECT_EQ(Queue->Queued(), 0u) << "an event was posted after OnDone";
  }
  return Job;
}

// Compares events with expectations; an expectation ending in '*' matches any rest.
inline void ExpectEvents(const Lines& Actual, const Lines& Expected) {
  bool Same = Actual.size() == Expected.size();
  for (size_t I = 0; Same && I < Actual.size(); ++I) {
    const std::string& E = Expected[I];
    Same = (!E.empty() && E.back() == '*') ? Actual[I].rfind(E.substr(0, E.size() - 1), 0) == 0
                                           : Actual[I] == E;
  }
  if (Same) return;
  std::string Text;
  for (const auto& L : Actual) Text += "  " + L + "\n";
  std::string Want;
  for (const auto& L : Expected) Want += "  " + L + "\n";
  ADD_FAILURE() << "events:\n" << Text << "expected:\n" << Want;
}

inline bool Contains(const Lines& Events, const std::string& Prefix) {
  for (const auto& E : Events)
    if (E.rfind(Prefix, 0) == 0) return true;
  return false;
}

// The shape every finished job shares: OnDone once, last, and every event on the main thread.
inline void ExpectWellFormed(const TJob& Job) {
  EXPECT_EQ(Job.DoneCount, 1);
  ASSERT_FALSE(Job.Events.empty());
  EXPECT_EQ(Job.Events.back().rfind("done|", 0), 0u);
  EXPECT_FALSE(Job.OffMainThread);
}

// Runs Body in a forked child, as the user nobody when the tests run as root, and returns the
// job it reports through a pipe (events one per line).
inline TJob RunInChild(bool AsNobody, const std::function<TJob()>& Body) {
  int Pipe[2];
  if (::pipe(Pipe) != 0) throw std::runtime_error("pipe");
  WaitForWorkersToExit();
  std::fflush(nullptr);
  const pid_t Pid = ::fork();
  if (Pid == 0) {
    ::close(Pipe[0]);
    if (AsNobody && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(3);
    const TJob Job = Body();
    std::string Out = std::to_string(Job.DoneCount) + (Job.OffMainThread ? " off\n" : " main\n");
    for (const auto& E : Job.Events) Out += E + "\n";
    for (size_t At = 0; At < Out.size();) {
      const ssize_t N = ::write(Pipe[1], Out.data() + At, Out.size() - At);
      if (N <= 0) ::_exit(4);
      At += static_cast<size_t>(N);
    }
    ::_exit(::testing::Test::HasFailure() ? 5 : 0);  // checks made inside the child's job
  }
  ::close(Pipe[1]);
  std::string In;
  char Buffer[4096];
  for (ssize_t N; (N = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0;) In.append(Buffer, N);
  ::close(Pipe[0]);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "child status " << Status;
  TJob Job;
  std::istringstream Stream(In);
  std::string Line;
  if (std::getline(Stream, Line)) {
    Job.DoneCount = std::atoi(Line.c_str());
    Job.OffMainThread = Line.find("off") != std::string::npos;
  }
  while (std::getline(Stream, Line)) Job.Events.push_back(Line);
  return Job;
}

inline std::string Digest(const EVP_MD* Md, const std::string& Data, size_t Repeat = 1) {
  EVP_MD_CTX* Ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(Ctx, Md, nullptr);
  for (size_t I = 0; I < Repeat; ++I) EVP_DigestUpdate(Ctx, Data.data(), Data.size());
  unsigned char Bytes[EVP_MAX_MD_SIZE];
  unsigned int Size = 0;
  EVP_DigestFinal_ex(Ctx, Bytes, &Size);
  EVP_MD_CTX_free(Ctx);
  static const char Hex[] = "0123456789ABCDEF";
  std::string Text;
  for (unsigned int I = 0; I < Size; ++I) {
    Text += Hex[Bytes[I] >> 4];
    Text += Hex[Bytes[I] & 15];
  }
  return Text;
}

inline std::string Md5(const std::string& Data) { return Digest(EVP_md5(), Data); }
inline std::string Sha512(const std::string& Data) { return Digest(EVP_sha512(), Data); }

inline const std::string Digits = "123456789";
inline const std::string CrcDigits = "CBC30402712739";
inline const std::string CrcEmpty = "CBC30402700000";
inline constexpr int64_t BigSize = 64 << 20;

inline THashOptions Calculate(THashAlgo Algo, const std::string& ListFile) {
  THashOptions O;
  O.Algorithm = Algo;
  O.InputKind = TInputKind::ListFile;
  O.InputPath = ListFile;
  return O;
}

inline THashOptions Verify(const std::string& ChecksumFile) {
  THashOptions O;
  O.Mode = TJobMode::Verify;
  O.InputPath = ChecksumFile;
  return O;
}

inline std::string Done(int Mode, int Total, int Processed, int Good, int Bad, int Missing,
                        int Invalid, const std::string& Out, bool Failed, bool Stopped) {
  THashSummary S;
  S.Mode = static_cast<TJobMode>(Mode);
  S.Total = Total;
  S.Processed = Processed;
  S.Good = Good;
  S.Bad = Bad;
  S.Missing = Missing;
  S.Invalid = Invalid;
  S.OutputFile = Out;
  S.Failed = Failed;
  S.Stopped = Stopped;
  return "done|" + SummaryText(S);
}

}  // namespace workertest
