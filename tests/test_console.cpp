// The console program as a black box: spawn it, compare the exact bytes of standard output,
// standard error and output.txt, and its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <thread>

#include "engine_support.h"
#include "console_runner.h"
#include "test_support.h"
#include "sumbrix_version.h"
#include "uconsole.h"

using namespace testsupport;

namespace {

class Console : public ::testing::Test {
protected:
  void SetUp() override {
    WriteFile(Dir / "a.txt", "123456789");
    WriteFile(Dir / "b.bin", "3");
    ::mkdir((Dir / "sub").c_str(), 0755);
    WriteFile(Dir / "sub/c.txt", "");
  }
  TTempDir Dir;
};

}  // namespace

const char* const Usage =
    "KELM Checksum Calculator v3.0 by Quorvel\n"
    "Usage: sumbrix [options] <filename or path>\n"
    "\n"
    "[options]\n"
    "    -r          Recursively search sub-directories\n"
    "    -@<file>    Use <file> as an input list of files to hash\n"
    "    -v<file>    Verify against checksum file <file>\n"
    "    -o          Also write results to output.txt\n"
    "    -crc        Run KELM CRC checksum (default)\n"
    "    -md5        Run MD5 checksum\n"
    "    -sha512     Run SHA-512 checksum\n"
    "\n"
    "Notes:\n"
    "  -@ <file> is a text file listing one file to check per line.\n"
    "  -v <file> is a checksum file: \"hash *filename\" per line; the\n"
    "     algorithm is auto-detected from each hash token.\n"
    "\n"
    "Examples:\n"
    "  sumbrix *.kelm\n"
    "  sumbrix -@filelist -md5\n"
    "  sumbrix *.* -sha512 -r > checksums.txt\n"
    "  sumbrix -vchecksums.txt\n";

// No arguments, or a request for help or the version wherever it stands: that text alone on
// standard output, status 0, no header and no output.txt, whatever else the line holds.
TEST_F(Console, UsageAndVersion) {
  const std::string Version = "sumbrix " SUMBRIX_VERSION "\n";
  EXPECT_TRUE(std::regex_match(Version, std::regex("sumbrix [0-9]+\\.[0-9]+\\.[0-9]+\n")));
  struct Case {
    std::vector<std::string> Args;
    std::string Out;
  } Cases[] = {
      {{}, Usage},
      {{"-h"}, Usage},
      {{"-?"}, Usage},
      {{"--help"}, Usage},
      {{"-o", "-md5", "a.txt", "--help", "-x"}, Usage},
      {{"--version"}, Version},
      {{"-vsums.txt", "-o", "--version", "-h"}, Version},
      {{"--help", "--version"}, Usage},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Args.empty() ? "no arguments" : C.Args.back());
    const TResult R = RunSumbrix(C.Args, Dir.Path());
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(R.Out, C.Out);
    EXPECT_FALSE(platform::FileExists(Dir / "output.txt"));
  }
  // Only these spellings: others stay invalid parameters.
  const TResult R = RunSumbrix({"-help", "-H", "--Version"}, Dir.Path());
  EXPECT_EQ(MaskDate(R.Out),
            "Invalid parameter: -help\nInvalid parameter: -H\nInvalid parameter: "
            "--Version\n" +
                Header("", false) + "No input file or path specified!\n");
}

TEST_F(Console, OptionGrammar) {
  const std::string Crc = "CBC30402712739 *" + Dir / "a.txt\n";
  const std::string Md5 = "25F9E794323B453885F5181F1B624D0B *" + Dir / "a.txt\n";
  const std::string Unnamed =
      "sumbrix: no list or checksum file named: its name is joined to the option (-vsums.txt, "
      "-@list.txt)\n";
  auto Ignored = [](const char* Count) {
    return std::string("sumbrix: ") + Count +
           " ignored: only the first is used; a quoted wildcard is expanded by Sumbrix itself "
           "(sumbrix -md5 '*.iso')\n";
  };
  struct Case {
    std::vector<std::string> Args;
    std::string Out;
    int Status;
    std::string Err = "";  // after the invalid parameters
  } Cases[] = {
      {{""}, Header("", false) + "No input file or path specified!\n", 0},
      {{"-", "-r"}, Header("", true) + "No input file or path specified!\n", 0},
      {{"-R", "-O", "-V", "-x"},
       "Invalid parameter: -R\nInvalid parameter: -O\nInvalid parameter: -V\nInvalid parameter: "
       "-x\n" +
           Header("", false) + "No input file or path specified!\n",
       0},
      {{"a.txt", "-MD5"}, Header("a.txt", false) + Md5, 0},
      {{"-Sha-512", "-md5", "a.txt", "b.bin"},
       Header("a.txt", false) + Md5,
       0,
       Ignored("1 more file specification")},
      {{"a.txt", "-x", "b.bin", "", "sub"},
       "Invalid parameter: -x\n" + Header("a.txt", false) + Crc,
       0,
       Ignored("3 more file specifications")},
      {{"-recursive", "-rv", "x"}, Header("x", true) + "No matching files found!\n", 0},
      {{"-@", "list.txt"},
       Header("list.txt", false) + "Error: Unable to open input file: \n",
       2,
       Unnamed},
      {{"-vnone.txt"},
       Header("", false) + "Error: Unable to open input file: none.txt\n",
       2,
       "sumbrix: none.txt: No such file or directory\n"},
      {{"-vsums.txt", "-@sub"},
       Header("", false) + "Error: Unable to open input file: sub\n",
       2,
       "sumbrix: sub: Is a directory\n"},
      {{"-@/dev/null"},
       Header("", false) + "Error: Unable to open input file: /dev/null\n",
       2,
       "sumbrix: /dev/null: not a regular file\n"},
      {{"-vnone/sums.txt"},
       Header("", false) + "Error: Unable to open input file: none/sums.txt\n",
       2,
       "sumbrix: none/sums.txt: No such file or directory\n"},
      {{"-va.txt/sums.txt"},
       Header("", false) + "Error: Unable to open input file: a.txt/sums.txt\n",
       2,
       "sumbrix: a.txt/sums.txt: Not a directory\n"},
      {{"-v", "a.txt"},
       Header("a.txt", false) + "Error: Unable to open input file: \n",
       2,
       Unnamed},
      {{"-v"}, Header("", false) + "No input file or path specified!\n", 0},
      {{"-sha521", "a.txt"}, "Invalid parameter: -sha521\n" + Header("a.txt", false) + Crc, 0},
      {{Dir.Path() + "/*.txt"}, Header(Dir.Path() + "/*.txt", false) + Crc, 0},
      {{Dir.Path() + "//sub/../a.txt"}, Header(Dir.Path() + "//sub/../a.txt", false) + Crc, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Args.empty() ? "" : C.Args[0]);
    const TResult R = RunSumbrix(C.Args, Dir.Path());
    EXPECT_EQ(MaskDate(R.Out), C.Out);
    EXPECT_EQ(R.Status, C.Status);
    // Standard output is a file here, so every invalid parameter is also told on standard error,
    // before what else is told there.
    std::string Told;
    static const std::regex Invalid("Invalid parameter: [^\n]*\n");
    for (std::sregex_iterator M(C.Out.begin(), C.Out.end(), Invalid), End; M != End; ++M)
      Told += "sumbrix: " + M->str();
    EXPECT_EQ(R.Err, Told + C.Err);
  }
}

TEST_F(Console, ParseArgumentsKeepsNotesInOrder) {
  TConsoleOptions O;
  const auto Notes =
      ParseArguments({"-o", "-q", "-crc", "-output", "spec", "-@l", "-vv", "later"}, O);
  ASSERT_EQ(Notes.size(), 3u);
  EXPECT_EQ(Notes[0].Kind, TOptionNote::OpenOutput);
  EXPECT_EQ(Notes[1].Argument, "-q");
  EXPECT_EQ(Notes[2].Kind, TOptionNote::OpenOutput);
  EXPECT_TRUE(O.VerifyMode);
  EXPECT_FALSE(O.ListMode);
  EXPECT_EQ(O.InputFileName, "v");
  EXPECT_EQ(O.FileSpec, "spec");
  EXPECT_EQ(O.IgnoredSpecs, 1u);  // "later"
  EXPECT_EQ(O.Ask, TConsoleOptions::Run);
}

TEST_F(Console, CalculateFromListFileWithOutputFile) {
  WriteFile(Dir / "list.txt",
            "\xEF\xBB\xBF  a.txt \r\n\t\r\nmissing\n" + Dir / "sub/c.txt\r" + "*.txt\nsub\n");
  const TResult R = RunSumbrix({"-o", "-@list.txt", "-md5", "-o"}, Dir.Path());
  const std::string Records[] = {"25F9E794323B453885F5181F1B624D0B *a.txt", "NOT FOUND *missing",
                                 "D41D8CD98F00B204E9800998ECF8427E *" + Dir / "sub/c.txt",
                                 "NOT FOUND **.txt", "NOT FOUND *sub"};
  std::string Out = Header("", false), File = Header("", false, "\r\n");
  for (const auto& L : Records) {
    Out += L + "\n";
    File += L + "\r\n";
  }
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(MaskDate(R.Out), Out);
  EXPECT_EQ(MaskDate(ReadFile(Dir / "output.txt")), File);
  EXPECT_EQ(R.Err, "");  // standard error is no terminal: no blanking of a progress line

  WriteFile(Dir / "blank.txt", " \r\n\t\n");
  WriteFile(Dir / "empty.txt", "");
  EXPECT_EQ(MaskDate(RunSumbrix({"-@blank.txt"}, Dir.Path()).Out), Header("", false));
  EXPECT_EQ(MaskDate(RunSumbrix({"-@empty.txt"}, Dir.Path()).Out),
            Header("", false) + "No matching files found!\n");
}

// Standard error on a terminal shows the progress; redirected, it stays empty.
TEST_F(Console, RecursiveSha512WithProgressOnStandardError) {
  WriteFile(Dir / "sub/big.txt", std::string(400000, 'z'));  // read in two parts of 256 KiB
  TTerminal Terminal;
  TResult R = RunSumbrix({"-sha512", "-r", "*.txt"}, Dir.Path(), "", Terminal.Path());
  R.Err = Terminal.Close();
  EXPECT_EQ(R.Status, 0);
  const TResult Redirected = RunSumbrix({"-sha512", "-r", "*.txt"}, Dir.Path());
  EXPECT_EQ(Redirected.Err, "");
  EXPECT_EQ(MaskDate(Redirected.Out), MaskDate(R.Out));
  // Files of the top folder first, then those of the sub-folder.
  const std::string Out = MaskDate(R.Out);
  const size_t A = Out.find(Dir / "a.txt"), C = Out.find(Dir / "sub/c.txt"),
               Big = Out.find(Dir / "sub/big.txt");
  ASSERT_NE(A, std::string::npos);
  ASSERT_NE(C, std::string::npos);
  ASSERT_NE(Big, std::string::npos);
  EXPECT_LT(A, std::min(C, Big));
  EXPECT_NE(Out.find(HashText(haSHA512, Dir / "sub/big.txt") + " *" + Dir / "sub/big.txt\n"),
            std::string::npos);
  // Progress only for non-empty files; each file's hashing is followed by one clearing. A file
  // hashed ahead while an earlier one was shown reports only its end.
  std::string BigProgress = "\rbig.txt: 65.5%   \rbig.txt: 100.0%   " + Clear;
  if (R.Err.find(BigProgress) == std::string::npos && SeveralThreads())
    BigProgress = "\rbig.txt: 100.0%   " + Clear;
  EXPECT_NE(R.Err.find(BigProgress), std::string::npos) << R.Err;
  EXPECT_NE(R.Err.find("\ra.txt: 100.0%   " + Clear), std::string::npos);
  EXPECT_EQ(R.Err.size(),
            BigProgress.size() + ("\ra.txt: 100.0%   " + Clear).size() + Clear.size());
}

TEST_F(Console, VerifyRunVerdictsAndSummary) {
  WriteFile(Dir / "sums.txt",
            "KELM Checksum Calculator v3.0 by Quorvel\r\n"
            "File specification: /x/*.txt\r\n"
            "\r\n"
            "cbc30402712739 *a.txt\r\n"
            "CBC30402712739 *a.txt\r\n"
            "25f9e794323b453885f5181f1b624d0b *a.txt\r\n"
            "CBC30402700000 * b.bin \r\n"
            "NOT FOUND *gone\r\n"
            "CBC30402700000 *gone\r\n"
            "CBC30402700000 *sub\r\n"
            "0000001 *b.bin\r\n"
            "GOOD,CBC30402700000,\"sub/c.txt\"\r\n"
            "CBC30402700001 *b.bin\r\n");
  const TResult R = RunSumbrix({"-vsums.txt", "-o"}, Dir.Path());
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(MaskDate(R.Out), Header("", false) +
                                 "KELM Checksum Calculator v3.0 by Quorvel\n"
                                 "File specification: /x/*.txt\n"
                                 "\n"
                                 "cbc30402712739 *a.txt *INVALID HASH cbc30402712739\n"
                                 "CBC30402712739 *a.txt *GOOD\n"
                                 "25f9e794323b453885f5181f1b624d0b *a.txt *GOOD\n"
                                 "CBC30402700000 *b.bin *BAD\n"
                                 "NOT FOUND *gone *INVALID HASH NOT FOUND\n"
                                 "CBC30402700000 *gone *MISSING\n"
                                 "CBC30402700000 *sub *MISSING\n"
                                 "0000001 *b.bin *GOOD\n"
                                 "CBC30402700000 *sub/c.txt *GOOD\n"
                                 "CBC30402700001 *b.bin *BAD\n"
                                 "\n"
                                 "Failed: 2\n"
                                 "   b.bin\n"
                                 "   b.bin\n"
                                 "\n"
                                 "Missing: 2\n"
                                 "   gone\n"
                                 "   sub\n");
  // Verdicts never go to output.txt: it holds the header alone.
  EXPECT_EQ(MaskDate(ReadFile(Dir / "output.txt")), Header("", false, "\r\n"));

  WriteFile(Dir / "good.txt", "CBC30402712739 *a.txt\n");
  EXPECT_EQ(MaskDate(RunSumbrix({"-vgood.txt"}, Dir.Path()).Out),
            Header("", false) + "CBC30402712739 *a.txt *GOOD\n\nFailed: 0\nMissing: 0\n");
  // Names are looked up in the working folder alone, never beside the checksum file.
  EXPECT_EQ(MaskDate(RunSumbrix({"-v" + Dir / "good.txt"}, Dir / "sub").Out),
            Header("", false) + "CBC30402712739 *a.txt *MISSING\n\nFailed: 0\nMissing: 1\n" +
                "   a.txt\n");
}

// A checksum file without a single record line checked nothing: every line is echoed and the
// summary printed as ever, then one line on standard error and exit status 1. A record whose
// token fits no form is still a record.
TEST_F(Console, NoRecordLinesAreNoPass) {
  const std::string Md5A = "25F9E794323B453885F5181F1B624D0B";
  struct Case {
    const char* Name;
    std::string Content;
    bool Records;
  } Cases[] = {
      {"empty.txt", "", false},
      {"blank.txt", "\r\n  \n", false},
      // Near misses of coreutils' text form and of the tags.
      {"textmode.md5", Md5A + " a.txt\n" + Md5A + "\tb.bin\n" + Md5A.substr(1) + "  a.txt\n",
       false},
      {"bsd.md5", "SHA256 (a.txt) = " + Md5A + "\nMD5 (a.txt) " + Md5A + "\nMD5 (a.txt) = \n",
       false},
      {"passwd", "root:x:0:0:root:/root:/bin/bash\nuser:x:1000:1000:A User,,,:/home/user:/bin/sh\n",
       false},
      {"header.txt", Header("*", false, "\r\n"), false},
      {"invalid.txt", "12345 *a.txt\n", true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteFile(Dir / C.Name, C.Content);
    const TResult R = RunSumbrix({std::string("-v") + C.Name}, Dir.Path());
    std::string Echo;
    for (std::string_view Line : DecodeTextLines(C.Content)) Echo += std::string(Line) + "\n";
    if (C.Records) Echo = "12345 *a.txt *INVALID HASH 12345\n";
    EXPECT_EQ(MaskDate(R.Out), Header("", false) + Echo + "\nFailed: 0\nMissing: 0\n");
    EXPECT_EQ(R.Err, C.Records
                         ? ""
                         : std::string("sumbrix: ") + C.Name +
                               ": no checksum records found (forms read: \"hash *name\", \"hash  "
                               "name\", \"MD5 (name) = hash\", \"SHA512 (name) = hash\", "
                               "\"result,hash,name\")\n");
    EXPECT_EQ(R.Status, C.Records ? 0 : 1);
  }
}

// '?' in a wildcard stands for one character of a UTF-8 name, a letter of two bytes included.
TEST_F(Console, QuestionMarkMatchesAUtf8Letter) {
  WriteFile(Dir / "caf\xC3\xA9", "123456789");
  WriteFile(Dir / "cafe.bin", "3");
  const TResult R = RunSumbrix({"caf?"}, Dir.Path());
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(MaskDate(R.Out), Header("caf?", false) + "CBC30402712739 *" + Dir / "caf\xC3\xA9\n");
}

TEST_F(Console, CalculateOutputVerifiesBack) {
  const TResult Calc = RunSumbrix({"-sha512", "-r", "-o", Dir.Path()}, Dir.Path());
  ASSERT_EQ(Calc.Status, 0);
  const TResult R = RunSumbrix({"-voutput.txt"}, Dir.Path());
  EXPECT_NE(R.Out.find(Dir / "a.txt *GOOD\n"), std::string::npos);
  EXPECT_NE(R.Out.find(Dir / "sub/c.txt *GOOD\n"), std::string::npos);
  // output.txt was created before the scan and is hashed as it stood then.
  EXPECT_NE(R.Out.find(Dir / "output.txt *BAD\n"), std::string::npos);
  EXPECT_NE(R.Out.find("\nFailed: 1\n   " + Dir / "output.txt\n\nMissing: 0\n"), std::string::npos);
}

// The file standard output is redirected to is never hashed by the run writing it, under any of
// its names; output.txt keeps its record, and a file outside the tree changes nothing.
TEST_F(Console, CalculateLeavesOutTheFileStandardOutputWrites) {
  struct TCase {
    const char* Name;
    std::string Stdout;                // where standard output goes
    std::vector<std::string> Links;    // other names of it in the tree: symbolic, then hard
    std::vector<std::string> LeftOut;  // names the run must leave out
  };
  TTempDir Outside;
  const TCase Cases[] = {
      {"in the tree", Dir / "sums.txt", {}, {Dir / "sums.txt"}},
      {"and a link to it",
       Dir / "sums.txt",
       {"sub/link.txt"},
       {Dir / "sub/link.txt", Dir / "sums.txt"}},
      {"and a hard link",
       Dir / "sums.txt",
       {"", "sub/hard.txt"},
       {Dir / "sub/hard.txt", Dir / "sums.txt"}},
      {"outside the tree", Outside / "sums.txt", {}, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    for (const char* Old : {"sums.txt", "sub/link.txt", "sub/hard.txt", "output.txt"})
      std::filesystem::remove(Dir / Old);
    WriteFile(C.Stdout, "old records\n");
    if (C.Links.size() > 0 && !C.Links[0].empty())
      std::filesystem::create_symlink(C.Stdout, Dir / C.Links[0]);
    if (C.Links.size() > 1) std::filesystem::create_hard_link(C.Stdout, Dir / C.Links[1]);
    const TResult R = RunSumbrix({"-md5", "-r", "-o", Dir.Path()}, Dir.Path(), C.Stdout);
    EXPECT_EQ(R.Status, 0);
    const std::string Out = ReadFile(C.Stdout);
    for (const std::string& Name : C.LeftOut) {
      EXPECT_EQ(Out.find(" *" + Name + "\n"), std::string::npos) << Out;
      EXPECT_NE(R.Err.find("sumbrix: " + Name + ": left out, standard output is written to it\n"),
                std::string::npos)
          << R.Err;
    }
    EXPECT_EQ(R.Err.find("left out") == std::string::npos, C.LeftOut.empty()) << R.Err;
    EXPECT_NE(Out.find(HashText(haMD5, Dir / "a.txt") + " *" + Dir / "a.txt\n"), std::string::npos);
    EXPECT_NE(Out.find(" *" + Dir / "output.txt\n"), std::string::npos) << Out;
    std::string Copy = ReadFile(Dir / "output.txt");
    std::erase(Copy, '\r');
    EXPECT_EQ(Copy, Out);
  }
  // A list file's entries that lead to it by another name: a symbolic link, /dev/stdout.
  std::filesystem::remove(Dir / "sub/link.txt");
  std::filesystem::remove(Dir / "sub/hard.txt");
  WriteFile(Dir / "sums.txt", "");
  std::filesystem::create_symlink(Dir / "sums.txt", Dir / "sub/link.txt");
  WriteFile(Dir / "list", "sub/link.txt\n/dev/stdout\na.txt\n");
  const TResult R = RunSumbrix({"-md5", "-@list"}, Dir.Path(), Dir / "sums.txt");
  EXPECT_EQ(R.Status, 0);
  const std::string Out = ReadFile(Dir / "sums.txt");
  for (const char* Name : {"sub/link.txt", "/dev/stdout"}) {
    EXPECT_EQ(Out.find(std::string(" *") + Name + "\n"), std::string::npos) << Out;
    EXPECT_NE(R.Err.find(std::string("sumbrix: ") + Name +
                         ": left out, standard output is written to it\n"),
              std::string::npos)
        << R.Err;
  }
  EXPECT_NE(Out.find(HashText(haMD5, Dir / "a.txt") + " *a.txt\n"), std::string::npos) << Out;
}

TEST_F(Console, Failures) {
  // A read failure after the open: one line on standard error, status 1, nothing after it.
  WriteFile(Dir / "list.txt", "a.txt\n/proc/self/mem\nb.bin\n");
  TResult R = RunSumbrix({"-@list.txt"}, Dir.Path());
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(MaskDate(R.Out), Header("", false) + "CBC30402712739 *a.txt\n");
  EXPECT_EQ(R.Err, "sumbrix: /proc/self/mem: Input/output error\n");

  WriteFile(Dir / "sums.txt", "CBC30402712739 */proc/self/mem\n");
  R = RunSumbrix({"-vsums.txt"}, Dir.Path());
  EXPECT_EQ(R.Status, 1);
  // A verdict line is written whole or not at all: the record that failed shows nothing.
  EXPECT_EQ(MaskDate(R.Out), Header("", false));

  // A list file that exists but cannot be read.
  R = RunSumbrix({"-@/proc/self/mem"}, Dir.Path());
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(R.Err, "sumbrix: /proc/self/mem: Input/output error\n");

  // Standard output full or closed.
  EXPECT_EQ(RunSumbrix({"a.txt"}, Dir.Path(), "/dev/full").Status, 1);
  EXPECT_EQ(RunSumbrix({"a.txt"}, Dir.Path(), "-").Status, 1);
  EXPECT_EQ(RunSumbrix({}, Dir.Path(), "/dev/full").Status, 1);

  // output.txt cannot be created: the message comes before the header, results still print.
  ::mkdir((Dir / "output.txt").c_str(), 0755);
  R = RunSumbrix({"-o", "a.txt"}, Dir.Path());
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(MaskDate(R.Out), "Error: Failed to open output file: output.txt\n" +
                                 Header("a.txt", false) + "CBC30402712739 *" + Dir / "a.txt\n");
  EXPECT_EQ(R.Err, "sumbrix: output.txt: not a regular file\n");
}

TEST_F(Console, UnreadableFileGivesResultWords) {
  ::chmod(Dir.Path().c_str(), 0755);
  ::chmod((Dir / "a.txt").c_str(), 0);
  const std::string D = Dir.Path();
  TTempDir Out;
  ::chmod(Out.Path().c_str(), 0777);
  const TReachableSumbrix Exe;  // the build may live where that user cannot go
  // Run as an unprivileged user: root reads any file.
  struct Case {
    const char* Algo;
    std::string Record;
  } Cases[] = {{"-crc", "NOT FOUND *" + D + "/a.txt\n"},
               {"-md5", "ERROR *" + D + "/a.txt\n"},
               {"-sha512", "ERROR *" + D + "/a.txt\n"}};
  for (const auto& C : Cases) {
    const std::string OutPath = Out / C.Algo;
    EXPECT_EQ(
        RunAsNobody([&] {
          return RunSumbrix({C.Algo, "a.txt"}, D, OutPath, OutPath + ".err", Exe.Path()).Status;
        }),
        0);
    EXPECT_EQ(MaskDate(ReadFile(OutPath)), Header("a.txt", false) + C.Record);
    // Standard error tells why.
    EXPECT_EQ(ReadFile(OutPath + ".err"), "sumbrix: " + D + "/a.txt: Permission denied\n");
  }
}

TEST_F(Console, UnreadableFolderIsNamedOnStandardError) {
  ::chmod(Dir.Path().c_str(), 0755);
  ::mkdir((Dir / "sub/locked").c_str(), 0);
  TTempDir Out;
  ::chmod(Out.Path().c_str(), 0777);
  const TReachableSumbrix Exe;
  // Standard output and the exit status stay as they were; standard error names the folder.
  EXPECT_EQ(RunAsNobody([&] {
              return RunSumbrix({"-r", "-md5", Dir.Path()}, Dir.Path(), Out / "out", Out / "err",
                                Exe.Path())
                  .Status;
            }),
            0);
  EXPECT_EQ(ReadFile(Out / "err"), "sumbrix: " + Dir / "sub/locked: Permission denied\n");
  const std::string Records =
      MaskDate(ReadFile(Out / "out")).substr(Header(Dir.Path(), true).size());
  EXPECT_EQ(std::count(Records.begin(), Records.end(), '\n'), 3) << Records;
  EXPECT_NE(Records.find(" *" + Dir / "sub/c.txt\n"), std::string::npos);
}

TEST_F(Console, ControlCharactersShownOnlyOnTerminals) {
  const std::string Name = "e\x1b[2Jx\ay";
  WriteFile(Dir / Name, "1");
  // To a file or a pipe the name stays byte-exact, so checksum files round-trip.
  const TResult R = RunSumbrix({"-sha512", Name}, Dir.Path());
  EXPECT_NE(R.Out.find(" *" + Dir / Name + "\n"), std::string::npos);
  // On a terminal (both streams), no control character of a name reaches it.
  const int Master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(Master, 0);
  ASSERT_EQ(::grantpt(Master), 0);
  ASSERT_EQ(::unlockpt(Master), 0);
  const std::string Slave = ::ptsname(Master);
  std::string Shown;
  std::thread Reader([&] {
    char Buf[4096];
    for (ssize_t N; (N = ::read(Master, Buf, sizeof Buf)) > 0;)
      Shown.append(Buf, static_cast<size_t>(N));
  });
  const int Keep = ::open(Slave.c_str(), O_RDWR | O_NOCTTY);  // keeps the terminal up until read
  EXPECT_EQ(RunSumbrix({"-sha512", Name}, Dir.Path(), Slave, Slave).Status, 0);
  // An invalid parameter shown on a terminal is not repeated on standard error.
  EXPECT_EQ(RunSumbrix({"-sha521"}, Dir.Path(), Slave, "").Err, "");
  ::usleep(200 * 1000);
  ::close(Keep);
  Reader.join();
  ::close(Master);
  EXPECT_NE(Shown.find("File specification: e?[2Jx?y"), std::string::npos) << Shown;
  EXPECT_NE(Shown.find(" */"), std::string::npos) << Shown;
  EXPECT_NE(Shown.find("/e?[2Jx?y"), std::string::npos) << Shown;
  EXPECT_EQ(Shown.find_first_of("\x1b\a"), std::string::npos) << Shown;
}

namespace {

// Many files after the one that fails, in calculate and verify runs: the output ends exactly
// where a single-threaded run ends, whatever the files hashed ahead did.
TEST_F(Console, ReadFailureWhileLaterFilesAreHashed) {
  std::string List, Sums, Records;
  for (int I = 0; I < 40; ++I) {
    const std::string Name = "f" + std::to_string(I);
    WriteFile(Dir / Name, std::string(1000 + I, 'x'));
    if (I == 5) List += "/proc/self/mem\n", Sums += "CBC30402712739 */proc/self/mem\n";
    List += Name + "\n";
    const std::string Record = HashText(haMD5, Dir / Name) + " *" + Name;
    Sums += Record + "\n";
    if (I < 5) Records += Record + "\n";
  }
  WriteFile(Dir / "list.txt", List);
  TResult R = RunSumbrix({"-md5", "-@list.txt"}, Dir.Path());
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(MaskDate(R.Out), Header("", false) + Records);
  EXPECT_EQ(R.Err, "sumbrix: /proc/self/mem: Input/output error\n");

  WriteFile(Dir / "sums.txt", Sums);
  R = RunSumbrix({"-vsums.txt"}, Dir.Path());
  EXPECT_EQ(R.Status, 1);
  std::string Verdicts;
  for (int I = 0; I < 5; ++I) {
    const std::string Name = "f" + std::to_string(I);
    Verdicts += HashText(haMD5, Dir / Name) + " *" + Name + " *GOOD\n";
  }
  EXPECT_EQ(MaskDate(R.Out), Header("", false) + Verdicts);
}

}  // namespace
