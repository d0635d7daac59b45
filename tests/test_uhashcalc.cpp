// Tests of the hash engine: per-file tokens and result words, progress and stop, the text
// reader, the checksum-line parser, the token classifier and the per-record verify logic.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <system_error>

#include "engine_support.h"
#include "test_support.h"
#include "hashrun.h"
#include "checksumfile.h"
#include "hashfile.h"
#include "hashkinds.h"
#include "textlines.h"
#include "textutil.h"
#include "verifyrecord.h"

using namespace testsupport;

namespace {

std::string Upper(std::string S) {
  for (auto& C : S) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return S;
}

std::string CoreutilsDigest(const std::string& Tool, const std::string& Path) {
  return Upper(Shell(Tool + " '" + Path + "'").substr(0, Tool == "md5sum" ? 32 : 128));
}

}  // namespace

TEST(HashFile, TokensMatchIndependentReferencesForAwkwardSizes) {
  TTempDir Dir;
  for (size_t Size : {0, 1, 111, 112, 127, 128, 65534, 65535, 65536, 200000}) {
    SCOPED_TRACE(Size);
    const std::string Path = Dir / ("f_" + std::to_string(Size));
    const std::string Data = RandomBytes(Size, static_cast<uint32_t>(Size) + 7);
    WriteFile(Path, Data);
    char Crc[6];
    std::snprintf(Crc, sizeof Crc, "%05u", unsigned{BitwiseCrc(Data)});
    EXPECT_EQ(HashText(haCRC, Path), std::string("CBC304027") + Crc);
    EXPECT_EQ(HashText(haMD5, Path), CoreutilsDigest("md5sum", Path));
    EXPECT_EQ(HashText(haSHA512, Path), CoreutilsDigest("sha512sum", Path));
  }
}

// Files that report size 0 and are read in short pieces (procfs) are read to their real end.
TEST(HashFile, SizeZeroFilesReadToTheirEnd) {
  if (!platform::FileExists("/proc/kallsyms")) GTEST_SKIP() << "no /proc/kallsyms";
  TTempDir Dir;
  WriteFile(Dir / "copy", platform::ReadWholeFile("/proc/kallsyms"));
  ASSERT_GT(ReadFile(Dir / "copy").size(), 65536u);
  for (THashAlgo Algo : {haCRC, haMD5, haSHA512})
    EXPECT_EQ(HashText(Algo, "/proc/kallsyms"), HashText(Algo, Dir / "copy")) << HashName(Algo);
}

TEST(HashFile, KnownTokens) {
  TTempDir Dir;
  struct Case {
    std::string Content;
    THashAlgo Algo;
    std::string Token;
  } Cases[] = {
      {"", haCRC, "CBC30402700000"},
      {"123456789", haCRC, "CBC30402712739"},
      {"3", haCRC, "CBC30402701584"},
      {"", haMD5, "D41D8CD98F00B204E9800998ECF8427E"},
      {"abc", haMD5, "900150983CD24FB0D6963F7D28E17F72"},
      {"", haSHA512,
       "CF83E1357EEFB8BDF1542850D66D8007D620E4050B5715DC83F4A921D36CE9CE47D0D13C5D85F2B0FF8318D2877"
       "EEC2F63B931BD47417A81A538327AF927DA3E"},
  };
  for (const auto& C : Cases) {
    WriteFile(Dir / "f", C.Content);
    EXPECT_EQ(HashText(C.Algo, Dir / "f"), C.Token) << C.Content << " " << HashName(C.Algo);
  }
}

TEST(HashFile, ResultWordsForThingsThatAreNotReadableFiles) {
  TTempDir Dir;
  ::chmod(Dir.Path().c_str(), 0755);
  WriteFile(Dir / "locked", "secret");
  ::chmod((Dir / "locked").c_str(), 0);
  ::mkfifo((Dir / "fifo").c_str(), 0644);
  ::mkdir((Dir / "folder").c_str(), 0755);
  ::symlink("nowhere", (Dir / "dangling").c_str());
  int Sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un Addr{};
  Addr.sun_family = AF_UNIX;
  std::snprintf(Addr.sun_path, sizeof Addr.sun_path, "%s", (Dir / "sock").c_str());
  ASSERT_EQ(::bind(Sock, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr), 0);

  for (const char* Name : {"missing", "folder", "fifo", "sock", "dangling"}) {
    for (THashAlgo Algo : {haCRC, haMD5, haSHA512}) {
      EXPECT_EQ(HashText(Algo, Dir / Name), "NOT FOUND") << Name << " " << HashName(Algo);
      // Not a file that exists and cannot be opened: no reason to tell.
      EXPECT_FALSE(HashFile(Algo, Dir / Name).OpenError) << Name << " " << HashName(Algo);
      EXPECT_FALSE(HashFile(Algo, TFileRef::Path(Dir / Name)).OpenError)
          << Name << " " << HashName(Algo);
    }
    EXPECT_EQ(platform::FileSize(Dir / Name), -1) << Name;
  }
  EXPECT_EQ(platform::FileSize("/dev/zero"), -1);
  EXPECT_EQ(platform::FileSize(Dir / "locked"), 6);  // the size needs no read access
  EXPECT_EQ(platform::FileSize(Dir / std::string("locked\0x", 8)), -1);  // names no file
  EXPECT_EQ(HashText(haCRC, "/dev/zero"), "NOT FOUND");
  EXPECT_EQ(HashText(static_cast<THashAlgo>(7), Dir / "locked"), "ERROR");
  ::close(Sock);

  // An existing file that cannot be opened: CRC cannot tell it from a missing one by its word,
  // but every kind carries the system's reason.
  const std::string Locked = Dir / "locked";
  EXPECT_EQ(RunAsNobody([&] {
              for (THashAlgo Algo : {haCRC, haMD5, haSHA512})
                if (HashFile(Algo, Locked).OpenError != std::errc::permission_denied) return 2;
              return HashText(haCRC, Locked) == "NOT FOUND" && HashText(haMD5, Locked) == "ERROR" &&
                             HashText(haSHA512, Locked) == "ERROR" && FileSizeText(Locked).empty()
                         ? 0
                         : 1;
            }),
            0);
}

TEST(HashFile, ReadFailureAfterOpenIsRaised) {
  for (THashAlgo Algo : {haCRC, haMD5, haSHA512}) {
    try {
      HashText(Algo, "/proc/self/mem");
      ADD_FAILURE() << "no failure raised for " << HashName(Algo);
    } catch (const std::system_error& E) {
      EXPECT_EQ(E.code().value(), EIO);
      EXPECT_STREQ(E.what(), "/proc/self/mem: Input/output error");
    }
  }
}

TEST(HashFile, Sha512ProgressAndStop) {
  TTempDir Dir;
  struct Case {
    size_t Size;
    bool StopFirst;
    std::vector<int64_t> Done;
    bool Empty;
  } Cases[] = {
      {0, false, {}, false},
      {65535, false, {65535}, false},
      {262144, false, {262144}, false},  // reads of 256 KiB, as every kind's
      {262145, false, {262144, 262145}, false},
      {600000, true, {262144}, true},  // the first block is still read and reported
      {0, true, {}, true},             // the stop test also follows the final empty read
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Size);
    WriteFile(Dir / "f", std::string(C.Size, 'x'));
    std::vector<int64_t> Done;
    std::atomic<bool> Stop{C.StopFirst};
    const std::string R = HashText(
        haSHA512, Dir / "f",
        [&](const std::string& Name, int64_t D, int64_t T) {
          EXPECT_EQ(Name, Dir / "f");
          EXPECT_EQ(T, static_cast<int64_t>(C.Size));
          Done.push_back(D);
        },
        &Stop);
    EXPECT_EQ(Done, C.Done);
    EXPECT_EQ(R.empty(), C.Empty);
  }
  // MD5 and CRC neither report progress nor stop.
  std::atomic<bool> Stop{true};
  int Calls = 0;
  for (THashAlgo Algo : {haCRC, haMD5})
    EXPECT_FALSE(HashText(
                     Algo, Dir / "f", [&](auto&&...) { ++Calls; }, &Stop)
                     .empty());
  EXPECT_EQ(Calls, 0);
}

TEST(HashFile, FileSizeTextAndNames) {
  TTempDir Dir;
  WriteFile(Dir / "e", "");
  WriteFile(Dir / "f", std::string(70000, 'a'));
  EXPECT_EQ(FileSizeText(Dir / "e"), "0");
  EXPECT_EQ(FileSizeText(Dir / "f"), "70000");
  EXPECT_EQ(FileSizeText(Dir / "none"), "");
  EXPECT_EQ(HashName(haCRC), "CRC");
  EXPECT_EQ(HashName(haMD5), "MD5");
  EXPECT_EQ(HashName(haSHA512), "SHA-512");
  const unsigned char Bytes[] = {0x00, 0x9f, 0xa0, 0xff};
  EXPECT_EQ(BytesToHex(Bytes, 4), "009FA0FF");
  EXPECT_EQ(BytesToHex(Bytes, 0), "");
}

TEST(ParseAlgoName, AcceptsTheFourNamesOnly) {
  struct Case {
    const char* Name;
    bool Ok;
    THashAlgo Algo;
  } Cases[] = {
      {"crc", true, haCRC},        {"MD5", true, haMD5},      {"sha512", true, haSHA512},
      {"Sha-512", true, haSHA512}, {" \tmd5\n", true, haMD5}, {"SHA", false, haMD5},
      {"SHA 512", false, haMD5},   {"", false, haMD5},        {"md5x", false, haMD5},
  };
  for (const auto& C : Cases) {
    THashAlgo Algo = haMD5;
    EXPECT_EQ(ParseAlgoName(C.Name, Algo), C.Ok) << C.Name;
    EXPECT_EQ(Algo, C.Algo) << C.Name;
  }
}

TEST(TextLines, EncodingsAndLineEnds) {
  const std::string U16le(
      "\xFF\xFE"
      "a\0\r\0\n\0\xE9\0"
      "=\xD8\x00\xDE\n\0",
      16);  // a, é, U+1F600
  const std::string U16be(
      "\xFE\xFF"
      "\0a\0\n\0\xE9",
      8);
  struct Case {
    std::string Bytes;
    std::vector<std::string> Lines;
  } Cases[] = {
      {"", {}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"\n\r\n\r", {"", "", ""}},
      {"\xEF\xBB\xBF"
       "x\r\n",
       {"x"}},
      {U16le, {"a", "\xC3\xA9\xF0\x9F\x98\x80"}},
      {U16be, {"a", "\xC3\xA9"}},
      {std::string("\xFF\xFE\x00\xD8"
                   "a\0",
                   6),
       {"\xEF\xBF\xBD"
        "a"}},  // lone high surrogate
      {std::string("\xFF\xFE"
                   "a\0b",
                   5),
       {"a\xEF\xBF\xBD"}},  // odd length
      {std::string("n\0ul\n", 5), {std::string("n\0ul", 4)}},
  };
  for (const auto& C : Cases) EXPECT_EQ(DecodeTextLines(C.Bytes), C.Lines) << C.Bytes;
  const std::string Long(1 << 20, 'x');
  EXPECT_EQ(DecodeTextLines(Long + "\r\n" + Long), (std::vector<std::string>{Long, Long}));
}

TEST(TextLines, ListFileEntriesAndReadFailures) {
  TTempDir Dir;
  WriteFile(Dir / "list", "  a \r\n\t\r\n\n b\tc \n a \n");
  EXPECT_EQ(LoadListFile(Dir / "list"), (std::vector<std::string>{"a", "b\tc", "a"}));
  EXPECT_THROW(LoadTextLines(Dir / "none"), std::system_error);
  EXPECT_THROW(LoadTextLines("/proc/self/mem"), std::system_error);
  EXPECT_THROW(LoadTextLines(Dir.Path()), std::system_error);
}

TEST(ChecksumLine, ParsesRecordsAndRejectsEverythingElse) {
  struct Case {
    std::string Line;
    bool Ok;
    std::string Token, Name;
  } Cases[] = {
      {"ABC *name.txt", true, "ABC", "name.txt"},
      {"ABC*name.txt", true, "ABC", "name.txt"},
      {" \tABC   *   name.txt \t", true, "ABC", "name.txt"},
      {"ABC *a*b,c", true, "ABC", "a*b,c"},
      {"*name", false, "", ""},
      {"ABC *", false, "", ""},
      {"", false, "", ""},
      {" \t ", false, "", ""},
      {"KELM Checksum Calculator v3.0", false, "", ""},
      {"Generated on date/time: 2026-01-02 03:04:05", false, "", ""},
      {"File specification: /data/*.iso", false, "", ""},
      {"Recurse subdirectories: False", false, "", ""},
      {"Algorithm: SHA-512", false, "", ""},
      {"NOT FOUND */x", true, "NOT FOUND", "/x"},
      {"GOOD,ABC,\"/a \"\"q\"\", b\"", true, "ABC", "/a \"q\", b"},
      {"BAD, ABC , plain", true, "ABC", "plain"},
      {"Result,Hash,File", false, "", ""},
      {"x,hash,y", false, "", ""},
      {"only,one", false, "", ""},
      {"ABC */Directory of stuff/f", false, "", ""},
      {"ABC *directory of/f", true, "ABC", "directory of/f"},
  };
  for (const auto& C : Cases) {
    std::string Token = "junk", Name = "junk";
    EXPECT_EQ(ParseChecksumLine(C.Line, Token, Name), C.Ok) << C.Line;
    EXPECT_EQ(Token, C.Token) << C.Line;
    EXPECT_EQ(Name, C.Name) << C.Line;
  }
  EXPECT_EQ(StripQuotes("  \"a\"\"b\"  "), "a\"b");
  EXPECT_EQ(StripQuotes("\""), "\"");
  EXPECT_EQ(StripQuotes("\"\""), "");
  EXPECT_EQ(StripQuotes("a\"\"b"), "a\"\"b");
}

TEST(ChecksumLine, CsvRowsReadBackAsWritten) {
  // The writer's quoting, and the reader's unquoting of it, for names that need it.
  struct Case {
    std::string Field, Written;
  } Cases[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {" ", "\" \""},
      {" pad\t", "\" pad\t\""},
      {"\"", "\"\"\"\""},
      {"\"\"", "\"\"\"\"\"\""},
      {"\"lead", "\"\"\"lead\""},
      {"trail\"", "\"trail\"\"\""},
      {"a,b", "\"a,b\""},
      {",", "\",\""},
      {"/d/q\"\"a,b.txt", "\"/d/q\"\"\"\"a,b.txt\""},
      {" /x/ a , \"b\" ,c ", "\" /x/ a , \"\"b\"\" ,c \""},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(CsvField(C.Field), C.Written) << C.Field;
    EXPECT_EQ(StripQuotes(CsvField(C.Field)), C.Field) << C.Field;
    const std::string Row = CsvRow("GOOD", "ABC", C.Field);
    EXPECT_EQ(Row, "GOOD,ABC," + C.Written + "\r\n");
    // A row is a record with the token and the name back; a row without a name is none.
    std::string Token, Name;
    EXPECT_EQ(ParseChecksumLine(Row, Token, Name), !C.Field.empty()) << Row;
    EXPECT_EQ(Name, C.Field.empty() ? "" : C.Field) << Row;
    EXPECT_EQ(Token, C.Field.empty() ? "" : "ABC") << Row;
  }
  EXPECT_EQ(CsvRow("", "", ""), ",,\"\"\r\n");
  std::string Token, Name;
  EXPECT_FALSE(ParseChecksumLine(CsvHeader, Token, Name));
}

TEST(ChecksumLine, TokenClassification) {
  const std::string Md5(32, 'a'), Sha(128, 'F');
  struct Case {
    std::string Token;
    bool Ok;
    THashAlgo Algo;
    bool Size;
  } Cases[] = {
      {"CBC30402712739", true, haCRC, false},
      {"CBC304027", true, haCRC, false},
      {"CBC304027" + std::string(40, '9'), true, haCRC, false},
      {Md5, true, haMD5, false},
      {std::string(32, 'z'), true, haMD5, false},
      {std::string(33, 'z'), true, haSHA512, false},
      {Sha, true, haSHA512, false},
      {std::string(64, '1'), true, haSHA512, false},
      {"000000", true, haCRC, true},
      {"0000001234", true, haCRC, true},
      {"000000" + std::string(26, 'a'), true, haMD5, false},  // a digest with six leading zeros
      {"000000" + std::string(122, 'E'), true, haSHA512, false},
      {"000000" + std::string(26, 'x'), true, haCRC, true},  // not hexadecimal: a size token
      {"000000" + std::string(40, '1'), true, haCRC, true},
      {"NOT FOUND", false, haCRC, false},
      {"ERROR", false, haCRC, false},
      {std::string(31, 'A'), false, haCRC, false},
      {"CBC30402", false, haCRC, false},
  };
  for (const auto& C : Cases) {
    THashAlgo Algo = haSHA512;
    bool Size = true;
    EXPECT_EQ(DetectHashAlgo(C.Token, Algo, Size), C.Ok) << C.Token;
    EXPECT_EQ(Algo, C.Algo) << C.Token;
    EXPECT_EQ(Size, C.Size) << C.Token;
  }
}

TEST(VerifyRecord, Verdicts) {
  TTempDir Dir;
  WriteFile(Dir / "a", "123456789");
  ::mkdir((Dir / "folder").c_str(), 0755);
  const std::string Md5 = HashText(haMD5, Dir / "a"), Sha = HashText(haSHA512, Dir / "a");
  std::string LowerSha = Sha;
  for (auto& C : LowerSha) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  struct Case {
    std::string Token, Name;
    THashState State;
    bool Hashed;
  } Cases[] = {
      {"CBC30402712739", "a", hsGood, true},
      {"cbc30402712739", "a", hsInvalid, false},  // the tag itself is matched exactly
      {"CBC30402712738", "a", hsBad, true},
      {"CBC3040271273", "a", hsBad, true},
      {Md5, "a", hsGood, true},
      {LowerSha, "a", hsGood, true},
      {Sha.substr(0, 64), "a", hsBad, true},
      {"0000009", "a", hsGood, false},
      {"000000000000009", "a", hsGood, false},
      {"0000008", "a", hsBad, false},
      {"000000x9", "a", hsBad, false},
      {"000000", "a", hsBad, false},
      {"ERROR", "a", hsInvalid, false},
      {Md5, "gone", hsMissing, false},
      {Md5, "folder", hsMissing, false},
      {"NOT FOUND", "gone", hsInvalid, false},
  };
  for (const auto& C : Cases) {
    const TVerifyResult R = VerifyRecord(C.Token, Dir / C.Name);
    EXPECT_EQ(R.State, C.State) << C.Token << " " << C.Name;
    EXPECT_EQ(R.Hashed, C.Hashed) << C.Token << " " << C.Name;
    EXPECT_FALSE(R.Stopped);
  }
  std::atomic<bool> Stop{true};
  EXPECT_TRUE(VerifyRecord(Sha, Dir / "a", {}, &Stop).Stopped);
  EXPECT_EQ(VerifyRecord(Md5, Dir / "a", {}, &Stop).State, hsGood);
}

TEST(TextWriter, WritesCrLfLinesAndReportsFailures) {
  TTempDir Dir;
  {
    TTextWriter W;
    ASSERT_TRUE(W.Create(Dir / "out"));
    W.WriteLine("a");
    W.WriteLine("");
    W.WriteLine(std::string(70000, 'x'));
    W.WriteLine("b");
  }  // closed by the destructor
  EXPECT_EQ(ReadFile(Dir / "out"), "a\r\n\r\n" + std::string(70000, 'x') + "\r\nb\r\n");
  TTextWriter W;
  EXPECT_FALSE(W.Create(Dir / "no/such/folder"));
  ASSERT_TRUE(W.Create(Dir / "full"));
  W.WriteLine("x");
  {
    TNoFileGrowth Full;
    EXPECT_THROW(W.Close(), std::system_error);
  }
  EXPECT_FALSE(W.IsOpen());
}

// A file that follows another, as standard output follows output.txt, drops the copies of the
// lines the other lost to a failed write: the one in its buffer and the one still to come. Its
// own lines stay, and the other keeps its whole lines only.
TEST(TextWriter, FollowerDropsTheCopiesOfLostLines) {
  TTempDir Dir;
  TTextWriter First, Copy;
  ASSERT_TRUE(First.Create(Dir / "first"));
  ASSERT_TRUE(Copy.Create(Dir / "copy"));
  Copy.File().WriteAfter(&First.File());
  for (const char* Line : {"one", "two"}) {
    First.WriteLine(Line);
    Copy.WriteLine(Line);
  }
  Copy.WriteLine("own");
  First.WriteLine("three");
  Copy.WriteLine("three");
  First.WriteLine("four");
  {
    TNoFileGrowth Full(12);  // "one", "two" and part of "three"
    EXPECT_THROW(First.Flush(), std::system_error);
  }
  Copy.WriteLine("four");
  Copy.WriteLine("own again");
  Copy.Close();
  First.Close();
  EXPECT_EQ(ReadFile(Dir / "first"), "one\r\ntwo\r\n");
  EXPECT_EQ(ReadFile(Dir / "copy"), "one\r\ntwo\r\nown\r\nown again\r\n");
}
