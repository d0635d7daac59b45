// The console program as a black box: every file it cannot open or read is named on standard
// error with the system's reason, while standard output, output.txt and the exit status stay as
// they are.
#include <gtest/gtest.h>

#include "console_runner.h"
#include "engine_support.h"
#include "test_support.h"

using namespace testsupport;

namespace {

// A folder an unprivileged user can enter, holding a file nobody but root may read ("locked")
// among readable ones; runs go through a copy of the program that user can reach.
class ConsoleReasons : public ::testing::Test {
protected:
  void SetUp() override {
    ::chmod(Dir.Path().c_str(), 0755);
    ::chmod(Out.Path().c_str(), 0777);
    Put("a.txt", "123456789");
    Put("locked", "secret");
    ::chmod((Dir / "locked").c_str(), 0);
  }
  // A file every user may read, whatever the umask.
  void Put(const std::string& Name, const std::string& Content) {
    WriteFile(Dir / Name, Content);
    ::chmod((Dir / Name).c_str(), 0644);
  }
  // Runs sumbrix as the user nobody (root reads any file) with Args in Dir.
  TResult RunLockedOut(const std::vector<std::string>& Args) {
    const std::string O = Out / "out", E = Out / "err";
    const int Status =
        RunAsNobody([&] { return RunSumbrix(Args, Dir.Path(), O, E, Exe.Path()).Status; });
    return {Status, MaskDate(ReadFile(O)), ReadFile(E)};
  }
  TTempDir Dir, Out;
  const TReachableSumbrix Exe;
};

}  // namespace

// Calculate and verify runs: the record or verdict the file always had, and one line per record
// on standard error naming the file and the reason, also for a file that helpers hash ahead.
TEST_F(ConsoleReasons, UnreadableFileIsNamedWithTheSystemsReason) {
  const std::string Denied = "sumbrix: locked: Permission denied\n";
  std::string List, Md5Records;
  for (int I = 0; I < 40; ++I) {
    const std::string Name = "f" + std::to_string(I);
    Put(Name, std::string(100 + I, 'x'));
    List += (I == 20 ? "locked\n" : "") + Name + "\n";
    Md5Records +=
        (I == 20 ? "ERROR *locked\n" : "") + HashText(haMD5, Dir / Name) + " *" + Name + "\n";
  }
  Put("list.txt", List);
  struct Case {
    const char* Algo;
    std::string Records;
  } Cases[] = {{"-crc", "CBC30402712739 *a.txt\nNOT FOUND *locked\n"},
               {"-md5", "25F9E794323B453885F5181F1B624D0B *a.txt\nERROR *locked\n"},
               {"-sha512", HashText(haSHA512, Dir / "a.txt") + " *a.txt\nERROR *locked\n"}};
  Put("two.txt", "a.txt\nlocked\n");
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Algo);
    const TResult R = RunLockedOut({C.Algo, "-@two.txt"});
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(R.Out, Header("", false) + C.Records);
    EXPECT_EQ(R.Err, Denied);
  }
  TResult R = RunLockedOut({"-md5", "-@list.txt"});
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Out, Header("", false) + Md5Records);
  EXPECT_EQ(R.Err, Denied);

  // A scanned file: named as the scan names it.
  R = RunLockedOut({"-md5", "lock*"});
  EXPECT_EQ(R.Out, Header("lock*", false) + "ERROR *" + Dir / "locked\n");
  EXPECT_EQ(R.Err, "sumbrix: " + Dir / "locked: Permission denied\n");

  // Verify: a digest token and a size token, each BAD and in the Failed list, each told.
  Put("sums.txt",
      "CBC30402712739 *a.txt\nCBC30402700000 *locked\n0000006 *locked\nCBC30402700000 *gone\n");
  R = RunLockedOut({"-vsums.txt"});
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Out, Header("", false) +
                       "CBC30402712739 *a.txt *GOOD\nCBC30402700000 *locked *BAD\n"
                       "0000006 *locked *BAD\nCBC30402700000 *gone *MISSING\n\n"
                       "Failed: 2\n   locked\n   locked\n\nMissing: 1\n   gone\n");
  EXPECT_EQ(R.Err, Denied + Denied);
}

// A list or checksum file that cannot be read ends the run with its reason, status 1.
TEST_F(ConsoleReasons, UnreadableListOrChecksumFileEndsTheRun) {
  for (const char* Option : {"-@locked", "-vlocked"}) {
    SCOPED_TRACE(Option);
    const TResult R = RunLockedOut({Option});
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Out, Header("", false));
    EXPECT_EQ(R.Err, "sumbrix: locked: Permission denied\n");
  }
}

// output.txt refused: the line on standard output before the header as ever, and why.
TEST_F(ConsoleReasons, OutputFileRefusedIsToldWhy) {
  Put("sums.txt", "CBC30402712739 *a.txt\n");
  ::symlink("sums.txt", (Dir / "output.txt").c_str());
  TResult R = RunSumbrix({"-o", "-voutput.txt"}, Dir.Path());
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(MaskDate(R.Out), "Error: Failed to open output file: output.txt\n" + Header("", false) +
                                 "CBC30402712739 *a.txt *GOOD\n\nFailed: 0\nMissing: 0\n");
  EXPECT_EQ(R.Err, "sumbrix: output.txt: the file this run reads\n");
  EXPECT_EQ(ReadFile(Dir / "sums.txt"), "CBC30402712739 *a.txt\n");

  // A folder no one but root may write to.
  ::unlink((Dir / "output.txt").c_str());
  ::chmod(Dir.Path().c_str(), 0555);
  R = RunLockedOut({"-o", "a.txt"});
  ::chmod(Dir.Path().c_str(), 0755);
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Out, "Error: Failed to open output file: output.txt\n" + Header("a.txt", false) +
                       "CBC30402712739 *" + Dir / "a.txt\n");
  EXPECT_EQ(R.Err, "sumbrix: output.txt: Permission denied\n");
}
