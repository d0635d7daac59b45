// The console program as a black box: the progress display and its blanking reach standard
// error only where it is a terminal; a file, a pipe or the null device receives the message
// lines alone.
#include <gtest/gtest.h>

#include "console_runner.h"
#include "engine_support.h"
#include "test_support.h"

using namespace testsupport;

namespace {

class ConsoleProgress : public ::testing::Test {
protected:
  void SetUp() override {
    WriteFile(Dir / "a.txt", "123456789");
    WriteFile(Dir / "big", std::string(600000, 'b'));  // read in three parts of 256 KiB
    WriteFile(Dir / "list", "a.txt\nbig\nmissing\n");
    WriteFile(Dir / "sums",
              "CBC30402712739 *a.txt\n" + HashText(haSHA512, Dir / "big") + " *big\n");
  }
  TTempDir Dir;
};

}  // namespace

// Each kind in calculate and verify runs: on a terminal the blanking per file (and SHA-512's
// percentages) as ever; redirected to a file, a pipe or the null device, nothing at all, and
// standard output the same bytes.
TEST_F(ConsoleProgress, ShownOnlyOnATerminal) {
  const std::string Big = "\rbig: 43.7%   \rbig: 87.4%   \rbig: 100.0%   ";
  struct Case {
    std::vector<std::string> Args;
    std::string Shown;  // on a terminal, one file at a time
  } Cases[] = {
      {{"-crc", "-@list"}, Clear + Clear + Clear},
      {{"-md5", "-@list"}, Clear + Clear + Clear},
      {{"-sha512", "-@list"}, "\ra.txt: 100.0%   " + Clear + Big + Clear + Clear},
      {{"-vsums"}, Clear + Big + Clear},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Args[0]);
    TTerminal Terminal;
    const TResult OnTerminal = RunSumbrix(C.Args, Dir.Path(), "", Terminal.Path());
    const std::string Shown = Terminal.Close();
    if (SeveralThreads()) {
      // A file hashed ahead while another was shown reports only its end.
      EXPECT_EQ(Shown.substr(Shown.size() - Clear.size()), Clear) << Shown;
    } else {
      EXPECT_EQ(Shown, C.Shown);
    }
    const TResult ToFile = RunSumbrix(C.Args, Dir.Path());
    EXPECT_EQ(ToFile.Err, "");
    EXPECT_EQ(MaskDate(ToFile.Out), MaskDate(OnTerminal.Out));
    std::string Command = "cd '" + Dir.Path() + "' && '" SUMBRIX_CONSOLE_EXE "'";
    for (const auto& A : C.Args) Command += " '" + A + "'";
    EXPECT_EQ(Shell(Command + " 2>&1 >/dev/null | cat"), "");
    EXPECT_EQ(Shell(Command + " 2>/dev/null >/dev/null; echo $?"), "0\n");
  }
}

// A message on a terminal comes after the progress line is blanked; redirected, it comes alone.
TEST_F(ConsoleProgress, MessageComesAfterTheBlankedLine) {
  WriteFile(Dir / "list", "big\n/proc/self/mem\n");
  TTerminal Terminal;
  const TResult R = RunSumbrix({"-sha512", "-@list"}, Dir.Path(), "", Terminal.Path());
  EXPECT_EQ(R.Status, 1);
  const std::string Shown = Terminal.Close();
  const std::string Message = "sumbrix: /proc/self/mem: Input/output error\n";
  if (SeveralThreads())
    EXPECT_NE(Shown.find("\rbig: 100.0%   " + Clear + Message), std::string::npos) << Shown;
  else
    EXPECT_EQ(Shown, "\rbig: 43.7%   \rbig: 87.4%   \rbig: 100.0%   " + Clear + Message);
  EXPECT_EQ(RunSumbrix({"-sha512", "-@list"}, Dir.Path()).Err, Message);
}
