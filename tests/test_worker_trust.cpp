// Tests of the hash worker, what the worker trusts of the file system: checksum files that are no
// regular file or are being written, folders it cannot read or whose path is very long, files that
// report size 0. Each job runs from a test main thread that serves the worker's hand-overs
// (worker_job.h).
#include "worker_job.h"

namespace {

using namespace workertest;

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

}  // namespace
