// The console program under resource limits and with every kind of thread-count setting: a run
// with many threads and few file descriptors, or little address space, gives the verdicts of one
// thread; where not even one file can be opened, it says so and fails; memory that runs out after
// the input was read blames no file; a SUMBRIX_THREADS that is not a count from 1 to 64 is named
// on standard error and the default is used.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "console_runner.h"
#include "test_support.h"

using namespace testsupport;

namespace {

using namespace std::chrono_literals;

// Standard output (date line masked) and exit status of sumbrix run by sh in Dir after Setup
// (shell commands: ulimit, variables); the streams are redirected before Setup, so a low
// descriptor limit leaves the shell nothing to open. Standard error goes to ErrFile.
std::string RunWith(const TTempDir& Dir, const std::string& Setup, const std::string& Args,
                    const std::string& ErrFile = "/dev/null") {
  const std::string Status = Shell("cd '" + Dir.Path() + "' && sh -c \"exec >'" + Dir / "out" +
                                   "' 2>'" + ErrFile + "' </dev/null; " + Setup + "; exec '" +
                                   SUMBRIX_CONSOLE_EXE + "' " + Args + "\"; echo \"status $?\"");
  return MaskDate(ReadFile(Dir / "out")) + Status;
}

// Exit status of sumbrix Args run in Dir with one thread under ulimit -v Limit (KiB, or
// "unlimited"), standard output and error to OutFile and ErrFile.
int StatusUnder(const TTempDir& Dir, const std::string& Limit, const std::string& Threads,
                const std::string& Args, const std::string& OutFile = "/dev/null",
                const std::string& ErrFile = "/dev/null") {
  return std::stoi(Shell("cd '" + Dir.Path() + "' && sh -c \"exec >'" + OutFile + "' 2>'" +
                         ErrFile + "' </dev/null; ulimit -v " + Limit +
                         "; export SUMBRIX_THREADS=" + Threads + "; exec '" + SUMBRIX_CONSOLE_EXE +
                         "' " + Args + "\"; echo $?"));
}

// The least address-space limit in KiB, to 64 KiB, under which sumbrix Args exits 0 with one
// thread; 0 when 64 MiB are not enough.
size_t LeastLimitForOneThread(const TTempDir& Dir, const std::string& Args) {
  size_t Fails = 4096, Fits = 65536;
  if (StatusUnder(Dir, std::to_string(Fits), "1", Args) != 0) return 0;
  while (Fits - Fails > 64) {
    const size_t Mid = (Fails + Fits) / 2;
    (StatusUnder(Dir, std::to_string(Mid), "1", Args) == 0 ? Fits : Fails) = Mid;
  }
  return Fits;
}

class ConsoleLimits : public ::testing::Test {
protected:
  void SetUp() override {
    ::mkdir((Dir / "d").c_str(), 0755);
    for (int I = 0; I < 300; ++I)
      WriteFile(Dir / ("d/f" + std::to_string(I)), RandomBytes(20000 + I, I));
    ASSERT_EQ(Shell("cd '" + Dir.Path() + "' && SUMBRIX_THREADS=1 '" + SUMBRIX_CONSOLE_EXE +
                    "' -md5 d > sums.txt 2>/dev/null; echo $?"),
              "0\n");
  }
  TTempDir Dir;
};

}  // namespace

// With 2 or 64 threads and two descriptors to spare, helpers (and the caller's own lanes) that
// cannot open their file leave it to the others: every verdict and token is the one-thread run's,
// and nothing reaches standard error.
TEST_F(ConsoleLimits, FewDescriptorsGiveTheOneThreadVerdicts) {
#ifdef SUMBRIX_SANITIZED
  GTEST_SKIP() << "the sanitizers' own checks need descriptors (the pipeline tests cover this)";
#endif
  for (const char* Args : {"-vsums.txt", "-sha512 -r d", "-md5 d"}) {
    SCOPED_TRACE(Args);
    const std::string One = RunWith(Dir, "export SUMBRIX_THREADS=1", Args);
    ASSERT_NE(One.find("status 0"), std::string::npos);
    for (const char* Threads : {"2", "64"}) {
      SCOPED_TRACE(std::string("threads ") + Threads);
      EXPECT_EQ(RunWith(Dir, std::string("ulimit -n 5; export SUMBRIX_THREADS=") + Threads, Args,
                        Dir / "err"),
                One);
      EXPECT_EQ(ReadFile(Dir / "err").find("sumbrix:"), std::string::npos) << ReadFile(Dir / "err");
    }
  }
}

// A folder scan short of descriptors has helpers give theirs back and tries again: a tree with
// a folder chain longer than the path limit and one of many folders list every file at any
// thread count, as one thread does with descriptors to spare. Where not even the first folder
// can be opened (output.txt took the last descriptor), the run fails with the system's message
// instead of finding no files.
TEST_F(ConsoleLimits, AScanShortOfDescriptorsListsEveryFileOrFails) {
#ifdef SUMBRIX_SANITIZED
  GTEST_SKIP() << "the sanitizers' own checks need descriptors";
#endif
  ::mkdir((Dir / "R").c_str(), 0755);
  for (int I = 0; I < 64; ++I) WriteFile(Dir / ("R/f" + std::to_string(I) + ".big"), "x");
  int Fd = ::open((Dir / "R").c_str(), O_RDONLY | O_DIRECTORY);
  for (int I = 0; I < 45; ++I) {  // 4,500 bytes of folder names
    const std::string Name(99, 'c');
    ASSERT_EQ(::mkdirat(Fd, Name.c_str(), 0755), 0);
    const int Next = ::openat(Fd, Name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(Fd);
    Fd = Next;
  }
  for (const char* Name : {"d1.big", "d2.big", "d3.big"})
    ::close(::openat(Fd, Name, O_CREAT | O_WRONLY, 0644));
  ::close(Fd);
  for (int I = 0; I < 300; ++I) {
    const std::string Sub = Dir / ("R/m" + std::to_string(I % 20));
    ::mkdir(Sub.c_str(), 0755);
    ::mkdir((Sub + "/n" + std::to_string(I)).c_str(), 0755);
    WriteFile(Sub + "/n" + std::to_string(I) + "/g.big", std::to_string(I));
  }
  const std::string Args = "-crc -r 'R/*.big'";
  // Descriptors the test was given (a test runner's log) would count against the limit.
  const char* const Inherited = "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ";
  const std::string One = RunWith(Dir, "export SUMBRIX_THREADS=1", Args);
  ASSERT_NE(One.find("status 0"), std::string::npos);
  ASSERT_EQ(std::count(One.begin(), One.end(), '\n'), 64 + 3 + 300 + 6) << One;
  for (const char* Limit : {"5", "6", "8"})
    for (const char* Threads : {"1", "2", "4", "64"}) {
      SCOPED_TRACE(std::string("ulimit -n ") + Limit + ", threads " + Threads);
      EXPECT_EQ(RunWith(Dir,
                        std::string(Inherited) + "ulimit -n " + Limit +
                            "; export SUMBRIX_THREADS=" + Threads,
                        Args, Dir / "err"),
                One);
      EXPECT_EQ(ReadFile(Dir / "err").find("sumbrix:"), std::string::npos) << ReadFile(Dir / "err");
    }
  const std::string Failed =
      RunWith(Dir, std::string(Inherited) + "ulimit -n 4; export SUMBRIX_THREADS=1",
              "-crc -o " + Args, Dir / "err");
  EXPECT_NE(Failed.find("status 1"), std::string::npos) << Failed;
  EXPECT_EQ(Failed.find("No matching files found!"), std::string::npos) << Failed;
  EXPECT_NE(ReadFile(Dir / "err").find(": Too many open files\n"), std::string::npos);
  Shell("rm -rf '" + Dir / "R" + "'");  // deeper than the test folder's own clean-up reaches
}

// With 8 or 64 threads in 60 MB of address space, helpers that cannot start or cannot get memory
// leave their files to the others: the run completes as one thread does.
TEST_F(ConsoleLimits, LittleAddressSpaceGivesTheOneThreadOutput) {
#ifdef SUMBRIX_SANITIZED
  GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#else
  for (const char* Args : {"-vsums.txt", "-md5 d"}) {
    SCOPED_TRACE(Args);
    const std::string One = RunWith(Dir, "export SUMBRIX_THREADS=1", Args);
    for (const char* Threads : {"8", "64"})
      EXPECT_EQ(
          RunWith(Dir, std::string("ulimit -v 60000; export SUMBRIX_THREADS=") + Threads, Args),
          One)
          << Threads << " threads";
  }
#endif
}

// A limit that one thread fits with 1 to 4 MiB to spare: 64 threads asked for give the output and
// status of one, in a scanning run, a list run and a verify run. Helpers start only while memory
// is left for them and for the run's own structures, and make way when the run needs more.
TEST_F(ConsoleLimits, ThinAddressSpaceGivesTheOneThreadOutput) {
#ifdef SUMBRIX_SANITIZED
  GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#else
  std::string List;
  for (int I = 0; I < 300; ++I) List += "d/f" + std::to_string(I) + "\n";
  WriteFile(Dir / "list", List);
  for (const char* Args : {"-md5 -r d", "-md5 -@list", "-vsums.txt"}) {
    SCOPED_TRACE(Args);
    const std::string One = RunWith(Dir, "export SUMBRIX_THREADS=1", Args);
    ASSERT_NE(One.find("status 0"), std::string::npos);
    const size_t Least = LeastLimitForOneThread(Dir, Args);
    ASSERT_GT(Least, 0u);
    for (const size_t Spare : {1024, 2048, 4096})
      for (const char* Threads : {"1", "64"}) {
        const std::string Limit = std::to_string(Least + Spare);
        EXPECT_EQ(RunWith(Dir, "ulimit -v " + Limit + "; export SUMBRIX_THREADS=" + Threads, Args,
                          Dir / "err"),
                  One)
            << Threads << " threads, ulimit -v " << Limit << ": " << ReadFile(Dir / "err");
      }
  }
#endif
}

// A run that runs out of memory after its checksum file was read blames no file: the records
// checked so far are kept, "sumbrix: Cannot allocate memory", exit status 1. The file is 200,000
// records of missing files, whose list outgrows the limit one thread just lacks.
TEST_F(ConsoleLimits, OutOfMemoryAfterReadingBlamesNoFile) {
#ifdef SUMBRIX_SANITIZED
  GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#else
  std::string Sums;
  for (int I = 0; I < 200000; ++I)
    Sums += "d41d8cd98f00b204e9800998ecf8427e *missing" + std::to_string(I) + "\n";
  WriteFile(Dir / "missing.sum", Sums);
  ASSERT_EQ(StatusUnder(Dir, "unlimited", "1", "-vmissing.sum"), 0);
  const size_t Least = LeastLimitForOneThread(Dir, "-vmissing.sum");
  ASSERT_GT(Least, 0u);
  for (const char* Threads : {"1", "64"}) {
    SCOPED_TRACE(std::string(Threads) + " threads");
    EXPECT_EQ(StatusUnder(Dir, std::to_string(Least - 1024), Threads, "-vmissing.sum", Dir / "out",
                          Dir / "err"),
              1);
    EXPECT_NE(ReadFile(Dir / "out").find(" *missing0 *MISSING\n"), std::string::npos);
    EXPECT_EQ(ReadFile(Dir / "err"), "sumbrix: Cannot allocate memory\n");
  }
#endif
}

// When no file can be opened at all (the limit lowered below the descriptors in use while the
// first file is hashed), the next file gets no verdict: its name and the system's message on
// standard error, exit status 1.
TEST_F(ConsoleLimits, NoDescriptorAtAllIsAnError) {
#ifdef SUMBRIX_SANITIZED
  GTEST_SKIP()
      << "the sanitizers' own checks need descriptors (the worker and engine tests cover this)";
#endif
  WriteFile(Dir / "big", "");
  ASSERT_EQ(::truncate((Dir / "big").c_str(), 1ll << 30), 0);  // sparse: a second of SHA-512
  WriteFile(Dir / "list", Dir / "big\n" + Dir / "d/f1\n");
  ::setenv("SUMBRIX_THREADS", "1", 1);
  const std::string Out = Dir / "out";
  const int OutFd = ::open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  TTerminal Err;  // where the progress is shown
  const pid_t Pid = StartSumbrix({"-sha512", "-@list"}, Dir.Path(), OutFd, Err.Path());
  ::close(OutFd);
  // The first progress report: the big file is open and being read.
  EXPECT_TRUE(Err.WaitFor("%", 3));
  const rlimit None{3, 3};
  EXPECT_EQ(::prlimit(Pid, RLIMIT_NOFILE, &None, nullptr), 0);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 1);
  const std::string Message = "sumbrix: " + Dir / "d/f1: Too many open files\n";
  const std::string E = Err.Close();
  EXPECT_EQ(E.substr(E.size() - std::min(E.size(), Message.size())), Message);
  const std::string O = ReadFile(Out);
  EXPECT_NE(O.find(" *" + Dir / "big\n"), std::string::npos) << O;  // the open file was finished
  EXPECT_EQ(O.find("d/f1"), std::string::npos) << O;                // and the next got no verdict
  ::unsetenv("SUMBRIX_THREADS");
}

// Any SUMBRIX_THREADS other than a count from 1 to 64 gives one line on standard error and the
// default run; a valid count gives none. The output is the same either way.
TEST_F(ConsoleLimits, ThreadSettingIsCheckedOnce) {
  const std::string Default = RunWith(Dir, "unset SUMBRIX_THREADS", "-md5 d");
  for (const char* Value : {"0", "-1", "abc", "", "65", "1x", "1", "64"}) {
    SCOPED_TRACE(std::string("\"") + Value + "\"");
    const bool Valid = std::string(Value) == "1" || std::string(Value) == "64";
    EXPECT_EQ(
        RunWith(Dir, std::string("export SUMBRIX_THREADS='") + Value + "'", "-md5 d", Dir / "err"),
        Default);
    const std::string Line = std::string("sumbrix: SUMBRIX_THREADS=\"") + Value +
                             "\" is not a count from 1 to 64; the default is used\n";
    EXPECT_EQ(ReadFile(Dir / "err").find("sumbrix:"), Valid ? std::string::npos : 0u);
    if (!Valid) EXPECT_EQ(ReadFile(Dir / "err").substr(0, Line.size()), Line);
    // One line, whatever the number of files, and nothing else (no terminal: no progress).
    EXPECT_EQ(ReadFile(Dir / "err"), Valid ? "" : Line);
  }
}
