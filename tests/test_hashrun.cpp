// Tests of the run rules both programs share: list-file entries, the calculate run's results,
// states and record lines, and the verify run's per-line verdicts, tallies and end lists, also
// over checksum files longer than the pipeline's window.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "engine_support.h"
#include "hashrun.h"
#include "test_support.h"

namespace {

using namespace testsupport;

const std::string Md5Abc = "900150983CD24FB0D6963F7D28E17F72";
const std::string Sha512Abc =
    "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A"
    "2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F";
const std::string CrcDigits = "CBC30402712739";  // of "123456789"

std::string Lower(std::string S) {
  for (char& C : S) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return S;
}

TEST(HashRunList, EntriesTrimmedBlankLinesDropped) {
  TTempDir Dir;
  struct Case {
    std::string Bytes;
    size_t Lines;
    std::vector<std::string> Entries;
  } Cases[] = {
      {"", 0, {}},
      {"\r\n \t\n\x01\n", 3, {}},
      {"  a \r\n\t\r\n\n b\tc \n a \n", 5, {"a", "b\tc", "a"}},
      {"\xC3\xA9 \x1F\r\x7F", 2, {"\xC3\xA9", "\x7F"}},  // only codes 32 and below are blanks
      {"\xEF\xBB\xBF"
       "x\r\ny",
       2,
       {"x", "y"}},  // a byte-order mark is no part of a name
  };
  for (const auto& C : Cases) {
    WriteFile(Dir / "list", C.Bytes);
    const TListFile List = LoadListFile(Dir / "list");
    EXPECT_EQ(List.LineCount(), C.Lines) << C.Bytes;
    EXPECT_EQ(List, C.Entries) << C.Bytes;
    EXPECT_EQ(List.empty(), C.Entries.empty());
  }
  EXPECT_THROW(LoadListFile(Dir / "none"), std::system_error);
  EXPECT_THROW(LoadListFile(Dir.Path()), std::system_error);
}

TEST(HashRunCalculate, ResultStatesAndRecordLines) {
  struct Case {
    THashResult Result;
    THashState State;
    std::string Record;
  } Cases[] = {
      {{THashEnd::Hashed, CrcDigits}, hsOK, CrcDigits + " */x/a b"},
      {{THashEnd::Hashed, Md5Abc}, hsOK, Md5Abc + " */x/a b"},
      {{THashEnd::Hashed, "not found"}, hsOK, "not found */x/a b"},  // a token is never a word
      {{THashEnd::NotFound, ""}, hsMissing, "NOT FOUND */x/a b"},
      {{THashEnd::Error, ""}, hsError, "ERROR */x/a b"},
      {{THashEnd::Stopped, ""}, hsError, " */x/a b"},  // a stopped SHA-512
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(CalculateState(C.Result.End), C.State) << C.Record;
    EXPECT_EQ(RecordLine(C.Result, "/x/a b"), C.Record);
  }
  EXPECT_EQ(RecordLine("NOT FOUND", " n "), "NOT FOUND * n ");  // the name as it stands
}

// Every result in list order, from a folder scan's names and from a list file's entries.
TEST(HashRunCalculate, ResultsInListOrderFromEitherSource) {
  TTempDir Dir;
  ::mkdir((Dir / "sub").c_str(), 0755);
  WriteFile(Dir / "abc", "abc");
  WriteFile(Dir / "digits", "123456789");
  std::vector<std::string> Names;
  std::vector<bool> Regular;
  BuildFileList(Dir / "*", false, Names, {}, &Regular);
  ASSERT_EQ(Names.size(), 2u);
  Names.push_back(Dir / "gone");  // not seen by the scan: tested at its turn
  Names.push_back(Dir / "sub");   // a folder is no file
  Names.push_back(Dir / "abc");   // twice
  const std::vector<std::string> Want = {HashText(haMD5, Names[0]), HashText(haMD5, Names[1]),
                                         "NOT FOUND", "NOT FOUND", Md5Abc};
  TCalculateRun Run(haMD5, Names, &Regular, nullptr);
  ASSERT_EQ(Run.size(), Names.size());
  for (size_t I = 0; I < Names.size(); ++I) {
    EXPECT_EQ(Run.Name(I), Names[I]);
    EXPECT_EQ(Text(Run.Result(I, {})), Want[I]) << Names[I];
  }

  WriteFile(Dir / "list",
            "  " + Dir / "digits" + "\t\r\n\r\n" + Dir / "gone" + "\n" + Dir / "abc" + " \n");
  const TListFile List = LoadListFile(Dir / "list");
  TCalculateRun FromList(haCRC, List, nullptr);
  ASSERT_EQ(FromList.size(), 3u);
  const std::string Records[] = {CrcDigits + " *" + Dir / "digits", "NOT FOUND *" + Dir / "gone",
                                 HashText(haCRC, Dir / "abc") + " *" + Dir / "abc"};
  for (size_t I = 0; I < 3; ++I) {
    const THashResult Result = FromList.Result(I, {});
    EXPECT_EQ(RecordLine(Result, FromList.Name(I)), Records[I]);
  }
  EXPECT_EQ(TCalculateRun(haSHA512, std::vector<std::string>{}, nullptr, nullptr).size(), 0u);
}

// A run that scans for itself gives the names and results of the scan followed by the run:
// many files (hashed while the scan goes on), a few, one, none; recursion with and without a mask.
TEST(HashRunCalculate, ScanningRunGivesTheScansNamesAndResults) {
  TTempDir Dir;
  ::mkdir((Dir / "sub").c_str(), 0755);
  ::mkdir((Dir / ".hidden").c_str(), 0755);
  for (int I = 0; I < 150; ++I) WriteFile(Dir / ("a" + std::to_string(I)), std::to_string(I));
  for (int I = 0; I < 5; ++I) WriteFile(Dir / ("sub/a" + std::to_string(I)), "sub");
  WriteFile(Dir / ".hidden/a1", "hidden");
  ASSERT_EQ(::symlink((Dir / "gone").c_str(), (Dir / "a-dangling").c_str()), 0);
  const struct {
    std::string Spec;
    bool Recurse;
    size_t Count;
  } Cases[] = {
      {Dir.Path(), true, 156}, {Dir / "a1*", true, 62},  {Dir / "a1*", false, 61},
      {Dir / "a7", false, 1},  {Dir / "none*", true, 0},
  };
  for (const auto& C : Cases) {
    std::vector<std::string> Names;
    std::vector<bool> Regular;
    BuildFileList(C.Spec, C.Recurse, Names, {}, &Regular);
    ASSERT_EQ(Names.size(), C.Count) << C.Spec;
    TCalculateRun Listed(haMD5, Names, &Regular, nullptr);
    TCalculateRun Scanning(haMD5, C.Spec, C.Recurse, {}, nullptr);
    ASSERT_EQ(Scanning.size(), C.Count) << C.Spec;
    for (size_t I = 0; I < C.Count; ++I) {
      EXPECT_EQ(Scanning.Name(I), Names[I]);
      EXPECT_EQ(Text(Scanning.Result(I, {})), Text(Listed.Result(I, {}))) << Names[I];
    }
  }
}

// One checksum-file line and what each program makes of it.
struct TLineCase {
  std::string Line;
  bool Record;
  std::string Token, Name;  // as parsed (Name relative to the fixture's folder)
  THashState State;
  std::string Console;  // the console's verdict line, "" for a line that is no record
};

// Lines of every kind; the fixture holds abc ("abc"), digits ("123456789"), the folder sub and
// "line\nbreak" ("abc").
std::vector<TLineCase> LineCases(const TTempDir& Dir) {
  const std::string A = Dir / "abc", D = Dir / "digits";
  const std::string TextForm = Lower(Md5Abc) + "  " + A, Tag = "SHA512 (" + A + ") = " + Sha512Abc;
  const std::string WrongTag = "MD5 (" + A + ") = " + Sha512Abc;
  const std::string Escaped = "\\" + Md5Abc + " *" + Dir / "line\\nbreak";
  return {
      {"KELM Checksum Calculator v3.0", false, "", "", hsBad, ""},
      {"", false, "", "", hsBad, ""},
      {"File specification: " + A, false, "", "", hsBad, ""},
      {Lower(Md5Abc) + " *" + A, true, Lower(Md5Abc), A, hsGood,
       Lower(Md5Abc) + " *" + A + " *GOOD"},
      {"  " + Sha512Abc + " * " + A + " ", true, Sha512Abc, A, hsGood,
       Sha512Abc + " *" + A + " *GOOD"},
      {CrcDigits + " *" + D, true, CrcDigits, D, hsGood, CrcDigits + " *" + D + " *GOOD"},
      {Md5Abc + " *" + D, true, Md5Abc, D, hsBad, Md5Abc + " *" + D + " *BAD"},
      {CrcDigits + " *" + Dir / "gone", true, CrcDigits, Dir / "gone", hsMissing,
       CrcDigits + " *" + Dir / "gone *MISSING"},
      {Md5Abc + " *" + Dir / "sub", true, Md5Abc, Dir / "sub", hsMissing,
       Md5Abc + " *" + Dir / "sub *MISSING"},
      {"NOT FOUND *" + A, true, "NOT FOUND", A, hsInvalid,
       "NOT FOUND *" + A + " *INVALID HASH NOT FOUND"},
      {"0000004 *" + A, true, "0000004", A, hsBad,
       "0000004 *" + A + " *BAD"},  // a size token, wrong size
      {"GOOD," + Md5Abc + ",\"" + A + "\"", true, Md5Abc, A, hsGood,
       Md5Abc + " *" + A + " *GOOD"},  // exported grid
      {Md5Abc + " *" + D, true, Md5Abc, D, hsBad,
       Md5Abc + " *" + D + " *BAD"},  // again: listed twice
      // coreutils' forms and the tags: the verdict line echoes the line as it stood
      {TextForm, true, Lower(Md5Abc), A, hsGood, TextForm + " *GOOD"},
      {Tag, true, Sha512Abc, A, hsGood, Tag + " *GOOD"},
      {WrongTag, true, Sha512Abc, A, hsInvalid, WrongTag + " *INVALID HASH " + Sha512Abc},
      {Escaped, true, Md5Abc, Dir / "line\nbreak", hsGood, Escaped + " *GOOD"},
  };
}

std::string Joined(const std::vector<TLineCase>& Cases, size_t Count) {
  std::string Text;
  for (size_t I = 0; I < Count; ++I) Text += Cases[I % Cases.size()].Line + "\n";
  return Text;
}

// Runs a verify run over Count lines cycling through Cases and checks every line and the tally.
void CheckVerifyRun(const std::vector<TLineCase>& Cases, size_t Count) {
  const TTextLines Lines(Joined(Cases, Count));
  ASSERT_EQ(Lines.size(), Count);
  TVerifyRun Run(Lines, nullptr);
  TVerifyTally Want;
  for (size_t I = 0; I < Count; ++I) {
    const TLineCase& C = Cases[I % Cases.size()];
    const TVerifyLine& L = Run.Line(I);
    ASSERT_EQ(L.Record, C.Record) << "line " << I << ": " << C.Line;
    const TVerifyResult R = Run.Verdict({});
    if (!C.Record) continue;
    EXPECT_EQ(L.Token, C.Token) << C.Line;
    EXPECT_EQ(L.Name, C.Name) << C.Line;
    ASSERT_EQ(R.State, C.State) << "line " << I << ": " << C.Line;
    EXPECT_FALSE(R.Stopped);
    EXPECT_EQ(VerdictLine(L, R.State, Lines), C.Console);
    ++Want.Records;
    switch (C.State) {
      case hsGood: ++Want.Good; break;
      case hsInvalid: ++Want.Invalid; break;
      case hsMissing:
        ++Want.Missing;
        Want.MissingLines.push_back(static_cast<uint32_t>(I));
        break;
      default:
        ++Want.Bad;
        Want.FailedLines.push_back(static_cast<uint32_t>(I));
        break;
    }
  }
  const TVerifyTally& T = Run.Tally();
  EXPECT_EQ(T.Records, Want.Records);
  EXPECT_EQ(T.Good, Want.Good);
  EXPECT_EQ(T.Bad, Want.Bad);
  EXPECT_EQ(T.Missing, Want.Missing);
  EXPECT_EQ(T.Invalid, Want.Invalid);
  EXPECT_EQ(T.FailedLines, Want.FailedLines);
  EXPECT_EQ(T.MissingLines, Want.MissingLines);
  for (uint32_t Index : T.MissingLines)
    EXPECT_EQ(EndListLine(Lines[Index]), "   " + Cases[Index % Cases.size()].Name);
  for (uint32_t Index : T.FailedLines)
    EXPECT_EQ(EndListLine(Lines[Index]), "   " + Cases[Index % Cases.size()].Name);
}

TEST(HashRunVerify, VerdictsTallyAndEndListsPerLine) {
  TTempDir Dir;
  WriteFile(Dir / "abc", "abc");
  WriteFile(Dir / "digits", "123456789");
  ::mkdir((Dir / "sub").c_str(), 0755);
  WriteFile(Dir / "line\nbreak", "abc");
  const std::vector<TLineCase> Cases = LineCases(Dir);
  CheckVerifyRun(Cases, Cases.size());
  // Far more lines than the pipeline settles ahead: each keeps its own parse until its verdict.
  CheckVerifyRun(Cases, 5000);
}

TEST(HashRunVerify, WordsOfTheWorker) {
  EXPECT_STREQ(VerdictWord(hsGood), "GOOD");
  EXPECT_STREQ(VerdictWord(hsBad), "BAD");
  EXPECT_STREQ(VerdictWord(hsMissing), "MISSING");
  EXPECT_STREQ(VerdictWord(hsInvalid), "INVALID HASH");
}

TEST(HashRunVerify, EmptyAndRecordlessFiles) {
  for (const std::string Text : {"", "\n\n", "no record here\r\nHash,File\r\n"}) {
    const TTextLines Lines(Text);
    TVerifyRun Run(Lines, nullptr);
    for (size_t I = 0; I < Run.size(); ++I) {
      EXPECT_FALSE(Run.Line(I).Record);
      Run.Verdict({});
    }
    EXPECT_EQ(Run.Tally().Records, 0u);
    EXPECT_TRUE(Run.Tally().FailedLines.empty() && Run.Tally().MissingLines.empty());
  }
}

// A stop seen while a SHA-512 record is hashed: no verdict, nothing counted, and the run ends.
TEST(HashRunVerify, StopDuringSha512EndsTheRun) {
  TTempDir Dir;
  WriteFile(Dir / "big", RandomBytes(4 << 20, 7));
  WriteFile(Dir / "abc", "abc");
  const std::string Sha512Big = HashText(haSHA512, Dir / "big");
  const TTextLines Lines(Md5Abc + " *" + Dir / "abc\n" + Sha512Big + " *" + Dir / "big\n" + Md5Abc +
                         " *" + Dir / "abc\n");
  std::atomic<bool> Stop{false};
  TVerifyRun Run(Lines, &Stop);
  Run.Line(0);
  EXPECT_EQ(Run.Verdict({}).State, hsGood);
  Run.Line(1);
  const TVerifyResult R = Run.Verdict([&](const std::string&, int64_t, int64_t) { Stop = true; });
  EXPECT_TRUE(R.Stopped);
  EXPECT_EQ(Run.Tally().Records, 1u);
  EXPECT_EQ(Run.Tally().Good, 1u);
  EXPECT_THROW(Run.Line(2), std::logic_error);
}

}  // namespace
