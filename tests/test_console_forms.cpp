// The console's verify run on the checksum files users bring: files that coreutils' md5sum and
// sha512sum write here (text, binary and tag forms; names with blanks, an asterisk, a comma,
// backslashes, a tab and line breaks; LF and CR LF line ends), a dpkg-style md5sums file, and the
// escaped records the console writes for names that hold a line break.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "console_runner.h"
#include "test_support.h"

using namespace testsupport;

namespace {

// Names as coreutils writes them: escaped where they hold a backslash or a line break.
const std::vector<std::string> Names = {"a b",   "*c",          "a,b",   "back\\slash", "tab\tx",
                                        "cr\rx", "line\nbreak", " lead", "trail "};

std::string WithCrLf(const std::string& Text) {
  std::string Out;
  for (char C : Text) Out += C == '\n' ? std::string("\r\n") : std::string(1, C);
  return Out;
}

// Standard output after the header block (which ends with the first empty line).
std::string AfterHeader(const std::string& Out) {
  const size_t End = Out.find("\n\n");
  return End == std::string::npos ? Out : Out.substr(End + 2);
}

// The verify report of Lines when every record is good but the binary form's names that begin
// or end with a blank (the asterisk form trims them: their files are missing), and the one
// naming Bad, which is bad.
std::string Report(const std::vector<std::string>& Lines, const std::string& Bad = "") {
  std::string Body, Failed, Missing;
  size_t FailedCount = 0, MissingCount = 0;
  for (const std::string& Line : Lines) {
    const size_t Star = Line.find(" *");
    const std::string Name = Star == std::string::npos ? "" : Line.substr(Star + 2);
    if (Line.front() != '\\' && (Name == " lead" || Name == "trail ")) {
      const std::string Trimmed = Name == " lead" ? "lead" : "trail";
      Body += Line.substr(0, Star) + " *" + Trimmed + " *MISSING\n";
      Missing += "   " + Trimmed + "\n";
      ++MissingCount;
    } else if (!Bad.empty() && Line.find(Bad) != std::string::npos) {
      Body += Line + " *BAD\n";
      Failed += "   " + Bad + "\n";
      ++FailedCount;
    } else {
      Body += Line + " *GOOD\n";
    }
  }
  return Body + "\nFailed: " + std::to_string(FailedCount) + "\n" + Failed +
         (FailedCount ? "\n" : "") + "Missing: " + std::to_string(MissingCount) + "\n" + Missing;
}

}  // namespace

TEST(ConsoleForms, CoreutilsFilesVerify) {
  TTempDir Data, Sums;
  for (const std::string& Name : Names) WriteFile(Data / Name, "content of " + Name);
  struct Case {
    const char* Tool;
    const char* Mode;
  } Cases[] = {{"md5sum", ""},    {"md5sum", "-b"},    {"md5sum", "--tag"},
               {"sha512sum", ""}, {"sha512sum", "-b"}, {"sha512sum", "--tag"}};
  for (const Case& C : Cases) {
    const std::string Written =
        Shell("cd '" + Data.Path() + "' && " + C.Tool + " " + C.Mode + " -- *");
    const std::vector<std::string> Lines = SplitLines(Written);
    ASSERT_EQ(Lines.size(), Names.size()) << Written;
    for (const bool CrLf : {false, true}) {
      SCOPED_TRACE(std::string(C.Tool) + " " + C.Mode + (CrLf ? " CR LF" : " LF"));
      const std::string File = Sums.Write("sums", CrLf ? WithCrLf(Written) : Written);
      TResult R = RunSumbrix({"-v" + File}, Data.Path());
      EXPECT_EQ(AfterHeader(R.Out), Report(Lines));
      EXPECT_EQ(R.Err.find("sumbrix:"), std::string::npos) << R.Err;  // progress only
      EXPECT_EQ(R.Status, 0);
      // One byte changed: that record is bad.
      WriteFile(Data / "a b", "content of a c");
      R = RunSumbrix({"-v" + File}, Data.Path());
      WriteFile(Data / "a b", "content of a b");
      EXPECT_EQ(AfterHeader(R.Out), Report(Lines, "a b"));
    }
  }
}

// dpkg keeps an md5sums file per package: text form, paths relative to the root.
TEST(ConsoleForms, DpkgMd5sumsVerify) {
  TTempDir Root, Info;
  ::mkdir((Root / "usr").c_str(), 0755);
  ::mkdir((Root / "usr/bin").c_str(), 0755);
  WriteFile(Root / "usr/bin/tool", "#!/bin/sh\n");
  WriteFile(Root / "usr/bin/other tool", "binary");
  const std::string Written =
      Shell("cd '" + Root.Path() + "' && md5sum usr/bin/tool 'usr/bin/other tool'");
  const std::string File = Info.Write("pkg.md5sums", Written);
  ASSERT_EQ(Written.substr(32, 14), "  usr/bin/tool");
  EXPECT_EQ(AfterHeader(RunSumbrix({"-v" + File}, Root.Path()).Out), Report(SplitLines(Written)));
  WriteFile(Root / "usr/bin/tool", "#!/bin/bash\n");
  EXPECT_EQ(AfterHeader(RunSumbrix({"-v" + File}, Root.Path()).Out),
            Report(SplitLines(Written), "usr/bin/tool"));
}

// A name that holds a line break gets the escaped record, on standard output and in output.txt;
// it reads back good, coreutils reads it too, and the end lists show it on one line. Every other
// record stays as ever.
TEST(ConsoleForms, NamesWithLineBreaksWrittenEscaped) {
  TTempDir Dir, Work;
  const std::string Data = Dir / "data";
  ::mkdir(Data.c_str(), 0755);
  WriteFile(Data + "/line\nbreak", "one");
  WriteFile(Data + "/cr\rx", "two");
  WriteFile(Data + "/back\\slash", "three");
  struct Case {
    const char* Option;
    const char* Peer;  // a coreutils tool that checks the same records, or none
    std::string LineBreak, Cr, Backslash;
  } Cases[] = {
      {"-crc", nullptr, "\\CBC30402741852 *" + Data + "/line\\nbreak",
       "\\CBC30402702127 *" + Data + "/cr\\rx", "CBC30402713861 *" + Data + "/back\\slash"},
      {"-md5", "md5sum", "\\F97C5D29941BFB1B2FDAB0874906AB82 *" + Data + "/line\\nbreak",
       "\\B8A9F715DBB64FD5C56E7783C6820A61 *" + Data + "/cr\\rx",
       "35D6D33467AAE9A2E3DCCB4B6B027878 *" + Data + "/back\\slash"},
      {"-sha512", "sha512sum", "", "", ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Option);
    const TResult Calc = RunSumbrix({C.Option, "-o", Data}, Work.Path());
    const std::vector<std::string> Records(SplitLines(AfterHeader(Calc.Out)));
    ASSERT_EQ(Records.size(), 3u) << Calc.Out;
    EXPECT_EQ(ReadFile(Work / "output.txt").substr(ReadFile(Work / "output.txt").find("\r\n\r\n")),
              "\r\n\r\n" + Records[0] + "\r\n" + Records[1] + "\r\n" + Records[2] + "\r\n");
    if (!C.LineBreak.empty()) {
      std::vector<std::string> Want = {C.Backslash, C.Cr, C.LineBreak};
      std::sort(Want.begin(), Want.end());
      std::vector<std::string> Got = Records;
      std::sort(Got.begin(), Got.end());
      EXPECT_EQ(Got, Want);
    }
    const std::string Sums = Work.Write("sums", Calc.Out);
    const TResult R = RunSumbrix({"-v" + Sums}, Work.Path());
    EXPECT_NE(R.Out.find(Records[0] + " *GOOD\n" + Records[1] + " *GOOD\n" + Records[2] +
                         " *GOOD\n\nFailed: 0\nMissing: 0\n"),
              std::string::npos)
        << R.Out;
    if (C.Peer) {
      const std::string Lines =
          Work.Write("peer", Records[0] + "\n" + Records[1] + "\n" + Records[2] + "\n");
      EXPECT_EQ(
          std::system(("cd / && " + std::string(C.Peer) + " --quiet -c '" + Lines + "'").c_str()),
          0);
    }
    WriteFile(Data + "/line\nbreak", "ONE");
    const TResult Bad = RunSumbrix({"-v" + Sums}, Work.Path());
    WriteFile(Data + "/line\nbreak", "one");
    EXPECT_NE(Bad.Out.find("\nFailed: 1\n   \\" + Data + "/line\\nbreak\n\nMissing: 0\n"),
              std::string::npos)
        << Bad.Out;
  }
}
