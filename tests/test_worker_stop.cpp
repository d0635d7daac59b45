// Tests of the hash worker, a stop asked for from an event's handler: between files, inside a large
// file, during the end lists of a verify job. Each job runs from a test main thread that serves the
// worker's hand-overs (worker_job.h).
#include "worker_job.h"

namespace {

using namespace workertest;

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
    std::string StopAt;   // prefix of the event whose handler asks for the stop
    Lines Rows;           // every result row of the run
    std::string Reached;  // the last progress: how far the run got
  };
  const TCase Cases[] = {
      {"before the first file", Calculate(haCRC, List), "status|", {}, "progress|0|3|"},
      {"between files",
       Calculate(haCRC, List),
       "result|1|",
       {"result|1|0|" + CrcDigits + "|" + A + "|CRC"},
       "progress|1|3|"},
      {"inside a SHA-512 file",
       Calculate(haSHA512, List),
       "progress|1|3|big.bin  ",
       {"result|1|0|" + Sha512(Digits) + "|" + A + "|SHA-512"},
       "progress|1|3|"},
      {"before an MD5 file, which is finished",
       Calculate(haMD5, List),
       "progress|1|3|big.bin",
       {"result|1|0|" + Md5(Digits) + "|" + A + "|MD5",
        "result|2|0|" + Md5Big + "|" + Big + "|MD5"},
       "progress|2|3|"},
      {"verify inside a SHA-512 file",
       Verify(Sums),
       "progress|1|3|big.bin  ",
       {"result|1|1|" + Sha512(Digits) + "|" + A + "|GOOD"},
       "progress|1|3|"},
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
    EXPECT_EQ(Job.Events[N - 3], C.Reached);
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

}  // namespace
