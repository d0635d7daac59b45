// Tests of the hash worker, how a job's events reach the main thread: several events to a
// hand-over, the worker waiting for the whole batch, and in-file progress thinned. Each job runs
// from a test main thread that serves the worker's hand-overs (worker_job.h).
#include "worker_job.h"

namespace {

using namespace workertest;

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
  Receiver.DeliverBatch = [=](TMainQueue& Main, const std::function<void()>& Step) {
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

}  // namespace
