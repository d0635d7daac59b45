// Cost of the hash worker's blocking hand-over to the main thread: a calculate job over 20,000
// small files, with a main thread that runs the hand-overs and does nothing in its handlers,
// beside the console program's calculate run over the same files (sumbrix -crc|-sha512 -r DIR,
// output to /dev/null), and the bare hand-over of empty steps. Counters: handovers is the number
// of synchronised calls of one worker job (events go over in batches); peak_rss_MiB is the
// process's peak resident memory during the worker jobs (peak reset before them);
// console_maxrss_MiB is the console process's peak. SUMBRIX_CONSOLE in the environment
// overrides the console program's path.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "test_support.h"
#include "uhashthread.h"
#include "worker_runner.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testsupport::TMainQueue;

constexpr int FolderCount = 20;
constexpr int FilesPerFolder = 1000;
constexpr size_t FileSize = 4096;

// The files: FolderCount folders of FilesPerFolder files of FileSize bytes, made once.
class TTree {
public:
  TTree() {
    std::string Content(FileSize, '\0');
    uint32_t Seed = 12345;
    for (int F = 0; F < FolderCount; ++F) {
      const std::string Folder = FDir / ("d" + std::to_string(F));
      fs::create_directory(Folder);
      for (int I = 0; I < FilesPerFolder; ++I) {
        for (char& C : Content) C = static_cast<char>((Seed = Seed * 1103515245u + 12345u) >> 24);
        std::ofstream(Folder + "/f" + std::to_string(I) + ".bin", std::ios::binary) << Content;
      }
    }
  }
  const std::string& Path() const { return FDir.Path(); }

private:
  testsupport::TTempDir FDir;
};

const TTree& Tree() {
  static const TTree Files;
  return Files;
}

// Runs one worker job; Deliveries counts the synchronised calls it made.
int32_t RunWorkerJob(THashAlgo Algo, int64_t& Deliveries) {
  THashOptions Options;
  Options.Algorithm = Algo;
  Options.InputPath = Tree().Path();
  Options.Recursive = true;
  auto Queue = std::make_shared<TMainQueue>();
  auto Calls = std::make_shared<std::atomic<int64_t>>(0);
  testsupport::TWorkerEvents Events(Queue);
  Events.DeliverBatch = [Calls](TMainQueue& Main, const std::function<void()>& Step) {
    ++*Calls;
    Main.Post(Step);
  };
  bool Finished = false;
  int32_t Processed = 0;
  Events.Done = [&](const THashSummary& Summary) {
    Processed = Summary.Processed;
    Finished = true;
  };
  auto* Thread = new THashThread(Options, Events);
  Thread->Start();
  Queue->RunUntil(Finished);
  while (Queue.use_count() > 2) std::this_thread::yield();  // the worker is on its way out
  Deliveries = Calls->load();
  return Processed;
}

// Peak resident memory of this process in KiB (VmHWM), and its reset.
long PeakRssKiB() {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line))
    if (Line.rfind("VmHWM:", 0) == 0) return std::atol(Line.c_str() + 6);
  return 0;
}

void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string ConsolePath() {
  const char* Override = std::getenv("SUMBRIX_CONSOLE");
  return Override ? Override : SUMBRIX_CONSOLE_EXE;
}

// Runs the console's calculate run with standard output and error to /dev/null; returns the
// child's peak resident memory in KiB.
long RunConsole(THashAlgo Algo) {
  const std::string Exe = ConsolePath();
  std::string Option = Algo == haCRC ? "-crc" : "-sha512";
  std::string Recurse = "-r";
  std::string Dir = Tree().Path();
  char* Argv[] = {const_cast<char*>(Exe.c_str()), Option.data(), Recurse.data(), Dir.data(),
                  nullptr};
  posix_spawn_file_actions_t Actions;
  ::posix_spawn_file_actions_init(&Actions);
  ::posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t Pid = 0;
  const int Rc = ::posix_spawn(&Pid, Exe.c_str(), &Actions, nullptr, Argv, environ);
  ::posix_spawn_file_actions_destroy(&Actions);
  if (Rc != 0) throw std::runtime_error("cannot start " + Exe);
  int Status = 0;
  rusage Usage{};
  ::wait4(Pid, &Status, 0, &Usage);
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
    throw std::runtime_error(Exe + " failed with status " + std::to_string(Status));
  return Usage.ru_maxrss;
}

void BM_Worker(benchmark::State& State) {
  const auto Algo = static_cast<THashAlgo>(State.range(0));
  Tree();
  ResetPeakRss();
  int64_t Deliveries = 0;
  for (auto _ : State) {
    const int32_t Processed = RunWorkerJob(Algo, Deliveries);
    if (Processed != FolderCount * FilesPerFolder) State.SkipWithError("not every file hashed");
  }
  State.counters["peak_rss_MiB"] = static_cast<double>(PeakRssKiB()) / 1024.0;
  State.counters["files"] = FolderCount * FilesPerFolder;
  State.counters["handovers"] = static_cast<double>(Deliveries);
  State.SetLabel(HashName(Algo));
}

void BM_Console(benchmark::State& State) {
  const auto Algo = static_cast<THashAlgo>(State.range(0));
  Tree();
  long MaxRss = 0;
  for (auto _ : State) MaxRss = std::max(MaxRss, RunConsole(Algo));
  State.counters["console_maxrss_MiB"] = static_cast<double>(MaxRss) / 1024.0;
  State.counters["files"] = FolderCount * FilesPerFolder;
  State.SetLabel(HashName(Algo));
}

// The bare hand-over: a thread posting empty steps to the main thread, one at a time.
void BM_BatchDelivery(benchmark::State& State) {
  const int64_t Steps = State.range(0);
  for (auto _ : State) {
    auto Queue = std::make_shared<TMainQueue>();
    bool Finished = false;
    std::thread Poster([&] {
      const std::function<void()> Nothing = [] {};
      for (int64_t I = 1; I < Steps; ++I) Queue->Post(Nothing);
      Queue->Post([&] { Finished = true; });
    });
    Queue->RunUntil(Finished);
    Poster.join();
  }
  State.SetItemsProcessed(State.iterations() * Steps);
}

}  // namespace

BENCHMARK(BM_BatchDelivery)->Arg(60000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Worker)->Arg(haCRC)->Arg(haSHA512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Console)->Arg(haCRC)->Arg(haSHA512)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
