// Tests of the hash worker: whole calculate and verify jobs driven from a test main thread that
// executes the worker's hand-overs from a queue and records every event in order.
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

namespace {

namespace fs = std::filesystem;
using testsupport::TMainQueue;
using testsupport::TTempDir;
using testsupport::TWorkerEvents;
using Lines = std::vector<std::string>;

// ---- the test main thread ----

constexpr const char* WorkerThreadName = "hash-worker";

// Waits until no worker thread of an earlier job is left in the process, so that a forked
// child starts its own threads from a single-threaded parent (ThreadSanitizer insists).
void WaitForWorkersToExit() {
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
void NameWorkerThread() {
  thread_local bool Named = false;
  if (!Named) Named = ::pthread_setname_np(::pthread_self(), WorkerThreadName) == 0;
}

// Every event of a job as text, in order: "log|...", "status|...", "result|index|state|hash|
// file|text", "progress|done|total|text", "done|<summary>".
struct TJob {
  Lines Events;
  int DoneCount = 0;
  bool OffMainThread = false;
};

// Called on the main thread after each recorded event; may stop the job or throw.
using THook = std::function<void(const std::string& Event, THashThread& Thread)>;

std::string SummaryText(const THashSummary& S) {
  std::ostringstream Out;
  Out << "mode=" << static_cast<int>(S.Mode) << " total=" << S.Total << " processed=" << S.Processed
      << " good=" << S.Good << " bad=" << S.Bad << " missing=" << S.Missing
      << " invalid=" << S.Invalid << " out=" << S.OutputFile << " failed=" << S.Failed
      << " stopped=" << S.Stopped;
  if (S.EndedOnError) Out << " error=1";  // only runs a failure ended carry it
  return Out.str();
}

// True when Text has the form of Mask: '#' stands for one digit, '+' for one or more.
bool FitsMask(std::string_view Text, std::string_view Mask) {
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

std::string Normalised(const std::string& Text) {
  return FitsMask(Text, "Running time: +.### seconds") ? "Running time: #" : Text;
}

// Runs one job the way the desktop program does: create, bind, start, and serve hand-overs
// until OnDone has run. With WaitForWorker, also waits until the worker has let go of the queue.
TJob RunJob(const THashOptions& Options, const THook& Hook = {}, bool WaitForWorker = true) {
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
  Events.Record = [&](int32_t Index, THashState State, uint32_t Line) {
    std::string Token, Name;
    if (!Lines || Line >= Lines->size() || !ParseChecksumLine((*Lines)[Line], Token, Name))
      return Record("record of no record line " + std::to_string(Line));
    Record("result|" + std::to_string(Index) + "|" + std::to_string(State) + "|" + Token + "|" +
           Name + "|" + VerdictWord(State));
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
void ExpectEvents(const Lines& Actual, const Lines& Expected) {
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

bool Contains(const Lines& Events, const std::string& Prefix) {
  for (const auto& E : Events)
    if (E.rfind(Prefix, 0) == 0) return true;
  return false;
}

// The shape every finished job shares: OnDone once, last, and every event on the main thread.
void ExpectWellFormed(const TJob& Job) {
  EXPECT_EQ(Job.DoneCount, 1);
  ASSERT_FALSE(Job.Events.empty());
  EXPECT_EQ(Job.Events.back().rfind("done|", 0), 0u);
  EXPECT_FALSE(Job.OffMainThread);
}

// ---- child processes ----

// Runs Body in a forked child, as the user nobody when the tests run as root, and returns the
// job it reports through a pipe (events one per line).
TJob RunInChild(bool AsNobody, const std::function<TJob()>& Body) {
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

// ---- fixtures ----

std::string Digest(const EVP_MD* Md, const std::string& Data, size_t Repeat = 1) {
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

std::string Md5(const std::string& Data) { return Digest(EVP_md5(), Data); }
std::string Sha512(const std::string& Data) { return Digest(EVP_sha512(), Data); }

const std::string Digits = "123456789";
const std::string CrcDigits = "CBC30402712739";
const std::string CrcEmpty = "CBC30402700000";
constexpr int64_t BigSize = 64 << 20;

THashOptions Calculate(THashAlgo Algo, const std::string& ListFile) {
  THashOptions O;
  O.Algorithm = Algo;
  O.InputKind = TInputKind::ListFile;
  O.InputPath = ListFile;
  return O;
}

THashOptions Verify(const std::string& ChecksumFile) {
  THashOptions O;
  O.Mode = TJobMode::Verify;
  O.InputPath = ChecksumFile;
  return O;
}

std::string Done(int Mode, int Total, int Processed, int Good, int Bad, int Missing, int Invalid,
                 const std::string& Out, bool Failed, bool Stopped) {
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

// ---- calculate ----

struct TAlgoCase {
  THashAlgo Algo;
  const char* Name;
  std::string DigitsToken;  // token of "123456789"
  std::string EmptyToken;   // token of an empty file
};

const TAlgoCase AlgoCases[] = {
    {haCRC, "CRC", CrcDigits, CrcEmpty},
    {haMD5, "MD5", Md5(Digits), Md5("")},
    {haSHA512, "SHA-512", Sha512(Digits), Sha512("")},
};

TEST(WorkerCalculate, EventSequenceAndChecksumFile) {
  for (const TAlgoCase& C : AlgoCases) {
    SCOPED_TRACE(C.Name);
    TTempDir Dir;
    const std::string A = Dir.Write("a.txt", Digits);
    const std::string Gone = Dir.Path("gone.txt");
    const std::string E = Dir.Write("e.txt", "");
    const std::string List = Dir.Write("list.txt", "  " + A + "\r\n\r\n" + Gone + "\n\t" + E);
    THashOptions O = Calculate(C.Algo, " " + List + "\t");
    O.WriteResults = true;
    O.OutputPath = "  " + Dir.Path("sums.txt") + " ";
    const std::string Out = Dir.Path("sums.txt");
    const std::string Name = C.Name;

    const TJob Job = RunJob(O);
    Lines Expected = {
        "log|KELM Checksum Calculator v3.0",
        "log|Operation: CALCULATE (" + Name + ")",
        "log|Input list: " + List,
        "status|Building file list...",
        "progress|0|3|",
        "log|3 file(s) to hash with " + Name + ".",
        "progress|0|3|a.txt",
    };
    // SHA-512 reports a finished file at once; an empty file gives no in-file report.
    if (C.Algo == haSHA512) Expected.push_back("progress|0|3|a.txt  100%");
    Lines Rest = {
        "result|1|0|" + C.DigitsToken + "|" + A + "|" + Name,
        "progress|1|3|",
        "progress|1|3|gone.txt",
        "result|2|3|NOT FOUND|" + Gone + "|" + Name,
        "progress|2|3|",
        "progress|2|3|e.txt",
        "result|3|0|" + C.EmptyToken + "|" + E + "|" + Name,
        "progress|3|3|",
        "log|Done. 3 file(s) hashed.",
        "log|1 file(s) were missing.",
        "log|Results written to " + Out,
        "progress|3|3|",
        "log|Running time: #",
        Done(0, 3, 3, 0, 0, 1, 0, Out, false, false),
    };
    Expected.insert(Expected.end(), Rest.begin(), Rest.end());
    ExpectEvents(Job.Events, Expected);
    ExpectWellFormed(Job);

    const std::string Bytes = Dir.ReadBytes("sums.txt");
    const size_t Records = Bytes.find("\r\n\r\n") + 4;  // after the header lines
    ASSERT_TRUE(FitsMask(Bytes.substr(0, Records),
                         "KELM Checksum Calculator v3.0\r\n"
                         "Generated: ####-##-## ##:##:##\r\n"
                         "Algorithm: " +
                             Name + "\r\n\r\n"))
        << Bytes;
    EXPECT_EQ(Bytes.substr(Records),
              C.DigitsToken + " *" + A + "\r\n" + C.EmptyToken + " *" + E + "\r\n");
  }
}

// Runs that end early or have nothing to do: the whole event sequence after the heading.
TEST(WorkerCalculate, EndsWithoutWork) {
  TTempDir Dir;
  fs::create_directory(Dir.Path("empty"));
  const std::string Unwritten = Dir.Write("keep.txt", "old");
  struct TCase {
    const char* Name;
    THashOptions Options;
    Lines Tail;  // events after the heading lines
  };
  THashOptions NoMatch;
  NoMatch.Algorithm = haMD5;
  NoMatch.InputPath = Dir.Path("empty") + "/*.iso";
  NoMatch.Recursive = true;
  NoMatch.WriteResults = true;
  NoMatch.OutputPath = Unwritten;
  const std::string NoList = Dir.Path("no-list.txt");
  const TCase Cases[] = {
      {"file pattern matching nothing",
       NoMatch,
       {"log|File spec : " + NoMatch.InputPath, "log|Recurse   : True",
        "status|Building file list...", "progress|0|0|", "log|0 file(s) to hash with MD5.",
        "log|No matching files found.", "progress|0|0|", "log|Running time: #",
        Done(0, 0, 0, 0, 0, 0, 0, "", false, false)}},
      {"list file missing",
       Calculate(haCRC, NoList),
       {"log|Input list: " + NoList, "status|Building file list...",
        "log|ERROR: input list file not found: " + NoList, "progress|0|0|", "log|Running time: #",
        Done(0, 0, 0, 0, 0, 0, 0, "", true, false)}},
      {"list file is a folder",
       Calculate(haCRC, Dir.Path("empty")),
       {"log|Input list: " + Dir.Path("empty"), "status|Building file list...",
        "log|ERROR: input list file not found: " + Dir.Path("empty"), "progress|0|0|",
        "log|Running time: #", Done(0, 0, 0, 0, 0, 0, 0, "", true, false)}},
      {"list file read failure",
       Calculate(haCRC, "/proc/self/mem"),
       {"log|Input list: /proc/self/mem", "status|Building file list...",
        "log|ERROR: could not read list file: /proc/self/mem: Input/output error", "progress|0|0|",
        "log|Running time: #", Done(0, 0, 0, 0, 0, 0, 0, "", true, false)}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TJob Job = RunJob(C.Options);
    ASSERT_GT(Job.Events.size(), 2u);
    ExpectEvents(Lines(Job.Events.begin() + 2, Job.Events.end()), C.Tail);
    ExpectWellFormed(Job);
  }
  EXPECT_EQ(Dir.ReadBytes("keep.txt"), "old");
}

// A file that exists but cannot be opened, and a list file that cannot be opened: as the user
// nobody in a child process, since root opens everything.
TEST(WorkerCalculate, UnopenableFiles) {
  TTempDir Dir;
  const std::string Locked = Dir.Write("locked.bin", "secret");
  fs::permissions(Locked, fs::perms::none);
  const std::string List = Dir.Write("list.txt", Locked + "\n");
  const std::string LockedList = Dir.Write("locked-list.txt", Locked + "\n");
  const std::string Sums = Dir.Write("sums.txt", "");
  fs::permissions(Sums, fs::perms(0666));
  fs::permissions(LockedList, fs::perms::none);
  struct TCase {
    THashAlgo Algo;
    std::string Row;  // the row of the unopenable file
  };
  const TCase Cases[] = {
      {haCRC, "result|1|3|NOT FOUND|" + Locked + "|CRC"},
      {haMD5, "result|1|5|ERROR|" + Locked + "|MD5"},
      {haSHA512, "result|1|5|ERROR|" + Locked + "|SHA-512"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Row);
    THashOptions O = Calculate(C.Algo, List);
    O.WriteResults = true;
    O.OutputPath = Sums;
    const TJob Job = RunInChild(true, [&] { return RunJob(O); });
    ExpectWellFormed(Job);
    const int Missing = C.Algo == haCRC ? 1 : 0;
    EXPECT_TRUE(Contains(Job.Events, C.Row));
    EXPECT_EQ(Contains(Job.Events, "log|1 file(s) were missing."), Missing == 1);
    EXPECT_EQ(Job.Events.back(), Done(0, 1, 1, 0, 0, Missing, 0, O.OutputPath, false, false));
    EXPECT_EQ(Dir.ReadBytes("sums.txt").find(" *"), std::string::npos) << "no record expected";
  }
  const TJob Job = RunInChild(true, [&] { return RunJob(Calculate(haCRC, LockedList)); });
  ExpectWellFormed(Job);
  EXPECT_TRUE(Contains(Job.Events, "log|ERROR: could not read list file: " + LockedList + ": "));
  EXPECT_EQ(Job.Events.back(), Done(0, 0, 0, 0, 0, 0, 0, "", true, false));
}

// ---- hand-over in batches ----

// Events are handed over in batches: one synchronised call runs several events in order on the
// main thread, and the worker goes on only once the whole batch has run.
TEST(WorkerBatches, OneCallRunsSeveralEventsAndTheWorkerWaitsForAll) {
  TTempDir Dir;
  std::string List;
  for (int I = 0; I < 300; ++I) List += Dir.Write("f" + std::to_string(I) + ".txt", Digits) + "\n";
  auto Queue = std::make_shared<TMainQueue>(NameWorkerThread);
  // Counted on the main thread; read by the worker only after its call has returned.
  auto Events = std::make_shared<std::vector<int>>();  // events run by each call
  auto EventsOutsideCalls = std::make_shared<int>(0);
  auto InCall = std::make_shared<bool>(false);
  auto WaitedForAll = std::make_shared<std::atomic<bool>>(true);
  TWorkerEvents Receiver(Queue);
  Receiver.HandOver = [=](TMainQueue& Main, const std::function<void()>& Step) {
    Main.Post([&] {
      Events->push_back(0);
      *InCall = true;
      Step();
      *InCall = false;
    });
    // Back on the worker: the batch must be over on the main side.
    if (*InCall) *WaitedForAll = false;
  };
  auto* Thread = new THashThread(Calculate(haCRC, Dir.Write("list.txt", List)), Receiver);
  Lines Seen;
  auto Count = [&](std::string Event) {
    if (*InCall)
      ++Events->back();
    else
      ++*EventsOutsideCalls;
    Seen.push_back(std::move(Event));
  };
  bool Finished = false;
  Receiver.Log = [&](const std::string& Text) { Count("log|" + Normalised(Text)); };
  Receiver.Status = [&](const std::string& Text) { Count("status|" + Text); };
  Receiver.Result = [&](int32_t Index, THashState, const std::string&, const std::string&,
                        const std::string&) { Count("result|" + std::to_string(Index)); };
  Receiver.RunProgress = [&](int32_t Done, int32_t Total, const std::string& Text) {
    Count("progress|" + std::to_string(Done) + "|" + std::to_string(Total) + "|" + Text);
  };
  Receiver.Done = [&](const THashSummary&) {
    Count("done");
    Finished = true;
  };
  Thread->Start();
  ASSERT_TRUE(Queue->RunUntil(Finished));
  while (Queue.use_count() > 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // 300 files give over 900 events, far more than the calls that carried them.
  EXPECT_EQ(*EventsOutsideCalls, 0);
  EXPECT_TRUE(WaitedForAll->load());
  size_t Total = 0, Largest = 0;
  for (int N : *Events) {
    Total += static_cast<size_t>(N);
    Largest = std::max(Largest, static_cast<size_t>(N));
  }
  EXPECT_EQ(Total, Seen.size());
  EXPECT_EQ(Events->back(), 1) << "OnDone comes in a call of its own, last";
  EXPECT_GE(Largest, 10u);
  EXPECT_LT(Events->size(), Seen.size() / 5);
  // The order is that of the posts.
  ASSERT_GE(Seen.size(), 8u);
  EXPECT_EQ(Seen[3], "status|Building file list...");
  EXPECT_EQ(Seen[4], "progress|0|300|");
  EXPECT_EQ(Seen[5], "log|300 file(s) to hash with CRC.");
  for (int I = 0; I < 300; ++I) {
    const size_t At = 6 + 3 * static_cast<size_t>(I);
    ASSERT_LT(At + 2, Seen.size());
    EXPECT_EQ(Seen[At], "progress|" + std::to_string(I) + "|300|f" + std::to_string(I) + ".txt");
    EXPECT_EQ(Seen[At + 1], "result|" + std::to_string(I + 1));
    EXPECT_EQ(Seen[At + 2], "progress|" + std::to_string(I + 1) + "|300|");
  }
  EXPECT_EQ(Seen.back(), "done");
}

// ---- stop ----

TEST(WorkerStop, BetweenFilesAndInsideLargeFile) {
  TTempDir Dir;
  const std::string Big = Dir.Sparse("big.bin", BigSize);
  const std::string A = Dir.Write("a.txt", Digits);
  const std::string List = Dir.Write("list.txt", A + "\n" + Big + "\n" + A + "\n");
  const std::string Md5Big = Digest(EVP_md5(), std::string(1 << 20, '\0'), BigSize >> 20);
  const std::string Sums =
      Dir.Write("sums.txt", Sha512(Digits) + " *" + A + "\r\n" + std::string(128, 'F') + " *" +
                                Big + "\r\n" + CrcDigits + " *" + A + "\r\n");
  struct TCase {
    const char* Name;
    THashOptions Options;
    std::string StopAt;  // prefix of the event whose handler asks for the stop
    Lines Rows;          // every result row of the run
  };
  const TCase Cases[] = {
      {"before the first file", Calculate(haCRC, List), "status|", {}},
      {"between files",
       Calculate(haCRC, List),
       "result|1|",
       {"result|1|0|" + CrcDigits + "|" + A + "|CRC"}},
      {"inside a SHA-512 file",
       Calculate(haSHA512, List),
       "progress|1|3|big.bin  ",
       {"result|1|0|" + Sha512(Digits) + "|" + A + "|SHA-512"}},
      {"before an MD5 file, which is finished",
       Calculate(haMD5, List),
       "progress|1|3|big.bin",
       {"result|1|0|" + Md5(Digits) + "|" + A + "|MD5",
        "result|2|0|" + Md5Big + "|" + Big + "|MD5"}},
      {"verify inside a SHA-512 file",
       Verify(Sums),
       "progress|1|3|big.bin  ",
       {"result|1|1|" + Sha512(Digits) + "|" + A + "|GOOD"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    THashOptions O = C.Options;
    if (O.Mode == TJobMode::Calculate) {
      O.WriteResults = true;
      O.OutputPath = Dir.Path("out.txt");
    }
    bool Asked = false;
    const TJob Job = RunJob(O, [&](const std::string& Event, THashThread& Thread) {
      if (Event.rfind(C.StopAt, 0) == 0) {
        Asked = true;
        Thread.Stop();
        Thread.Stop();
      }
    });
    ExpectWellFormed(Job);
    EXPECT_TRUE(Asked);
    Lines Rows;
    for (const auto& E : Job.Events)
      if (E.rfind("result|", 0) == 0) Rows.push_back(E);
    EXPECT_EQ(Rows, C.Rows);
    const size_t N = Job.Events.size();
    ASSERT_GE(N, 4u);
    EXPECT_EQ(Job.Events[N - 4], "log|Stopped by user.");
    EXPECT_EQ(Job.Events[N - 3], "progress|3|3|");
    EXPECT_EQ(Job.Events[N - 2], "log|Running time: #");
    EXPECT_NE(Job.Events[N - 1].find(" stopped=1"), std::string::npos);
    EXPECT_FALSE(Contains(Job.Events, "log|Done.") || Contains(Job.Events, "log|Good:"));
    if (O.Mode ==
        TJobMode::Calculate) {  // the checksum file keeps its header and the records written so far
      const std::string Bytes = Dir.ReadBytes("out.txt");
      size_t LineCount = 0;
      for (size_t At = 0; (At = Bytes.find("\r\n", At)) != std::string::npos; At += 2) ++LineCount;
      EXPECT_EQ(LineCount, 4 + Rows.size());
    }
  }
}

// A stop during the end lists of a verify run ends them: the names already handed over stay, no
// further name or list follows, and the run ends as a stopped one with the counts of every line.
TEST(WorkerStop, DuringTheEndLists) {
  TTempDir Dir;
  const std::string A = Dir.Write("a.txt", Digits);
  constexpr int Each = 3000;  // more names than one hand-over carries
  std::string Text;
  for (int I = 0; I < Each; ++I) Text += CrcEmpty + " *" + A + "\r\n";
  for (int I = 0; I < Each; ++I)
    Text += CrcEmpty + " *" + Dir.Path("gone" + std::to_string(I)) + "\r\n";
  const std::string Sums = Dir.Write("sums.txt", Text);
  for (const char* StopAt : {"log|Failed:", "log|Missing:"}) {
    SCOPED_TRACE(StopAt);
    const TJob Job = RunJob(Verify(Sums), [&](const std::string& Event, THashThread& Thread) {
      if (Event.rfind(StopAt, 0) == 0) Thread.Stop();
    });
    ExpectWellFormed(Job);
    size_t At = 0;
    while (At < Job.Events.size() && Job.Events[At].rfind(StopAt, 0) != 0) ++At;
    ASSERT_LT(At, Job.Events.size());
    // After the event that asked for the stop: the rest of its hand-over, list names only.
    const Lines Tail = {"log|Stopped by user.", "progress|6000|6000|", "log|Running time: #",
                        Done(1, 6000, 6000, 0, Each, Each, 0, "", false, true)};
    ASSERT_GE(Job.Events.size(), At + 1 + Tail.size());
    const size_t Names = Job.Events.size() - Tail.size() - At - 1;
    EXPECT_LT(Names, static_cast<size_t>(Each)) << "the stop did not end the list";
    const std::string Name =
        std::string(StopAt) == "log|Missing:" ? "log|   " + Dir.Path("gone") : "log|   " + A;
    for (size_t I = At + 1; I < At + 1 + Names; ++I)
      ASSERT_EQ(Job.Events[I].rfind(Name, 0), 0u) << Job.Events[I];
    ExpectEvents(Lines(Job.Events.end() - Tail.size(), Job.Events.end()), Tail);
    EXPECT_EQ(Contains(Job.Events, "log|Missing:"), std::string(StopAt) == "log|Missing:");
  }
}

// In-file progress of a large SHA-512 file is thinned to one report per 100 ms plus the report
// of the finished file.
TEST(WorkerProgress, ThinnedInFileProgress) {
  TTempDir Dir;
  const std::string Big = Dir.Sparse("big.bin", BigSize);
  using TClock = std::chrono::steady_clock;
  TClock::time_point Started, Finished;  // as the main thread saw the file begin and end
  const TJob Job = RunJob(Calculate(haSHA512, Dir.Write("list.txt", Big)),
                          [&](const std::string& Event, THashThread&) {
                            if (Event == "progress|0|1|big.bin") Started = TClock::now();
                            if (Event == "progress|0|1|big.bin  100%") Finished = TClock::now();
                          });
  const auto Hashing =
      std::chrono::duration_cast<std::chrono::milliseconds>(Finished - Started).count();
  ExpectWellFormed(Job);

  Lines Reports;
  for (const auto& E : Job.Events)
    if (FitsMask(E, "progress|0|1|big.bin  +%")) Reports.push_back(E);
  ASSERT_FALSE(Reports.empty());
  EXPECT_EQ(Reports.back(), "progress|0|1|big.bin  100%");
  EXPECT_LE(static_cast<long long>(Reports.size()), Hashing / 100 + 2);
  if (Hashing >= 200) {
    EXPECT_GE(Reports.size(), 2u) << "no report while the file was read";
  }
  EXPECT_TRUE(Contains(
      Job.Events, "result|1|0|" + Digest(EVP_sha512(), std::string(1 << 20, '\0'), BigSize >> 20)));
}

// ---- failures that end a run ----

// A read failure or a failing handler ends the run: an ERROR line, then OnDone with the counts
// so far, nothing else; the checksum file is closed with what was written.
TEST(WorkerFailure, EndsRunWithErrorLineAndDone) {
  TTempDir Dir;
  const std::string A = Dir.Write("a.txt", Digits);
  const std::string List = Dir.Write("list.txt", A + "\n/proc/self/mem\n" + A + "\n");
  const std::string Sums =
      Dir.Write("sums.txt", CrcDigits + " *" + A + "\n" + Md5(Digits) + " */proc/self/mem\n");
  struct TCase {
    const char* Name;
    THashOptions Options;
    bool HandlerThrows;
    Lines Tail;  // the last events
    size_t Records;
  };
  auto WithOutput = [&](THashOptions O) {
    O.WriteResults = true;
    O.OutputPath = Dir.Path("out.txt");
    return O;
  };
  const std::string Out = Dir.Path("out.txt");
  const std::string ReadFailure = "log|ERROR: /proc/self/mem: Input/output error";
  const TCase Cases[] = {
      {"CRC read failure",
       WithOutput(Calculate(haCRC, List)),
       false,
       {"progress|1|3|mem", ReadFailure, Done(0, 3, 1, 0, 0, 0, 0, Out, false, false) + " error=1"},
       1},
      {"MD5 read failure",
       WithOutput(Calculate(haMD5, List)),
       false,
       {"progress|1|3|mem", ReadFailure, Done(0, 3, 1, 0, 0, 0, 0, Out, false, false) + " error=1"},
       1},
      {"SHA-512 read failure",
       WithOutput(Calculate(haSHA512, List)),
       false,
       {"progress|1|3|mem", ReadFailure, Done(0, 3, 1, 0, 0, 0, 0, Out, false, false) + " error=1"},
       1},
      {"verify read failure",
       Verify(Sums),
       false,
       {"progress|1|2|", ReadFailure, Done(1, 2, 1, 1, 0, 0, 0, "", false, false) + " error=1"},
       0},
      {"handler failure",
       WithOutput(Calculate(haCRC, Dir.Write("one.txt", A))),
       true,
       {"result|1|0|" + CrcDigits + "|" + A + "|CRC", "log|ERROR: handler failed",
        Done(0, 1, 1, 0, 0, 0, 0, Out, false, false) + " error=1"},
       1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    fs::remove(Out);
    const TJob Job = RunJob(C.Options, [&](const std::string& Event, THashThread&) {
      if (C.HandlerThrows && Event.rfind("result|", 0) == 0)
        throw std::runtime_error("handler failed");
    });
    ExpectWellFormed(Job);
    ASSERT_GE(Job.Events.size(), C.Tail.size());
    ExpectEvents(Lines(Job.Events.end() - static_cast<long>(C.Tail.size()), Job.Events.end()),
                 C.Tail);
    if (C.Options.WriteResults) {
      const std::string Bytes = Dir.ReadBytes("out.txt");
      size_t Records = 0;
      for (size_t At = 0; (At = Bytes.find(" *", At)) != std::string::npos; ++At) ++Records;
      EXPECT_EQ(Records, C.Records);
      EXPECT_EQ(Bytes.substr(Bytes.size() - 2), "\r\n");
    }
  }
  // A checksum file that cannot be written (a full disk) is reported, never taken as written.
  THashOptions Full = Calculate(haCRC, Dir.Write("one.txt", A));
  Full.WriteResults = true;
  Full.OutputPath = Dir.Path("full.txt");
  TJob Job;
  {
    testsupport::TNoFileGrowth NoRoom;
    Job = RunJob(Full);
  }
  ExpectWellFormed(Job);
  EXPECT_TRUE(Contains(Job.Events, "log|ERROR: " + Full.OutputPath + ": File too large"));
  EXPECT_TRUE(Contains(Job.Events, "done|") &&
              Job.Events.back().find(" error=1") != std::string::npos);
  EXPECT_FALSE(Contains(Job.Events, "log|Results written to"));
}

// An open refused for lack of descriptors is no row: it ends the run like a read failure.
TEST(WorkerFailure, NoDescriptorLeftEndsTheRun) {
  TTempDir Dir;
  const std::string A = Dir.Write("a.txt", Digits);
  const std::string Big = Dir.Write("big", "");
  fs::resize_file(Big, 8 << 20);  // large: the window is brought up to date before it is hashed
  const std::string List = Dir.Write("list.txt", A + "\n" + Big + "\n");
  const TJob Job = RunInChild(false, [&] {
    ::setenv("SUMBRIX_THREADS", "1", 1);
    return RunJob(Calculate(haMD5, List), [](const std::string& Event, THashThread&) {
      if (Event != "progress|1|2|big") return;
      const int Free = ::dup(0);  // the lowest free descriptor becomes the limit
      ::close(Free);
      const rlimit None{static_cast<rlim_t>(Free), static_cast<rlim_t>(Free)};
      ::setrlimit(RLIMIT_NOFILE, &None);
    });
  });
  ExpectWellFormed(Job);
  ASSERT_GE(Job.Events.size(), 2u);
  ExpectEvents(Lines(Job.Events.end() - 2, Job.Events.end()),
               {"log|ERROR: " + Big + ": Too many open files",
                Done(0, 2, 1, 0, 0, 0, 0, "", false, false) + " error=1"});
}

// A process may end right after OnDone while the worker is still on its way out.
TEST(WorkerLifetime, ProcessExitsRightAfterDone) {
  TTempDir Dir;
  const THashOptions O = Calculate(haCRC, Dir.Write("list.txt", Dir.Write("a.txt", Digits)));
  for (int I = 0; I < 20; ++I) {
    WaitForWorkersToExit();
    std::fflush(nullptr);
    const pid_t Pid = ::fork();
    if (Pid == 0) {
      RunJob(O, {}, false);
      std::exit(0);
    }
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0)
        << "run " << I << " status " << Status;
  }
}

// ---- verify ----

TEST(WorkerVerify, MixedChecksumFile) {
  TTempDir Dir;
  const std::string A = Dir.Write("a.txt", Digits);
  const std::string E = Dir.Write("e.txt", "");
  const std::string Changed = Dir.Write("changed.txt", "new content");
  const std::string Gone = Dir.Path("gone.txt");
  const std::string Folder = Dir.Path("sub");
  fs::create_directory(Folder);
  std::string Md5Lower = Md5(Digits);
  for (char& Ch : Md5Lower) Ch = static_cast<char>(std::tolower(static_cast<unsigned char>(Ch)));
  const Lines File = {
      "KELM Checksum Calculator v3.0",         // skipped: not a record
      "Generated: 2024-01-02 03:04:05",        // skipped
      "",                                      // skipped
      CrcDigits + " *" + A,                    // 4 good (KELM CRC)
      "  " + Md5Lower + "   *  " + A + "\t",   // 5 good (MD5, lower case, loose spacing)
      Sha512("") + " *" + E,                   // 6 good (SHA-512)
      Sha512("old content") + " *" + Changed,  // 7 bad
      CrcEmpty + " *" + Gone,                  // 8 missing
      "12345 *" + A,                           // 9 invalid
      Md5(Digits) + " *" + Folder,             // 10 missing: a folder is no file
      "000000000009 *" + A,                    // 11 size token of a 9-byte file
      Md5("x") + " *" + Changed,               // 12 bad
  };
  std::string Text;
  for (size_t I = 0; I < File.size(); ++I) Text += File[I] + (I % 2 ? "\n" : "\r\n");
  const std::string Sums = Dir.Write("sums.md5", Text);

  const TJob Job = RunJob(Verify(Sums));
  const Lines Expected = {
      "log|KELM Checksum Calculator v3.0",
      "log|Operation: VERIFY",
      "log|Verify file: " + Sums,
      "log|Verifying 12 line(s) from sums.md5",
      "progress|0|12|",
      "progress|1|12|",
      "progress|2|12|",
      "progress|3|12|",
      "result|1|1|" + CrcDigits + "|" + A + "|GOOD",
      "progress|4|12|",
      "progress|4|12|",
      "result|2|1|" + Md5Lower + "|" + A + "|GOOD",
      "progress|5|12|",
      "progress|5|12|",
      "result|3|1|" + Sha512("") + "|" + E + "|GOOD",
      "progress|6|12|",
      "progress|6|12|",
      "progress|6|12|changed.txt  100%" /* in-file progress keeps the item's position */,
      "result|4|2|" + Sha512("old content") + "|" + Changed + "|BAD",
      "progress|7|12|",
      "progress|7|12|",
      "result|5|3|" + CrcEmpty + "|" + Gone + "|MISSING",
      "progress|8|12|",
      "progress|8|12|",
      "result|6|4|12345|" + A + "|INVALID HASH",
      "progress|9|12|",
      "result|7|3|" + Md5(Digits) + "|" + Folder + "|MISSING",
      "progress|10|12|",
      "progress|10|12|",
      "result|8|1|000000000009|" + A + "|GOOD",
      "progress|11|12|",
      "progress|11|12|",
      "result|9|2|" + Md5("x") + "|" + Changed + "|BAD",
      "progress|12|12|",
      "log|",
      "log|Good: 4   Bad: 2   Missing: 2   Invalid: 1",
      "log|Failed:",
      "log|   " + Changed,
      "log|   " + Changed,
      "log|Missing:",
      "log|   " + Gone,
      "log|   " + Folder,
      "progress|12|12|",
      "log|Running time: #",
      Done(1, 12, 9, 4, 2, 2, 1, "", false, false),
  };
  ExpectEvents(Job.Events, Expected);
  ExpectWellFormed(Job);
}

TEST(WorkerVerify, ChecksumFileMissingOrUnreadable) {
  TTempDir Dir;
  const std::string Locked = Dir.Write("locked.txt", CrcDigits + " *x\n");
  fs::permissions(Locked, fs::perms::none);
  struct TCase {
    std::string Path;
    bool AsNobody;
    std::string Verdict;  // the first event after "Verify file: "
    std::string Done;
  };
  const TCase Cases[] = {
      {Dir.Path("none.txt"), false, "log|ERROR: verify file not found: " + Dir.Path("none.txt"),
       Done(1, 0, 0, 0, 0, 0, 0, "", true, false)},
      {Dir.Path(""), false, "log|ERROR: verify file not found: " + Dir.Path(""),
       Done(1, 0, 0, 0, 0, 0, 0, "", true, false)},
      {"/proc/self/mem", false,
       "log|ERROR: could not read verify file: /proc/self/mem: Input/output error",
       Done(1, 0, 0, 0, 0, 0, 0, "", true, false)},
      {Locked, true, "log|ERROR: could not read verify file: " + Locked + ": *",
       Done(1, 0, 0, 0, 0, 0, 0, "", true, false)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Path);
    const THashOptions O = Verify(C.Path);
    const TJob Job = C.AsNobody ? RunInChild(true, [&] { return RunJob(O); }) : RunJob(O);
    ExpectWellFormed(Job);
    ASSERT_GE(Job.Events.size(), 4u);
    const Lines After(Job.Events.begin() + 3, Job.Events.end());
    ExpectEvents(After, {C.Verdict, "progress|0|0|", "log|Running time: #", C.Done});
  }
}

// A checksum file without a single record line checked nothing: the totals stay, a warning
// follows them and the job counts as failed. A record whose token fits no form is still a record.
TEST(WorkerVerify, NoRecordLinesFailTheJob) {
  TTempDir Dir;
  const std::string A = Dir.Write("a.txt", Digits);
  const std::string Md5A = Md5(Digits);
  struct TCase {
    const char* Name;
    std::string Content;
    int Lines;
    int Invalid;  // records with an unclassifiable token: then the job passes
  };
  const TCase Cases[] = {
      {"empty.txt", "", 0, 0},
      {"blank.txt", "\r\n  \n\t\n", 3, 0},
      {"textmode.md5", Md5A + "  " + A + "\n" + Md5A + "  " + A + "\n", 2, 0},
      {"bsd.md5", "MD5 (" + A + ") = " + Md5A + "\n", 1, 0},
      {"passwd", "root:x:0:0:root:/root:/bin/bash\nuser:x:1000:1000:A User,,,:/home/user:/bin/sh\n",
       2, 0},
      {"header.txt",
       "KELM Checksum Calculator v3.0\r\nGenerated: 2024-01-02 03:04:05\r\nAlgorithm: MD5\r\n\r\n",
       4, 0},
      {"invalid.txt", "12345 *" + A + "\n", 1, 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Sums = Dir.Write(C.Name, C.Content);
    const TJob Job = RunJob(Verify(Sums));
    ExpectWellFormed(Job);
    const std::string Totals =
        "log|Good: 0   Bad: 0   Missing: 0   Invalid: " + std::to_string(C.Invalid);
    const std::string Warning = "log|WARNING: no checksum records found in " + Sums;
    const auto Has = [&](const std::string& Event) {
      return std::find(Job.Events.begin(), Job.Events.end(), Event) != Job.Events.end();
    };
    EXPECT_TRUE(Has("log|Verifying " + std::to_string(C.Lines) + " line(s) from " + C.Name));
    ASSERT_GE(Job.Events.size(), 4u);
    const bool Failed = C.Invalid == 0;
    Lines Tail = {"log|", Totals};
    if (Failed) Tail.push_back(Warning);
    Tail.push_back("progress|" + std::to_string(C.Lines) + "|" + std::to_string(C.Lines) + "|");
    Tail.push_back("log|Running time: #");
    Tail.push_back(Done(1, C.Lines, C.Invalid, 0, 0, 0, C.Invalid, "", Failed, false));
    ExpectEvents(Lines(Job.Events.end() - static_cast<long>(Tail.size()), Job.Events.end()), Tail);
    EXPECT_EQ(Has(Warning), Failed);
  }
}

}  // namespace

// The checksum file is only ever a regular file that no other run is writing; a folder the scan
// cannot read is named in the log; the in-file progress of a file that reports size 0 is thinned.
TEST(WorkerTrust, OutputFilesScanFailuresAndThinning) {
  TTempDir Dir;
  const std::string List = Dir.Write("list.txt", Dir.Write("a.txt", Digits) + "\n");
  ::mkfifo(Dir.Path("fifo.txt").c_str(), 0644);
  platform::TWriteFile Held;
  ASSERT_TRUE(Held.Create(Dir.Path("held.txt")));
  Held.Write("kept", 4);
  Held.Flush();
  fs::create_directory(Dir.Path("folder.txt"));
  const std::pair<std::string, std::string> Refused[] = {
      {Dir.Path("fifo.txt"), "not a regular file"},
      {Dir.Path("folder.txt"), "not a regular file"},
      {"/dev/null", "not a regular file"},
      {Dir.Path("held.txt"), "Device or resource busy"},
      {Dir.Path("no such folder/out.txt"), "No such file or directory"},
  };
  for (const auto& [Out, Why] : Refused) {
    THashOptions O = Calculate(haCRC, List);
    O.WriteResults = true;
    O.OutputPath = Out;
    const TJob Job = RunJob(O);
    ExpectWellFormed(Job);
    EXPECT_TRUE(
        Contains(Job.Events, "log|WARNING: could not open output file: " + Out + ": " + Why))
        << Out;
    EXPECT_TRUE(Contains(Job.Events, "result|1|0|" + CrcDigits)) << Out;
  }
  EXPECT_EQ(Dir.ReadBytes("held.txt"), "kept");

  // A folder whose path is longer than the system takes whole: scanned like any other, its file
  // hashed. A folder that cannot be read is named in the log.
  const std::string Long(250, 'd');
  std::string Deep = Dir.Path("deep");
  fs::create_directory(Deep);
  int Fd = ::open(Deep.c_str(), O_RDONLY | O_DIRECTORY);
  while (Deep.size() < 4200) {
    ASSERT_EQ(::mkdirat(Fd, Long.c_str(), 0755), 0);
    const int Next = ::openat(Fd, Long.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(Fd);
    Fd = Next;
    Deep += "/" + Long;
  }
  const int Bottom = ::openat(Fd, "f.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(::write(Bottom, Digits.data(), Digits.size()), static_cast<ssize_t>(Digits.size()));
  ::close(Bottom);
  ::close(Fd);
  fs::create_directory(Dir.Path("locked"));
  fs::permissions(Dir.Path("locked"), fs::perms::none);
  THashOptions Scan;
  Scan.InputPath = Dir.Path("deep/*");
  Scan.Recursive = true;
  const TJob Job = RunJob(Scan);
  std::system(("rm -rf '" + Dir.Path("deep") + "'").c_str());
  ExpectWellFormed(Job);
  EXPECT_TRUE(Contains(Job.Events, "result|1|0|" + CrcDigits + "|" + Deep + "/f.txt|CRC"));
  EXPECT_FALSE(Contains(Job.Events, "log|WARNING: could not read folder: "));
  Scan.InputPath = Dir.Path("*");
  const TJob Locked = RunInChild(true, [&] { return RunJob(Scan); });
  ExpectWellFormed(Locked);
  EXPECT_TRUE(Contains(Locked.Events, "log|WARNING: could not read folder: " + Dir.Path("locked") +
                                          ": Permission denied"));

  // /proc/kallsyms reports size 0 and reads as many blocks.
  if (!platform::FileExists("/proc/kallsyms")) GTEST_SKIP() << "no /proc/kallsyms";
  const auto Started = std::chrono::steady_clock::now();
  const TJob Proc = RunJob(Calculate(haSHA512, Dir.Write("proc.txt", "/proc/kallsyms\n")));
  const auto Ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - Started)
                      .count();
  ExpectWellFormed(Proc);
  size_t Reports = 0;
  for (const auto& E : Proc.Events)
    if (E.rfind("progress|0|1|kallsyms  ", 0) == 0) {
      ++Reports;
      EXPECT_EQ(E, "progress|0|1|kallsyms  0%");
    }
  EXPECT_LE(static_cast<long long>(Reports), Ms / 100 + 1);
}
