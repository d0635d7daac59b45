// Tests of the hash worker, failures that end a run (read failures, a failing handler, a full disk,
// no descriptor left), and a process that ends right after OnDone. Each job runs from a test main
// thread that serves the worker's hand-overs (worker_job.h).
#include "worker_job.h"

#include <csignal>

namespace {

using namespace workertest;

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

// A file-size limit met inside the checksum file, in a process that starts as the window does
// from a shell that left the limit's signal at its default action: the job fails with "File too
// large" and the file keeps whole records only, instead of the process ending by the signal.
TEST(WorkerFailure, FileSizeLimitFailsTheJobAndKeepsWholeRecords) {
  TTempDir Dir;
  std::string List;
  for (int I = 0; I < 400; ++I)
    List += Dir.Write("f" + std::to_string(I), std::to_string(I)) + "\n";
  THashOptions Options = Calculate(haMD5, Dir.Write("list.txt", List));
  Options.WriteResults = true;
  Options.OutputPath = Dir.Path("sums.txt");
  const TJob Job = RunInChild(false, [&] {
    std::signal(SIGXFSZ, SIG_DFL);
    platform::LetWritesPastTheSizeLimitFail();  // the window's first step
    testsupport::TNoFileGrowth Limit(20000);    // past the first write-out of the buffer
    return RunJob(Options);
  });
  ExpectWellFormed(Job);
  EXPECT_TRUE(Contains(Job.Events, "log|ERROR: " + Options.OutputPath + ": File too large"));
  EXPECT_TRUE(Job.Events.back().find(" error=1") != std::string::npos) << Job.Events.back();
  const std::string Bytes = Dir.ReadBytes("sums.txt");
  ASSERT_FALSE(Bytes.empty());
  EXPECT_LE(Bytes.size(), 20000u);
  EXPECT_EQ(Bytes.substr(Bytes.size() - 2), "\r\n") << "the file ends in part of a record";
  size_t Records = 0;
  for (size_t At = 0; (At = Bytes.find(" *", At)) != std::string::npos; ++At) ++Records;
  EXPECT_GT(Records, 0u);
  EXPECT_LT(Records, 400u);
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

}  // namespace
