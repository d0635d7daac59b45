// Hostile input for the console and the engine: awkward file names, special files, link loops,
// huge and changing files, and failing streams. Each case asserts the exact outcome.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <map>

#include "console_runner.h"
#include "test_support.h"
#include "uhashcalc.h"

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
    if (Verdict != std::string::npos && Verdict != Name) V[Line.substr(Name + 2, Verdict - Name - 2)] = Line.substr(Verdict + 2);
  }
  return V;
}

}  // namespace

TEST(Hostile, FileNamesRoundTripThroughChecksumFiles) {
  TTempDir Dir;
  ASSERT_EQ(::mkdir((Dir / "t").c_str(), 0755), 0);
  const std::string T = Dir / "t/";
  // Name, and what verifying the checksum file the console wrote says of it. Line ends in a
  // name split its record; a name with a trailing blank is hashed as found, but the reader trims
  // the blank away from its record (the format's limit); a record that says "Directory of" is
  // not a record.
  struct Case { std::string Name; std::string Verdict; } Cases[] = {
      {"plain", "GOOD"},
      {" leading blank", "GOOD"},
      {"tab\tinside", "GOOD"},
      {"ast*risk", "GOOD"},
      {"com,ma", "GOOD"},
      {"quo\"te\"", "GOOD"},
      {"-dash", "GOOD"},
      {"\xff\xfe not utf-8 \xc3", "GOOD"},
      {"new\nline", ""},
      {"carriage\rreturn", ""},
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
      const auto It = V.find(Trim(T + C.Name));
      EXPECT_EQ(It == V.end() ? "" : It->second, C.Verdict) << C.Name;
    }
    // The split names and the trimmed one are the only missing ones; nothing is bad.
    EXPECT_EQ(V.at(T + "new"), "MISSING");
    EXPECT_EQ(V.at(T + "carriage"), "MISSING");
    EXPECT_NE(R.Out.find("\nFailed: 0\nMissing: 3\n"), std::string::npos);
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
  const std::vector<std::string> Names = {Dir / "fifo", Dir / "sock", "/dev/null", "/dev/zero",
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
    for (const auto& N : Names) EXPECT_NE(R.Out.find("\nNOT FOUND *" + N + "\n"), std::string::npos) << N;
  }
  const TResult V = RunSumbrix({"-vsums"}, Dir.Path());
  EXPECT_EQ(V.Status, 0);
  EXPECT_NE(V.Out.find("\nFailed: 0\nMissing: 7\n"), std::string::npos) << V.Out;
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
  for (const char* N : {"deleted", "truncated", "grown"}) WriteFile(Dir / N, std::string(100000, 'a'));
  std::vector<std::string> L;
  BuildFileList(Dir.Path(), false, L);
  ASSERT_EQ(L.size(), 3u);
  ::unlink((Dir / "deleted").c_str());
  ::truncate((Dir / "truncated").c_str(), 10);
  for (THashAlgo Algo : {haCRC, haMD5, haSHA512}) EXPECT_EQ(HashFile(Algo, Dir / "deleted"), "NOT FOUND");
  WriteFile(Dir / "ten", std::string(10, 'a'));
  EXPECT_EQ(HashFile(haSHA512, Dir / "truncated"), HashFile(haSHA512, Dir / "ten"));
  // A file that grows while it is read: reading goes on to its new end.
  int64_t LastDone = 0, LastTotal = 0;
  bool Appended = false;
  const std::string Token = HashFile(haSHA512, Dir / "grown", [&](const std::string& N, int64_t D, int64_t T) {
    if (!Appended) {
      std::ofstream(N, std::ios::app) << std::string(50000, 'b');
      Appended = true;
    }
    LastDone = D;
    LastTotal = T;
  });
  EXPECT_EQ(LastTotal, 100000);
  EXPECT_EQ(LastDone, 150000);
  WriteFile(Dir / "expected", std::string(100000, 'a') + std::string(50000, 'b'));
  EXPECT_EQ(Token, HashFile(haSHA512, Dir / "expected"));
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
  EXPECT_EQ(HashFile(haSHA512, Dir / "big", [&](const std::string&, int64_t, int64_t T) { Total = T; }, &Stop), "");
  EXPECT_EQ(Total, Size);
}

TEST(Hostile, FailingStreamsAndReadFailures) {
  TTempDir Dir;
  WriteFile(Dir / "a", "123456789");
  WriteFile(Dir / "list", "a\n/proc/self/mem\n");
  WriteFile(Dir / "sums", "CBC30402712739 */proc/self/mem\n");
  // Every run meets a read failure: one line on standard error, status 1.
  for (const auto& Args : std::vector<std::vector<std::string>>{
           {"/proc/self/mem"}, {"-md5", "/proc/self/mem"}, {"-sha512", "/proc/self/mem"},
           {"-@list"}, {"-vsums"}, {"-@/proc/self/mem"}, {"-v/proc/self/mem"}}) {
    const TResult R = RunSumbrix(Args, Dir.Path());
    EXPECT_EQ(R.Status, 1) << Args.back();
    EXPECT_EQ(R.Err.substr(R.Err.rfind('\r') + 1), "sumbrix: /proc/self/mem: Input/output error\n") << Args.back();
  }
  // output.txt on a full disk: the failure is reported, never success.
  {
    const std::string Run = "cd '" + Dir.Path() + "' && trap '' XFSZ && ulimit -f 0 && '" +
                            SUMBRIX_CONSOLE_EXE + "' -o a 2>&1 >/dev/null; echo \"status $?\"";
    EXPECT_EQ(Shell(Run), std::string("\r") + std::string(60, ' ') +
                              "\rsumbrix: output.txt: File too large\nstatus 1\n");
  }
  // Standard error full or closed: the progress display cannot be written.
  EXPECT_EQ(RunSumbrix({"a"}, Dir.Path(), "", "/dev/full").Status, 1);
  EXPECT_EQ(RunSumbrix({"a"}, Dir.Path(), "", "-").Status, 1);
}
