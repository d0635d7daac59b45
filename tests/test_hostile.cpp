// Hostile input for the console and the engine: awkward file names, special files, link loops,
// huge and changing files, and failing streams. Each case asserts the exact outcome.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include "engine_support.h"
#include "console_runner.h"
#include "test_support.h"
#include "filelist.h"
#include "hashfile.h"
#include "hashkinds.h"
#include "platform/platform.h"
#include "textutil.h"
#include "verifyrecord.h"

using namespace testsupport;

namespace {

std::map<std::string, std::string> VerdictsByName(const std::string& VerifyOut) {
  std::map<std::string, std::string> V;
  size_t Pos = 0;
  while (Pos < VerifyOut.size()) {
    const size_t End = VerifyOut.find('\n', Pos);
    const std::string Line = VerifyOut.substr(Pos, End - Pos);
    Pos = End == std::string::npos ? VerifyOut.size() : End + 1;
    const size_t Verdict = Line.rfind(" *");
    const size_t Name = Line.find(" *");
    if (Verdict != std::string::npos && Verdict != Name)
      V[Line.substr(Name + 2, Verdict - Name - 2)] = Line.substr(Verdict + 2);
  }
  return V;
}

}  // namespace

TEST(Hostile, FileNamesRoundTripThroughChecksumFiles) {
  TTempDir Dir;
  ASSERT_EQ(::mkdir((Dir / "t").c_str(), 0755), 0);
  const std::string T = Dir / "t/";
  // Name, and what verifying the checksum file the console wrote says of it. A name with a line
  // end gets an escaped record, which its verdict line echoes; a name with a trailing blank is
  // hashed as found, but the reader trims the blank away from its record (the format's limit); a
  // record that says "Directory of" is not a record.
  struct Case {
    std::string Name;
    std::string Verdict;
    std::string Shown = "";  // the name as its verdict line shows it, when not as it is
  } Cases[] = {
      {"plain", "GOOD"},
      {" leading blank", "GOOD"},
      {"tab\tinside", "GOOD"},
      {"ast*risk", "GOOD"},
      {"com,ma", "GOOD"},
      {"quo\"te\"", "GOOD"},
      {"-dash", "GOOD"},
      {"\xff\xfe not utf-8 \xc3", "GOOD"},
      {"new\nline", "GOOD", "new\\nline"},
      {"carriage\rreturn", "GOOD", "carriage\\rreturn"},
      {"trailing blank ", "MISSING"},
      {"Directory of x", ""},
  };
  for (const auto& C : Cases) WriteFile(T + C.Name, C.Name);
  for (const char* Algo : {"-crc", "-md5", "-sha512"}) {
    SCOPED_TRACE(Algo);
    ASSERT_EQ(RunSumbrix({Algo, T}, Dir.Path(), Dir / "sums.txt").Status, 0);
    const TResult R = RunSumbrix({"-vsums.txt"}, Dir.Path());
    ASSERT_EQ(R.Status, 0);
    const auto V = VerdictsByName(R.Out);
    for (const auto& C : Cases) {
      const auto It = V.find(Trim(T + (C.Shown.empty() ? C.Name : C.Shown)));
      EXPECT_EQ(It == V.end() ? "" : It->second, C.Verdict) << C.Name;
    }
    // No record is split at a line end: the trimmed name is the only missing one; nothing is bad.
    EXPECT_EQ(V.count(T + "new"), 0u);
    EXPECT_EQ(V.count(T + "carriage"), 0u);
    EXPECT_NE(R.Out.find("\nFailed: 0\nMissing: 1\n"), std::string::npos) << R.Out;
  }
}

TEST(Hostile, SpecialFilesNamedDirectlyAreNeverOpened) {
  TTempDir Dir;
  ::mkfifo((Dir / "fifo").c_str(), 0644);
  int Sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un Addr{};
  Addr.sun_family = AF_UNIX;
  std::snprintf(Addr.sun_path, sizeof Addr.sun_path, "%s", (Dir / "sock").c_str());
  ASSERT_EQ(::bind(Sock, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr), 0);
  ::symlink("loop2", (Dir / "loop1").c_str());
  ::symlink("loop1", (Dir / "loop2").c_str());
  const std::vector<std::string> Names = {Dir / "fifo",   Dir / "sock",  "/dev/null", "/dev/zero",
                                          "/dev/urandom", Dir / "loop1", Dir.Path()};
  std::string List, Sums, Expected;
  for (const auto& N : Names) {
    List += N + "\n";
    Sums += "D41D8CD98F00B204E9800998ECF8427E *" + N + "\n";
  }
  WriteFile(Dir / "list", List);
  WriteFile(Dir / "sums", Sums);
  for (const char* Algo : {"-crc", "-md5", "-sha512"}) {
    const TResult R = RunSumbrix({Algo, "-@list"}, Dir.Path());
    EXPECT_EQ(R.Status, 0);
    for (const auto& N : Names)
      EXPECT_NE(R.Out.find("\nNOT FOUND *" + N + "\n"), std::string::npos) << N;
  }
  const TResult V = RunSumbrix({"-vsums"}, Dir.Path());
  EXPECT_EQ(V.Status, 0);
  EXPECT_NE(V.Out.find("\nFailed: 0\nMissing: 7\n"), std::string::npos) << V.Out;
  // Not even opened: a writer blocked opening the FIFO is never released (opening it would let
  // the writer on, and closing it again would kill the writer with SIGPIPE).
  const pid_t Writer = ::fork();
  if (Writer == 0) ::_exit(::open((Dir / "fifo").c_str(), O_WRONLY) >= 0 ? 0 : 1);
  for (const char* Algo : {"-crc", "-md5", "-sha512"}) RunSumbrix({Algo, "-@list"}, Dir.Path());
  RunSumbrix({"-vsums"}, Dir.Path());
  ::usleep(100 * 1000);
  EXPECT_EQ(::waitpid(Writer, nullptr, WNOHANG), 0) << "the FIFO was opened";
  ::kill(Writer, SIGKILL);
  ::waitpid(Writer, nullptr, 0);
  // Scanning the folder lists only the dangling loop links, which hash as not found.
  const TResult S = RunSumbrix({"-r", Dir.Path()}, Dir.Path());
  EXPECT_EQ(MaskDate(S.Out).find("NOT FOUND *" + Dir / "loop"), MaskDate(S.Out).find("NOT FOUND"));
  EXPECT_EQ(S.Out.find("fifo"), std::string::npos);
  EXPECT_EQ(S.Out.find("sock"), std::string::npos);
  ::close(Sock);
}

TEST(Hostile, LinksCannotMakeRecursionLoop) {
  TTempDir Dir;
  ::mkdir((Dir / "a").c_str(), 0755);
  WriteFile(Dir / "a/f", "x");
  ::symlink("..", (Dir / "a/up").c_str());
  ::symlink(Dir.Path().c_str(), (Dir / "a/root").c_str());
  ::symlink("a", (Dir / "self").c_str());
  std::vector<std::string> L;
  BuildFileList(Dir.Path(), true, L);
  EXPECT_EQ(L, (std::vector<std::string>{Dir / "a/f"}));
}

TEST(Hostile, HundredThousandEmptyFiles) {
  TTempDir Dir;
  for (int I = 0; I < 100000; ++I) {
    int Fd = ::open((Dir / std::to_string(I)).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(Fd, 0);
    ::close(Fd);
  }
  TTempDir OutDir;
  const TResult R = RunSumbrix({"-crc", Dir.Path()}, "/", OutDir / "sums.txt");
  EXPECT_EQ(R.Status, 0);
  const std::string Out = ReadFile(OutDir / "sums.txt");
  size_t Records = 0;
  for (size_t P = 0; (P = Out.find("CBC30402700000 *", P)) != std::string::npos; ++P) ++Records;
  EXPECT_EQ(Records, 100000u);
}

TEST(Hostile, FilesChangingBetweenListingAndHashing) {
  TTempDir Dir;
  for (const char* N : {"deleted", "truncated"}) WriteFile(Dir / N, std::string(100000, 'a'));
  WriteFile(Dir / "grown", std::string(300000, 'a'));  // longer than one read
  std::vector<std::string> L;
  BuildFileList(Dir.Path(), false, L);
  ASSERT_EQ(L.size(), 3u);
  ::unlink((Dir / "deleted").c_str());
  ::truncate((Dir / "truncated").c_str(), 10);
  for (THashAlgo Algo : {haCRC, haMD5, haSHA512})
    EXPECT_EQ(HashText(Algo, Dir / "deleted"), "NOT FOUND");
  WriteFile(Dir / "ten", std::string(10, 'a'));
  EXPECT_EQ(HashText(haSHA512, Dir / "truncated"), HashText(haSHA512, Dir / "ten"));
  // A file that grows while it is read: reading goes on to its new end.
  int64_t LastDone = 0, LastTotal = 0;
  bool Appended = false;
  const std::string Token =
      HashText(haSHA512, Dir / "grown", [&](const std::string& N, int64_t D, int64_t T) {
        if (!Appended) {
          std::ofstream(N, std::ios::app) << std::string(50000, 'b');
          Appended = true;
        }
        LastDone = D;
        LastTotal = T;
      });
  EXPECT_EQ(LastTotal, 300000);
  EXPECT_EQ(LastDone, 350000);
  WriteFile(Dir / "expected", std::string(300000, 'a') + std::string(50000, 'b'));
  EXPECT_EQ(Token, HashText(haSHA512, Dir / "expected"));
}

TEST(Hostile, SparseFileOverFourGiB) {
  TTempDir Dir;
  const int64_t Size = (int64_t{4} << 30) + 1;
  {
    int Fd = ::open((Dir / "big").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(::pwrite(Fd, "x", 1, Size - 1), 1);
    ::close(Fd);
  }
  EXPECT_EQ(FileSizeText(Dir / "big"), "4294967297");
  EXPECT_EQ(VerifyRecord("0000004294967297", Dir / "big").State, hsGood);
  EXPECT_EQ(VerifyRecord("0000004294967296", Dir / "big").State, hsBad);
  std::atomic<bool> Stop{true};
  int64_t Total = 0;
  EXPECT_EQ(
      HashText(
          haSHA512, Dir / "big", [&](const std::string&, int64_t, int64_t T) { Total = T; }, &Stop),
      "");
  EXPECT_EQ(Total, Size);
}

TEST(Hostile, FailingStreamsAndReadFailures) {
  TTempDir Dir;
  WriteFile(Dir / "a", "123456789");
  WriteFile(Dir / "list", "a\n/proc/self/mem\n");
  WriteFile(Dir / "sums", "CBC30402712739 */proc/self/mem\n");
  // Every run meets a read failure: one line on standard error, status 1.
  for (const auto& Args : std::vector<std::vector<std::string>>{{"/proc/self/mem"},
                                                                {"-md5", "/proc/self/mem"},
                                                                {"-sha512", "/proc/self/mem"},
                                                                {"-@list"},
                                                                {"-vsums"},
                                                                {"-@/proc/self/mem"},
                                                                {"-v/proc/self/mem"}}) {
    const TResult R = RunSumbrix(Args, Dir.Path());
    EXPECT_EQ(R.Status, 1) << Args.back();
    EXPECT_EQ(R.Err, "sumbrix: /proc/self/mem: Input/output error\n") << Args.back();
  }
  // output.txt on a full disk: the failure is reported, never success.
  {
    const std::string Run = "cd '" + Dir.Path() + "' && ulimit -f 0 && '" + SUMBRIX_CONSOLE_EXE +
                            "' -o a 2>&1 >/dev/null; echo \"status $?\"";
    EXPECT_EQ(Shell(Run), "sumbrix: output.txt: File too large\nstatus 1\n");
  }
  // Standard error full or closed: a run with nothing to tell there (no terminal, so no
  // progress) ends as ever; one whose message cannot be written ends with status 1.
  for (const char* Err : {"/dev/full", "-"}) {
    SCOPED_TRACE(Err);
    const TResult R = RunSumbrix({"a"}, Dir.Path(), "", Err);
    EXPECT_EQ(R.Status, 0);
    EXPECT_NE(R.Out.find("CBC30402712739 *" + Dir / "a\n"), std::string::npos) << R.Out;
    EXPECT_EQ(RunSumbrix({"-x", "a"}, Dir.Path(), "", Err).Status, 1);
    // The reason for a missing checksum file is told where it can be: the status stays 2.
    EXPECT_EQ(RunSumbrix({"-vmissing"}, Dir.Path(), "", Err).Status, 2);
  }
}

// Names the system would read otherwise: a NUL cuts a name short for the system, a scanned name
// may end in blanks, and a deleted working folder must not turn a relative name into "/".
TEST(Hostile, NamesAreTakenExactlyOrNotAtAll) {
  TTempDir Dir;
  WriteFile(Dir / "a", "123456789");
  const std::string Md5OfA = "25F9E794323B453885F5181F1B624D0B";
  const std::string Nul("\0", 1);
  // A name holding a NUL names no file, whatever precedes the NUL.
  for (const std::string& Name :
       {Dir / "a" + Nul + "/etc/passwd", Dir / "a" + Nul, "a" + Nul + "junk"}) {
    for (THashAlgo Algo : {haCRC, haMD5, haSHA512}) EXPECT_EQ(HashText(Algo, Name), "NOT FOUND");
    EXPECT_EQ(VerifyRecord(Md5OfA, Name).State, hsMissing);
  }
  WriteFile(Dir / "list", "a" + Nul + "junk\n");
  WriteFile(Dir / "sums", Md5OfA + " *a" + Nul + "/etc/passwd\r\n");
  EXPECT_NE(RunSumbrix({"-@list"}, Dir.Path()).Out.find("\nNOT FOUND *a" + Nul + "junk\n"),
            std::string::npos);
  const TResult V = RunSumbrix({"-vsums"}, Dir.Path());
  EXPECT_NE(V.Out.find(" *a" + Nul + "/etc/passwd *MISSING\n"), std::string::npos) << V.Out;
  EXPECT_NE(V.Out.find("\nFailed: 0\nMissing: 1\n"), std::string::npos) << V.Out;

  // Names the folder scan found are hashed as found, trailing blanks and all.
  ASSERT_EQ(::mkdir((Dir / "t").c_str(), 0755), 0);
  for (const char* Name : {"blank ", "tab\t", "both \t "})
    WriteFile(Dir / "t/" + Name, "123456789");
  const std::string Out = RunSumbrix({"-md5", Dir / "t"}, Dir.Path()).Out;
  for (const char* Name : {"blank ", "tab\t", "both \t "})
    EXPECT_NE(Out.find(Md5OfA + " *" + Dir / "t/" + Name + "\n"), std::string::npos) << Name;

  // A working folder that no longer exists expands no relative name.
  const std::string Gone = Dir / "gone";
  EXPECT_EQ(Shell("mkdir '" + Gone + "' && cd '" + Gone + "' && rmdir '" + Gone + "' && '" +
                  SUMBRIX_CONSOLE_EXE + "' -r '*' | tail -n 1; '" + SUMBRIX_CONSOLE_EXE + "' -@'" +
                  Dir / "rel" + "' | tail -n 1"),
            "No matching files found!\nError: Unable to open input file: " + Dir / "rel" + "\n");
}

// A tree deeper than the system takes in one path (PATH_MAX, 4096 bytes): every file is found,
// hashed and verified; nothing is NOT FOUND and no folder is reported unreadable.
TEST(Hostile, FilesBeyondPathMaxAreHashed) {
  TTempDir Dir;
  const std::string Component(200, 'd');
  std::string Path = Dir / "t";
  ASSERT_EQ(::mkdir(Path.c_str(), 0755), 0);
  int Fd = ::open(Path.c_str(), O_RDONLY | O_DIRECTORY);
  std::vector<std::string> Files;
  for (int Level = 0; Level < 25; ++Level) {
    ASSERT_EQ(::mkdirat(Fd, Component.c_str(), 0755), 0);
    const int Next = ::openat(Fd, Component.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(Fd);
    Fd = Next;
    Path += "/" + Component;
    if (Level == 10 || Level == 24) {
      const int F = ::openat(Fd, "f.txt", O_WRONLY | O_CREAT, 0644);
      ASSERT_EQ(::write(F, "123456789", 9), 9);
      ::close(F);
      Files.push_back(Path + "/f.txt");
    }
  }
  ::close(Fd);
  ASSERT_GT(Files.back().size(), 5000u);
  EXPECT_TRUE(platform::FileExists(Files.back()));
  EXPECT_EQ(platform::FileSize(Files.back()), 9);
  struct Case {
    const char* Algo;
    std::string Token;
  } Cases[] = {{"-crc", "CBC30402712739"},
               {"-md5", "25F9E794323B453885F5181F1B624D0B"},
               {"-sha512", HashText(haSHA512, Files[0])}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Algo);
    const TResult R = RunSumbrix({C.Algo, "-r", "-o", Dir / "t"}, Dir.Path());
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(R.Err.find("sumbrix: "), std::string::npos) << R.Err.substr(0, 300);
    for (const auto& F : Files)
      EXPECT_NE(R.Out.find("\n" + C.Token + " *" + F + "\n"), std::string::npos);
    const TResult V = RunSumbrix({"-voutput.txt"}, Dir.Path());
    EXPECT_EQ(V.Status, 0);
    for (const auto& F : Files) EXPECT_NE(V.Out.find(" *" + F + " *GOOD\n"), std::string::npos);
    EXPECT_NE(V.Out.find("\nFailed: 0\nMissing: 0\n"), std::string::npos);
  }
}

// output.txt is never the file the run reads, never one that another run writes, and never
// anything but a regular file; a run that cannot have it says so and goes on without it.
TEST(Hostile, OutputFileIsOnlyEverARegularFileOfItsOwn) {
  const std::string Record = "CBC30402712739 *a\r\n";
  platform::TWriteFile Held;
  struct Case {
    const char* What;
    std::vector<std::string> Args;
    std::function<void(const TTempDir&)> Setup;
    bool Opens;
    std::string Verdict;  // a line the run prints
  } Cases[] = {
      {"read as checksum file",
       {"-o", "-voutput.txt"},
       [&](const TTempDir& D) { WriteFile(D / "output.txt", Record); },
       false,
       "CBC30402712739 *a *GOOD"},
      {"read as list file under another name",
       {"-o", "-@names"},
       [&](const TTempDir& D) {
         WriteFile(D / "output.txt", "a\n");
         ::link((D / "output.txt").c_str(), (D / "names").c_str());
       },
       false,
       "CBC30402712739 *a"},
      {"written by another run",
       {"-o", "-@list"},
       [&](const TTempDir& D) {
         ASSERT_TRUE(Held.Create(D / "output.txt"));
         Held.Write("kept", 4);
         Held.Flush();
       },
       false,
       "CBC30402712739 *a"},
      {"a FIFO",
       {"-o", "-@list"},
       [](const TTempDir& D) { ::mkfifo((D / "output.txt").c_str(), 0644); },
       false,
       "CBC30402712739 *a"},
      {"a link to a device",
       {"-o", "-@list"},
       [](const TTempDir& D) { ::symlink("/dev/null", (D / "output.txt").c_str()); },
       false,
       "CBC30402712739 *a"},
      {"a link to a regular file",
       {"-o", "-@list"},
       [](const TTempDir& D) { ::symlink("real", (D / "output.txt").c_str()); },
       true,
       "CBC30402712739 *a"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TTempDir Dir;
    WriteFile(Dir / "a", "123456789");
    WriteFile(Dir / "list", "a\n");
    C.Setup(Dir);
    const bool Regular = platform::FileExists(Dir / "output.txt");
    const std::string Before = Regular ? ReadFile(Dir / "output.txt") : "";
    const TResult R = RunSumbrix(C.Args, Dir.Path());
    Held.Close();
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(R.Out.rfind("Error: Failed to open output file: output.txt\n", 0) == 0, !C.Opens)
        << R.Out;
    EXPECT_NE(R.Out.find("\n" + C.Verdict + "\n"), std::string::npos) << R.Out;
    if (C.Opens) {
      EXPECT_NE(ReadFile(Dir / "real").find("\r\n" + Record), std::string::npos);
    } else if (Regular) {
      EXPECT_EQ(ReadFile(Dir / "output.txt"), Before);
    }
  }
}

namespace {

// Sets the core file size limit of this process, and so of the programs it starts, to Bytes.
void LimitCoreFiles(rlim_t Bytes) {
  struct rlimit Limit {};
  ::getrlimit(RLIMIT_CORE, &Limit);
  Limit.rlim_cur = std::min(Bytes, Limit.rlim_max);
  ::setrlimit(RLIMIT_CORE, &Limit);
}

// The lines of Text that end in LineEnd, and whether nothing follows the last of them.
std::vector<std::string> WholeLines(const std::string& Text, const std::string& LineEnd,
                                    bool& Whole) {
  std::vector<std::string> Lines;
  size_t At = 0;
  for (size_t End; (End = Text.find(LineEnd, At)) != std::string::npos; At = End + LineEnd.size())
    Lines.push_back(Text.substr(At, End - At));
  Whole = At == Text.size();
  return Lines;
}

}  // namespace

// Ctrl-C, SIGTERM, a hang-up, SIGQUIT or a closed pipe during a -o run: output.txt and standard
// output keep the header and every finished record, the progress line is blanked, and the signal
// ends the program (SIGQUIT with its core dump, where the limit allows one).
TEST(Hostile, InterruptedRunKeepsFinishedRecords) {
  TTempDir Dir;
  std::string List;
  for (int I = 0; I < 100; ++I) {
    WriteFile(Dir / ("s" + std::to_string(I)), std::to_string(I));
    List += "s" + std::to_string(I) + "\n";
  }
  WriteFile(Dir / "big.bin", "");
  ::truncate((Dir / "big.bin").c_str(), 64ll << 30);
  WriteFile(Dir / "list", List + "big.bin\n");
  auto Records = [](const std::string& Text) {
    size_t N = 0;
    for (size_t At = 0; (At = Text.find(" *", At)) != std::string::npos; ++At) ++N;
    return N;
  };
  LimitCoreFiles(0);
  for (int Sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(Sig);
    ::unlink((Dir / "output.txt").c_str());
    const int Out = ::open((Dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    TTerminal Err;  // standard error on a terminal, where the progress is shown
    const pid_t Pid = StartSumbrix({"-sha512", "-o", "-@list"}, Dir.Path(), Out, Err.Path());
    ::close(Out);
    EXPECT_TRUE(Err.WaitFor("big.bin: "));
    ::kill(Pid, Sig);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    ASSERT_TRUE(WIFSIGNALED(Status));
    EXPECT_EQ(WTERMSIG(Status), Sig);
    const std::string Kept = ReadFile(Dir / "output.txt");
    EXPECT_EQ(Kept.rfind("KELM Checksum Calculator v3.0 by Quorvel\r\n", 0), 0u);
    EXPECT_EQ(Records(Kept), 100u);
    EXPECT_EQ(Kept.substr(Kept.size() - 7), " *s99\r\n");
    const std::string Shown = ReadFile(Dir / "stdout");
    EXPECT_EQ(Records(Shown), 100u);
    EXPECT_EQ(Shown.substr(Shown.size() - 6), " *s99\n");
    // The terminal shows every file's progress and blanking before the long file's progress,
    // and the blanking the interruption added.
    std::string Small;
    for (int I = 0; I < 100; ++I) Small += "\rs" + std::to_string(I) + ": 100.0%   " + Clear;
    const std::string Progress = Err.Close();
    EXPECT_EQ(Progress.substr(0, Small.size() + 10), Small + "\rbig.bin: ");
    EXPECT_EQ(Progress.substr(Progress.size() - Clear.size()), Clear);
  }
  LimitCoreFiles(RLIM_INFINITY);
  // A closed pipe on standard output: the records before the failed write are kept whole.
  int Pipe[2];
  ASSERT_EQ(::pipe(Pipe), 0);
  ::close(Pipe[0]);
  WriteFile(Dir / "list", List + List + List);  // more than a pipe's buffer of records
  const pid_t Pid = StartSumbrix({"-o", "-@list"}, Dir.Path(), Pipe[1], Dir / "err");
  ::close(Pipe[1]);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  ASSERT_TRUE(WIFSIGNALED(Status));
  EXPECT_EQ(WTERMSIG(Status), SIGPIPE);
  const std::string Kept = ReadFile(Dir / "output.txt");
  EXPECT_EQ(Kept.rfind("KELM Checksum Calculator v3.0 by Quorvel\r\n", 0), 0u);
  EXPECT_GE(Records(Kept), 1u);
  EXPECT_EQ(Kept.substr(Kept.size() - 2), "\r\n");
}

// A signal ignored when the program starts stays ignored: the run goes on to its end.
TEST(Hostile, IgnoredHangUpStaysIgnored) {
  TTempDir Dir;
  WriteFile(Dir / "big.bin", "");
  ::truncate((Dir / "big.bin").c_str(), 256ll << 20);
  const int Out = ::open((Dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  struct sigaction Ignore {
  }, Old{};
  Ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGHUP, &Ignore, &Old);
  TTerminal Err;  // where the progress tells that the hashing has begun
  const pid_t Pid = StartSumbrix({"-sha512", "-o", "big.bin"}, Dir.Path(), Out, Err.Path());
  ::sigaction(SIGHUP, &Old, nullptr);
  ::close(Out);
  EXPECT_TRUE(Err.WaitFor("big.bin: "));
  ::kill(Pid, SIGHUP);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0);
  EXPECT_NE(ReadFile(Dir / "output.txt").find(" *" + Dir / "big.bin\r\n"), std::string::npos);
}

// A run that is killed outright keeps what it finished up to about a second before: finished
// records reach output.txt and standard output while a long file is still being hashed.
TEST(Hostile, KilledRunKeepsRecordsFinishedBefore) {
  TTempDir Dir;
  std::string List;
  for (int I = 0; I < 50; ++I) {
    WriteFile(Dir / ("s" + std::to_string(I)), std::to_string(I));
    List += "s" + std::to_string(I) + "\n";
  }
  WriteFile(Dir / "big.bin", "");
  ::truncate((Dir / "big.bin").c_str(), 64ll << 30);
  WriteFile(Dir / "list", List + "big.bin\n");
  for (const char* Algo : {"-crc", "-sha512"}) {
    SCOPED_TRACE(Algo);
    ::unlink((Dir / "output.txt").c_str());
    const int Out = ::open((Dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t Pid = StartSumbrix({Algo, "-o", "-@list"}, Dir.Path(), Out, Dir / "err");
    ::close(Out);
    // Written out by the timer, not by a full buffer or the end of the run.
    for (int Wait = 0;
         Wait < 1000 && ReadFile(Dir / "output.txt").find(" *s49\r\n") == std::string::npos; ++Wait)
      ::usleep(10 * 1000);
    ::usleep(100 * 1000);
    ::kill(Pid, SIGKILL);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    ASSERT_TRUE(WIFSIGNALED(Status));
    bool Whole = false;
    const std::vector<std::string> Kept = WholeLines(ReadFile(Dir / "output.txt"), "\r\n", Whole);
    EXPECT_TRUE(Whole);
    ASSERT_EQ(Kept.size(), 55u);
    EXPECT_EQ(Kept.back().substr(Kept.back().size() - 5), " *s49");
    const std::vector<std::string> Shown = WholeLines(ReadFile(Dir / "stdout"), "\n", Whole);
    EXPECT_TRUE(Whole);
    EXPECT_EQ(Shown.size(), 55u);
  }
}

// Signals at any moment of a -o run: output.txt and standard output hold whole lines only,
// standard output never a record that output.txt lacks, and both the same records in order.
// A handled signal leaves output.txt at most the one record that standard output did not get.
TEST(Hostile, RecordsAreWholeOnEverySignal) {
  TTempDir Dir;
  std::string List;
  for (int I = 0; I < 3000; ++I) List += "name-that-does-not-exist-" + std::to_string(I) + "\n";
  WriteFile(Dir / "list", List);
  int Round = 0;
  for (int Sig : {SIGTERM, SIGKILL, SIGINT}) {
    for (int Delay = 0; Delay < 60; Delay += 6, ++Round) {
      SCOPED_TRACE(std::to_string(Sig) + " after " + std::to_string(Delay) + " ms");
      ::unlink((Dir / "output.txt").c_str());
      const int Out = ::open((Dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const pid_t Pid = StartSumbrix({"-o", "-@list"}, Dir.Path(), Out, Dir / "err");
      ::close(Out);
      ::usleep(static_cast<useconds_t>(Delay * 1000 + Round * 137 % 1000));
      ::kill(Pid, Sig);
      int Status = 0;
      ::waitpid(Pid, &Status, 0);
      bool Whole = false;
      // SIGKILL can cut the write(2) of a large buffer between pages (the kernel stops at a fatal
      // signal), so only a handled signal promises whole lines at the very end.
      const std::vector<std::string> Kept = WholeLines(ReadFile(Dir / "output.txt"), "\r\n", Whole);
      if (Sig != SIGKILL) EXPECT_TRUE(Whole);
      const std::vector<std::string> Shown = WholeLines(ReadFile(Dir / "stdout"), "\n", Whole);
      if (Sig != SIGKILL) EXPECT_TRUE(Whole);
      // output.txt is written first: a signal between the two copies of a record leaves it in
      // output.txt alone, never the other way round.
      EXPECT_LE(Shown.size(), Kept.size());
      if (WIFSIGNALED(Status) && Sig != SIGKILL) EXPECT_LE(Kept.size(), Shown.size() + 1);
      for (size_t I = 0; I < Shown.size() && I < Kept.size(); ++I)
        if (I != 1) ASSERT_EQ(Shown[I], Kept[I]) << I;  // line 1 holds the date and time
      for (size_t I = 5; I < Kept.size(); ++I)
        ASSERT_EQ(Kept[I], "NOT FOUND *name-that-does-not-exist-" + std::to_string(I - 5));
      // Standard error, a file: no progress line stands, so the signal adds no blanking.
      if (Sig == SIGKILL) continue;
      EXPECT_EQ(ReadFile(Dir / "err"), "");
    }
  }
}

// Standard error redirected to a file or a pipe receives the message lines alone, the same bytes
// in both: no progress lines or blanking sequences, over many files and one read in several parts.
TEST(Hostile, StandardErrorInAFileHoldsWhatAPipeGets) {
  TTempDir Dir;
  std::string List;
  for (int I = 0; I < 700; ++I) {
    WriteFile(Dir / ("f" + std::to_string(I)), std::to_string(I));
    List += "f" + std::to_string(I) + "\n";
  }
  WriteFile(Dir / "big", RandomBytes(3 << 20, 7));
  // A read failure ends the run with its message after all the rest.
  WriteFile(Dir / "list", List + "big\n/proc/self/mem\n");
  for (const char* Kind : {"-crc", "-md5", "-sha512"}) {
    SCOPED_TRACE(Kind);
    const std::string Run = "cd '" + Dir.Path() + "' && SUMBRIX_THREADS=1 '" + SUMBRIX_CONSOLE_EXE +
                            "' " + Kind + " -@list";
    Shell(Run + " >/dev/null 2>err");
    const std::string Piped = Shell(Run + " 2>&1 >/dev/null | cat");
    EXPECT_EQ(ReadFile(Dir / "err"), Piped);
    EXPECT_EQ(Piped, "sumbrix: /proc/self/mem: Input/output error\n");
  }
}

namespace {

std::string ProcPath(pid_t Pid, const char* Entry) {
  return "/proc/" + std::to_string(Pid) + "/" + Entry;
}

// The state letter of process Pid (R, S, D, Z...).
char ProcessState(pid_t Pid) {
  const std::string Stat = ReadFile(ProcPath(Pid, "stat"));
  const size_t Close = Stat.rfind(')');
  return Close == std::string::npos || Close + 2 >= Stat.size() ? '?' : Stat[Close + 2];
}

// True while the main thread of Pid sleeps until a pipe takes more: in a pipe write, or polling
// for room (the program writes nothing else that can block, and polls for nothing else).
bool WaitsToWrite(pid_t Pid) {
  if (ProcessState(Pid) != 'S') return false;
  const std::string Wchan = ReadFile(ProcPath(Pid, "wchan"));
  return Wchan.find("pipe_write") != std::string::npos || Wchan.find("poll") != std::string::npos;
}

// True once Sig, sent to Pid, is pending no more: a thread has taken it (so a system call it
// interrupted has returned), or it ended the process.
bool SignalTaken(pid_t Pid, int Sig) {
  const std::string Status = ReadFile(ProcPath(Pid, "status"));
  for (const char* Field : {"SigPnd:", "ShdPnd:"}) {
    const size_t At = Status.find(Field);
    if (At == std::string::npos) return false;
    const unsigned long long Mask = std::strtoull(Status.c_str() + At + 7, nullptr, 16);
    if (Mask >> (Sig - 1) & 1) return false;
  }
  return true;
}

// Polls Ready every millisecond; false when it did not hold within a minute.
bool WaitFor(const std::function<bool()>& Ready) {
  for (int I = 0; I < 60000; ++I) {
    if (Ready()) return true;
    ::usleep(1000);
  }
  return false;
}

// Reads Fd until Count bytes came (fewer only at the end).
std::string ReadSome(int Fd, size_t Count) {
  std::string Text(Count, '\0');
  size_t Done = 0;
  while (Done < Count) {
    const ssize_t N = ::read(Fd, Text.data() + Done, Count - Done);
    if (N <= 0) break;
    Done += static_cast<size_t>(N);
  }
  Text.resize(Done);
  return Text;
}

std::string ReadToEnd(int Fd) {
  std::string Text;
  for (std::string Part; !(Part = ReadSome(Fd, 65536)).empty();) Text += Part;
  return Text;
}

// Starts sumbrix as StartSumbrix does, with SUMBRIX_THREADS set to Threads (none: unset).
pid_t StartWithThreads(const std::vector<std::string>& Args, const std::string& Cwd, int OutFd,
                       const std::string& ErrPath, const char* Threads) {
  const char* Was = std::getenv("SUMBRIX_THREADS");
  const std::string Saved = Was ? Was : "";
  if (Threads)
    ::setenv("SUMBRIX_THREADS", Threads, 1);
  else
    ::unsetenv("SUMBRIX_THREADS");
  const pid_t Pid = StartSumbrix(Args, Cwd, OutFd, ErrPath);
  if (Was)
    ::setenv("SUMBRIX_THREADS", Saved.c_str(), 1);
  else
    ::unsetenv("SUMBRIX_THREADS");
  return Pid;
}

// Waits for Pid to end, however long an interruption takes; kills it after a minute.
int WaitForEnd(pid_t Pid) {
  int Status = 0;
  if (!WaitFor([&] { return ::waitpid(Pid, &Status, WNOHANG) == Pid; })) {
    ::kill(Pid, SIGKILL);
    ::waitpid(Pid, &Status, 0);
    ADD_FAILURE() << "the interrupted run did not end";
  }
  return Status;
}

}  // namespace

// A signal while standard output is a pipe that takes nothing more: the program waits in a write
// with part of its buffer taken. Every finished record reaches both files whole once the reader
// reads again, output.txt at most one record ahead; a reader that never reads again ends the run
// all the same, with standard output holding whole records that output.txt holds too.
TEST(Hostile, SignalWhileStandardOutputPipeIsFull) {
  TTempDir Dir;
  ASSERT_EQ(::mkdir((Dir / "f").c_str(), 0755), 0);
  std::map<std::string, std::string> Expected;  // the record of each file
  for (int I = 0; I < 3000; ++I) {
    const std::string Name = Dir / ("f/file-" + std::to_string(I));
    WriteFile(Name, std::to_string(I));
    Expected[Name] = HashText(haSHA512, Name) + " *" + Name;
  }
  struct TCase {
    int Signal;
    const char* Threads;
    bool OutputFile;  // -o
    bool ReadsAgain;  // the pipe is read after the signal
  };
  const TCase Cases[] = {
      {SIGTERM, "1", true, true},  {SIGTERM, "4", true, true},  {SIGINT, "1", true, true},
      {SIGINT, "4", true, true},   {SIGHUP, "1", true, true},   {SIGHUP, "4", true, true},
      {SIGQUIT, "1", true, true},  {SIGQUIT, "4", true, true},  {SIGTERM, "64", true, true},
      {SIGTERM, "4", false, true}, {SIGTERM, "1", true, false}, {SIGINT, "4", false, false},
  };
  LimitCoreFiles(0);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Signal) + " threads " + C.Threads + (C.OutputFile ? " -o" : "") +
                 (C.ReadsAgain ? "" : ", never read again"));
    ::unlink((Dir / "output.txt").c_str());
    int Pipe[2];
    ASSERT_EQ(::pipe2(Pipe, O_CLOEXEC), 0);
    std::vector<std::string> Args{"-sha512", "f"};
    if (C.OutputFile) Args.insert(Args.begin(), "-o");
    const pid_t Pid = StartWithThreads(Args, Dir.Path(), Pipe[1], Dir / "err", C.Threads);
    ::close(Pipe[1]);
    std::string Shown = ReadSome(Pipe[0], 5000);
    ASSERT_TRUE(WaitFor([&] { return WaitsToWrite(Pid); }));
    ::kill(Pid, C.Signal);
    ASSERT_TRUE(WaitFor([&] { return SignalTaken(Pid, C.Signal); }));
    if (C.ReadsAgain) Shown += ReadToEnd(Pipe[0]);
    const int Status = WaitForEnd(Pid);
    if (!C.ReadsAgain) Shown += ReadToEnd(Pipe[0]);
    ::close(Pipe[0]);
    ASSERT_TRUE(WIFSIGNALED(Status));
    EXPECT_EQ(WTERMSIG(Status), C.Signal);

    bool Whole = false;
    const std::vector<std::string> ShownLines = WholeLines(Shown, "\n", Whole);
    EXPECT_TRUE(Whole) << "standard output ends in part of a record";
    ASSERT_GT(ShownLines.size(), 5u);
    for (size_t I = 5; I < ShownLines.size(); ++I) {
      const std::string& Line = ShownLines[I];
      const auto Record = Expected.find(Line.substr(Line.find(" *") + 2));
      ASSERT_TRUE(Record != Expected.end() && Record->second == Line) << I << ": " << Line;
    }
    if (!C.OutputFile) continue;
    const std::vector<std::string> KeptLines =
        WholeLines(ReadFile(Dir / "output.txt"), "\r\n", Whole);
    EXPECT_TRUE(Whole) << "output.txt ends in part of a record";
    ASSERT_LE(ShownLines.size(), KeptLines.size());
    for (size_t I = 0; I < ShownLines.size(); ++I) ASSERT_EQ(ShownLines[I], KeptLines[I]) << I;
    // A reader that reads again gets every record of output.txt but the one between the copies.
    if (C.ReadsAgain) {
      EXPECT_LE(KeptLines.size(), ShownLines.size() + 1);
    }
  }
  LimitCoreFiles(RLIM_INFINITY);
}

namespace {

// sumbrix run in Cwd with standard output and standard error on pipes that this side reads as
// they fill (a file size limit set meanwhile then bounds output.txt alone); standard error goes
// to ErrPath instead when one is given.
class TPipedRun {
public:
  TPipedRun(const std::vector<std::string>& Args, const std::string& Cwd,
            const std::string& ErrPath = "") {
    int Out[2], Err[2];
    if (::pipe2(Out, O_CLOEXEC) != 0 || ::pipe2(Err, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    FPid = ::fork();
    if (FPid == 0) {
      if (::chdir(Cwd.c_str()) != 0) ::_exit(97);
      ::close(0);
      ::dup2(Out[1], 1);
      const int E = ErrPath.empty() ? Err[1] : ::open(ErrPath.c_str(), O_WRONLY | O_NOCTTY);
      ::dup2(E, 2);
      std::vector<char*> Argv{const_cast<char*>(SUMBRIX_CONSOLE_EXE)};
      for (const auto& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
      Argv.push_back(nullptr);
      ::execv(SUMBRIX_CONSOLE_EXE, Argv.data());
      ::_exit(96);
    }
    ::close(Out[1]);
    ::close(Err[1]);
    FFds[0] = Out[0];
    FFds[1] = Err[0];
    if (!ErrPath.empty()) {
      ::close(FFds[1]);
      FFds[1] = -1;
    }
  }
  ~TPipedRun() {
    for (int Fd : FFds)
      if (Fd >= 0) ::close(Fd);
    if (FPid > 0 && !FEnded) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
  }
  TPipedRun(const TPipedRun&) = delete;
  TPipedRun& operator=(const TPipedRun&) = delete;

  // Reads both streams until Ready holds; false when they ended, or a minute passed, first.
  bool ReadUntil(const std::function<bool()>& Ready) {
    const auto Until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < Until) {
      if (Ready()) return true;
      pollfd Fds[2] = {{FFds[0], POLLIN, 0}, {FFds[1], POLLIN, 0}};
      if (FFds[0] < 0 && FFds[1] < 0) return false;
      if (::poll(Fds, 2, 100) < 0) return false;
      for (int I = 0; I < 2; ++I) {
        if (FFds[I] < 0 || Fds[I].revents == 0) continue;
        char Buf[65536];
        const ssize_t N = ::read(FFds[I], Buf, sizeof Buf);
        if (N > 0) {
          (I == 0 ? Out : Err).append(Buf, static_cast<size_t>(N));
        } else {
          ::close(FFds[I]);
          FFds[I] = -1;
        }
      }
    }
    return Ready();
  }
  // Reads both streams to their end and returns the program's wait status.
  int Finish() {
    ReadUntil([&] { return FFds[0] < 0 && FFds[1] < 0; });
    return WaitForEnd();
  }
  int WaitForEnd() {
    int Status = 0;
    ::waitpid(FPid, &Status, 0);
    FEnded = true;
    return Status;
  }
  pid_t Pid() const { return FPid; }

  std::string Out, Err;

private:
  pid_t FPid = -1;
  bool FEnded = false;
  int FFds[2] = {-1, -1};
};

// What a run that met a full disk under output.txt must leave: output.txt cut back to its last
// whole record (fewer than the run wrote), standard output showing exactly those lines, the
// records the ones of List in order.
void ExpectKeptAlike(const std::string& Kept, const std::string& Shown,
                     const std::vector<std::string>& Records) {
  bool Whole = false;
  const std::vector<std::string> KeptLines = WholeLines(Kept, "\r\n", Whole);
  EXPECT_TRUE(Whole) << "output.txt ends in part of a record";
  const std::vector<std::string> ShownLines = WholeLines(Shown, "\n", Whole);
  EXPECT_TRUE(Whole) << "standard output ends in part of a record";
  EXPECT_EQ(ShownLines, KeptLines);
  ASSERT_GE(KeptLines.size(), 5u);
  EXPECT_LT(KeptLines.size(), Records.size() + 5) << "the disk was not met";
  for (size_t I = 5; I < KeptLines.size() && I < Records.size() + 5; ++I)
    ASSERT_EQ(KeptLines[I], Records[I - 5]) << I;
}

std::vector<std::string> NotFoundRecords(const std::string& List) {
  std::vector<std::string> Records;
  for (size_t At = 0, End; (End = List.find('\n', At)) != std::string::npos; At = End + 1)
    Records.push_back("NOT FOUND *" + List.substr(At, End - At));
  return Records;
}

std::string NamesList(int Count) {
  std::string List;
  for (int I = 0; I < Count; ++I) List += "name-that-does-not-exist-" + std::to_string(I) + "\n";
  return List;
}

}  // namespace

// output.txt under a file size limit (writes past it fail with EFBIG): cut inside the first
// write-out of the buffer, or at the one that ends the run. output.txt keeps whole records only,
// standard output shows no record output.txt lacks, and the failure is reported.
TEST(Hostile, FileSizeLimitKeepsWholeRecordsInBoth) {
  TTempDir Dir;
  struct TCase {
    const char* What;
    int Names;
    rlim_t Limit;
  };
  for (const TCase& C : {TCase{"inside the first write-out", 3000, 40000},
                         TCase{"at the write-out that ends the run", 100, 2000}}) {
    SCOPED_TRACE(C.What);
    const std::string List = NamesList(C.Names);
    WriteFile(Dir / "list", List);
    ::unlink((Dir / "output.txt").c_str());
    std::optional<TPipedRun> Run;
    {
      TNoFileGrowth Limit(C.Limit);
      Run.emplace(std::vector<std::string>{"-o", "-@list"}, Dir.Path());
    }
    const int Status = Run->Finish();
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 1);
    EXPECT_EQ(Run->Err.substr(Run->Err.rfind('\r') + 1), "sumbrix: output.txt: File too large\n");
    ExpectKeptAlike(ReadFile(Dir / "output.txt"), Run->Out, NotFoundRecords(List));
  }
  // A verify run copies only its header to output.txt: standard output drops the header lines
  // output.txt lost, and keeps every verdict and the end lists.
  WriteFile(Dir / "a", "a");
  WriteFile(Dir / "sums", "CBC30402700000 *a\nCBC30402700000 *missing\n");
  const TResult Plain = RunSumbrix({"-vsums"}, Dir.Path());
  bool Whole = false;
  const std::vector<std::string> Verdicts = WholeLines(Plain.Out, "\n", Whole);
  ASSERT_GT(Verdicts.size(), 7u);
  std::optional<TPipedRun> Run;
  {
    TNoFileGrowth Limit(100);  // two lines of the header
    Run.emplace(std::vector<std::string>{"-o", "-vsums"}, Dir.Path());
  }
  const int Status = Run->Finish();
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 1);
  EXPECT_EQ(Run->Err.substr(Run->Err.rfind('\r') + 1), "sumbrix: output.txt: File too large\n");
  const std::vector<std::string> Kept = WholeLines(ReadFile(Dir / "output.txt"), "\r\n", Whole);
  EXPECT_TRUE(Whole);
  ASSERT_EQ(Kept.size(), 2u);
  std::vector<std::string> Expected = Kept;
  Expected.insert(Expected.end(), Verdicts.begin() + 5, Verdicts.end());
  EXPECT_EQ(WholeLines(Run->Out, "\n", Whole), Expected);
}

// output.txt on a file system of 64 KiB (a tmpfs; skipped where none can be mounted): the
// write that meets the full disk fails with ENOSPC, and both files keep the same whole records.
TEST(Hostile, FullDiskKeepsWholeRecordsInBoth) {
  TTempDir Dir;
  ASSERT_EQ(::mkdir((Dir / "full").c_str(), 0755), 0);
  if (::mount("tmpfs", (Dir / "full").c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  struct TUnmount {
    std::string Path;
    ~TUnmount() { ::umount2(Path.c_str(), MNT_DETACH); }
  } Unmount{Dir / "full"};
  const std::string List = NamesList(3000);
  WriteFile(Dir / "list", List);
  TPipedRun Run({"-o", "-@" + Dir / "list"}, Dir / "full");
  const int Status = Run.Finish();
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 1);
  EXPECT_EQ(Run.Err.substr(Run.Err.rfind('\r') + 1),
            "sumbrix: output.txt: No space left on device\n");
  ExpectKeptAlike(ReadFile(Dir / "full/output.txt"), Run.Out, NotFoundRecords(List));
  // Standard output redirected to a file on the full disk is cut back the same way.
  ::unlink((Dir / "full/output.txt").c_str());
  EXPECT_EQ(Shell("cd '" + Dir.Path() + "' && '" + SUMBRIX_CONSOLE_EXE +
                  "' -@list >full/out 2>err; echo \"status $?\""),
            "status 1\n");
  const std::string Err = ReadFile(Dir / "err");
  EXPECT_EQ(Err.substr(Err.rfind('\r') + 1), "sumbrix: standard output: No space left on device\n");
  bool Whole = false;
  const std::vector<std::string> Shown = WholeLines(ReadFile(Dir / "full/out"), "\n", Whole);
  EXPECT_TRUE(Whole) << "standard output ends in part of a record";
  const std::vector<std::string> Records = NotFoundRecords(List);
  ASSERT_GT(Shown.size(), 5u);
  ASSERT_LT(Shown.size(), Records.size() + 5) << "the disk was not met";
  for (size_t I = 5; I < Shown.size(); ++I) ASSERT_EQ(Shown[I], Records[I - 5]) << I;
}

// A signal while output.txt is held by a file size limit, before the write-out timer met the
// limit and after it did: the same whole records in both files.
TEST(Hostile, SignalOnFullDiskKeepsWholeRecordsInBoth) {
  TTempDir Dir;
  std::string List;
  std::vector<std::string> Records;
  for (int I = 0; I < 30; ++I) {
    const std::string Name = "s" + std::to_string(I);
    WriteFile(Dir / Name, std::to_string(I));
    List += Name + "\n";
    Records.push_back(HashText(haSHA512, Dir / Name) + " *" + Name);
  }
  WriteFile(Dir / "big.bin", "");
  ::truncate((Dir / "big.bin").c_str(), 64ll << 30);
  WriteFile(Dir / "list", List + "big.bin\n");
  for (const bool AfterTimer : {false, true}) {
    SCOPED_TRACE(AfterTimer ? "after the timer's write-out" : "as the long file begins");
    ::unlink((Dir / "output.txt").c_str());
    std::optional<TPipedRun> Run;
    TTerminal Err;  // where the progress tells that the long file has begun
    {
      TNoFileGrowth Limit(2000);
      Run.emplace(std::vector<std::string>{"-sha512", "-o", "-@list"}, Dir.Path(), Err.Path());
    }
    ASSERT_TRUE(Err.WaitFor("big.bin: "));
    ASSERT_TRUE(Run->ReadUntil([&] { return !AfterTimer || !Run->Out.empty(); }));
    ::kill(Run->Pid(), SIGTERM);
    const int Status = Run->Finish();
    ASSERT_TRUE(WIFSIGNALED(Status));
    EXPECT_EQ(WTERMSIG(Status), SIGTERM);
    ExpectKeptAlike(ReadFile(Dir / "output.txt"), Run->Out, Records);
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(__has_feature)
#define SUMBRIX_PLAIN_BUILD 1
#elif defined(__has_feature)
#if !__has_feature(address_sanitizer) && !__has_feature(thread_sanitizer) && \
    !defined(__SANITIZE_ADDRESS__)
#define SUMBRIX_PLAIN_BUILD 1
#endif
#endif

// A list or checksum file too large for the memory at hand is a failure to read that file.
TEST(Hostile, OutOfMemoryNamesTheFile) {
#ifndef SUMBRIX_PLAIN_BUILD
  GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#else
  TTempDir Dir;
  WriteFile(Dir / "huge", "");
  ::truncate((Dir / "huge").c_str(), 4ll << 30);
  for (const char* Option : {"-vhuge", "-@huge"}) {
    EXPECT_EQ(Shell("cd '" + Dir.Path() + "' && ulimit -v 500000 && '" + SUMBRIX_CONSOLE_EXE +
                    "' " + Option + " 2>&1 >/dev/null; echo \"status $?\""),
              "sumbrix: huge: Cannot allocate memory\nstatus 1\n")
        << Option;
  }
#endif
}

// A file that grows while it is hashed: the percentage shown stops at 100.0.
TEST(Hostile, GrowingFileProgressStopsAtHundred) {
  TTempDir Dir;
  WriteFile(Dir / "grow.bin", "");
  ::truncate((Dir / "grow.bin").c_str(), 256ll << 20);
  const int Out = ::open((Dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  TTerminal Terminal;  // the progress is shown on a terminal
  const pid_t Pid = StartSumbrix({"-sha512", "grow.bin"}, Dir.Path(), Out, Terminal.Path());
  ::close(Out);
  EXPECT_TRUE(Terminal.WaitFor("grow.bin: ", 10));
  ::truncate((Dir / "grow.bin").c_str(), 1ll << 30);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  ASSERT_TRUE(WIFEXITED(Status));
  const std::string Err = Terminal.Close();
  EXPECT_NE(Err.find("grow.bin: 100.0%"), std::string::npos);
  for (size_t At = 0; (At = Err.find("grow.bin: ", At)) != std::string::npos; ++At) {
    const double Percent = std::atof(Err.c_str() + At + 10);
    EXPECT_LE(Percent, 100.0) << Err.substr(At, 20);
  }
}

namespace {

// Ctrl-C while several large files are hashed at once: output.txt and standard output hold the
// header and the records of the files whose turn had come, in list order, and nothing else.
TEST(Hostile, InterruptWithFilesInFlight) {
  TTempDir Dir;
  std::string List;
  for (int I = 0; I < 8; ++I) {
    const std::string Name = "m" + std::to_string(I);
    WriteFile(Dir / Name, "");
    ::truncate((Dir / Name).c_str(), (I == 0 ? 1ll : 64ll) << 20);  // the first one is short
    List += Name + "\n";
  }
  WriteFile(Dir / "list", List);
  const int Out = ::open((Dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  TTerminal Err;  // where the progress tells which file is being shown
  const pid_t Pid = StartSumbrix({"-sha512", "-o", "-@list"}, Dir.Path(), Out, Err.Path());
  ::close(Out);
  EXPECT_TRUE(Err.WaitFor("m2: "));
  ::kill(Pid, SIGINT);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  ASSERT_TRUE(WIFSIGNALED(Status));
  EXPECT_EQ(WTERMSIG(Status), SIGINT);
  const std::string Kept = ReadFile(Dir / "output.txt");
  const std::string Shown = ReadFile(Dir / "stdout");
  // Records are whole, in list order, and stop before the file that was being shown.
  std::vector<std::string> Names;
  for (size_t At = 0; (At = Kept.find(" *", At)) != std::string::npos; ++At)
    Names.push_back(Kept.substr(At + 2, Kept.find("\r\n", At) - At - 2));
  ASSERT_GE(Names.size(), 2u);
  ASSERT_LE(Names.size(), 7u);
  for (size_t I = 0; I < Names.size(); ++I) EXPECT_EQ(Names[I], "m" + std::to_string(I));
  EXPECT_EQ(Kept.substr(Kept.size() - 2), "\r\n");
  const std::string First = HashText(haSHA512, Dir / "m0") + " *m0\r\n";
  EXPECT_NE(Kept.find(First), std::string::npos);
  // Standard output shows no record output.txt lacks.
  size_t ShownRecords = 0;
  for (size_t At = 0; (At = Shown.find(" *", At)) != std::string::npos; ++At) ++ShownRecords;
  EXPECT_LE(ShownRecords, Names.size());
}

}  // namespace

// Standard error at the same file-size limit as output.txt and standard output (standard error,
// no terminal, gets no progress): output.txt meets the limit first, and its failed write ends the
// run. Standard output is then written out as at the end of a run, output.txt first: it holds
// whole records, none output.txt lacks.
TEST(Hostile, EveryStreamAtASizeLimitKeepsStandardOutputBehindOutputTxt) {
  TTempDir Dir;
  ::mkdir((Dir / "t").c_str(), 0755);
  for (int I = 0; I < 300; ++I)
    WriteFile(Dir / ("t/f" + std::to_string(I)), RandomBytes(100 + I * 7, I));
  for (const char* Blocks : {"1", "7"}) {
    SCOPED_TRACE(std::string("ulimit -f ") + Blocks);
    ::unlink((Dir / "output.txt").c_str());
    Shell("cd '" + Dir.Path() + "' && (ulimit -f " + Blocks + "; SUMBRIX_THREADS=1 exec '" +
          SUMBRIX_CONSOLE_EXE + "' -sha512 -r -o t >out 2>err)");
    const std::string Out = ReadFile(Dir / "out");
    std::string Kept;
    for (char C : ReadFile(Dir / "output.txt"))
      if (C != '\r') Kept += C;
    ASSERT_FALSE(Out.empty());
    EXPECT_EQ(Out.back(), '\n');
    EXPECT_EQ(Kept.substr(0, Out.size()), Out);
  }
}

// A file-size limit from an ordinary shell, the limit's signal at its default action: the write
// past it fails, the run ends with the message and status 1, and every output file ends with a
// whole record. Standard output as a regular file is cut back like output.txt, never below what
// it held before the run (">>" onto a log keeps the log).
TEST(Hostile, FileSizeLimitFromAShellEndsWithAMessageAndWholeRecords) {
  TTempDir Dir;
  ::mkdir((Dir / "T").c_str(), 0755);
  for (int I = 0; I < 3000; ++I) WriteFile(Dir / ("T/f" + std::to_string(I)), std::to_string(I));
  const std::string Log = "an earlier run's log\nwithout a line end at its close";
  struct TCase {
    const char* What;
    const char* Redirect;  // of standard output
    const char* Failing;   // the file the message names
    bool OutputTxt;
  };
  for (const TCase& C : {TCase{"output.txt", ">/dev/null", "output.txt", true},
                         TCase{"standard output", ">out", "standard output", false},
                         TCase{"standard output appended", ">>out", "standard output", false},
                         TCase{"both", ">out", "output.txt", true}}) {
    SCOPED_TRACE(C.What);
    ::unlink((Dir / "output.txt").c_str());
    WriteFile(Dir / "out", std::string(C.Redirect) == ">>out" ? Log : "");
    // Standard error reaches its file through a pipe, so the limit does not cut the message.
    const std::string Status =
        Shell("cd '" + Dir.Path() + "' && trap - XFSZ && { (ulimit -f 64; '" + SUMBRIX_CONSOLE_EXE +
              "' -md5 " + (C.OutputTxt ? "-o " : "") + "'T/*' 2>&1 " + C.Redirect +
              "; echo \"status $?\" >status) | cat >err; } && cat status");
    EXPECT_EQ(Status, "status 1\n");
    const std::string Err = ReadFile(Dir / "err");
    EXPECT_EQ(Err.substr(Err.rfind('\r') + 1),
              std::string("sumbrix: ") + C.Failing + ": File too large\n");
    bool Whole = false;
    std::vector<std::string> Kept;
    if (C.OutputTxt) {
      Kept = WholeLines(ReadFile(Dir / "output.txt"), "\r\n", Whole);
      EXPECT_TRUE(Whole) << "output.txt ends in part of a record";
      ASSERT_GT(Kept.size(), 5u);
      EXPECT_LT(Kept.size(), 3005u) << "the limit was not met";
    }
    if (std::string(C.Redirect) == ">/dev/null") continue;
    std::string Out = ReadFile(Dir / "out");
    if (std::string(C.Redirect) == ">>out") {
      ASSERT_EQ(Out.compare(0, Log.size(), Log), 0) << "the log before the run was cut";
      Out = Out.substr(Log.size());
    }
    const std::vector<std::string> Shown = WholeLines(Out, "\n", Whole);
    EXPECT_TRUE(Whole) << "standard output ends in part of a record";
    ASSERT_GT(Shown.size(), 5u);
    EXPECT_LT(Shown.size(), 3005u) << "the limit was not met";
    for (size_t I = 5; I < Shown.size(); ++I)
      ASSERT_EQ(Shown[I].find(" *" + Dir / "T/f"), 32u) << Shown[I];
    if (C.OutputTxt) EXPECT_EQ(Shown, Kept);
  }
}

// Standard output as a regular file that others write too, interrupted before its first
// write-out: appended onto a log (">>"), and shared with another writer of the same open file (a
// shell's group of commands, `{ sumbrix ... & echo marker; } > log`). Every finished record is
// kept whole after what the others wrote, and the log before the run stays.
TEST(Hostile, InterruptedStandardOutputFileSharedOrAppendedKeepsItsRecords) {
  TTempDir Dir;
  std::string List;
  std::vector<std::string> Records;
  for (int I = 0; I < 5; ++I) {
    const std::string Name = "f" + std::to_string(I);
    WriteFile(Dir / Name, std::to_string(I));
    List += Name + "\n";
    Records.push_back(HashText(haMD5, Dir / Name) + " *" + Name);
  }
  WriteFile(Dir / "big", "");
  ::truncate((Dir / "big").c_str(), 64ll << 30);
  WriteFile(Dir / "list", List + "big\n");
  const std::string Log = "an earlier line\n";
  const char* Threads = std::getenv("SUMBRIX_THREADS");
  const std::string KeptThreads = Threads ? Threads : "";
  ::setenv("SUMBRIX_THREADS", "1", 1);  // the five records are out before "big" is opened
  for (const bool Shared : {false, true}) {
    SCOPED_TRACE(Shared ? "shared with another writer" : "appended onto a log");
    WriteFile(Dir / "log", Shared ? "" : Log);
    const int Out = ::open((Dir / "log").c_str(), Shared ? O_WRONLY : (O_WRONLY | O_APPEND), 0644);
    ASSERT_GE(Out, 0);
    const pid_t Pid = StartSumbrix({"-md5", "-@list"}, Dir.Path(), Out, Dir / "err");
    bool Open = false;
    for (int Wait = 0; Wait < 3000 && !Open; ++Wait) {
      namespace fs = std::filesystem;
      std::error_code Error;
      for (const auto& Fd : fs::directory_iterator("/proc/" + std::to_string(Pid) + "/fd", Error)) {
        if (fs::read_symlink(Fd.path(), Error) == Dir / "big") Open = true;
      }
      if (!Open) ::usleep(10 * 1000);
    }
    EXPECT_TRUE(Open);
    if (Shared) {
      ASSERT_EQ(::write(Out, Log.data(), Log.size()), static_cast<ssize_t>(Log.size()));
    }
    ::close(Out);
    ::kill(Pid, SIGTERM);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGTERM);
    const std::string Kept = ReadFile(Dir / "log");
    ASSERT_EQ(Kept.compare(0, Log.size(), Log), 0) << Kept;
    bool Whole = false;
    const std::vector<std::string> Lines = WholeLines(Kept.substr(Log.size()), "\n", Whole);
    EXPECT_TRUE(Whole);
    ASSERT_EQ(Lines.size(), 5u + Records.size()) << Kept;
    EXPECT_EQ(Lines[0], "KELM Checksum Calculator v3.0 by Quorvel");
    EXPECT_EQ(std::vector<std::string>(Lines.begin() + 5, Lines.end()), Records);
  }
  if (Threads)
    ::setenv("SUMBRIX_THREADS", KeptThreads.c_str(), 1);
  else
    ::unsetenv("SUMBRIX_THREADS");
}
