// The engine on Windows: per-file hashing with MD5 from CNG, the sharing rule, devices, the
// path rules, the directory search's masks and attributes, text decoding and the system's
// failure messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <system_error>

#include "engine_support.h"
#include "hashpipeline.h"
#include "hashrun.h"
#include "checksumfile.h"
#include "filelist.h"
#include "hashfile.h"
#include "textutil.h"
#include "verifyrecord.h"
#include "win_support.h"

using namespace wintest;
using testsupport::HashText;
using testsupport::Text;
using testsupport::VerifyRecord;

namespace {

std::string Md5AbcToken() { return "900150983CD24FB0D6963F7D28E17F72"; }

const std::string Sha512Abc =
    "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A"
    "2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F";

TEST(WinHashFile, KnownTokensAndResultWords) {
  TTempDir Dir;
  WriteFile(Dir / "abc", "abc");
  WriteFile(Dir / "digits", "123456789");
  MakeFolder(Dir / "folder");
  struct TCase {
    THashAlgo Algo;
    std::string Name, Want;
  } Cases[] = {
      {haMD5, "abc", "900150983CD24FB0D6963F7D28E17F72"},
      {haSHA512, "abc", Sha512Abc},
      {haCRC, "digits", "CBC30402712739"},
      {haMD5, "folder", "NOT FOUND"},
      {haCRC, "folder", "NOT FOUND"},
      {haSHA512, "absent", "NOT FOUND"},
  };
  for (const auto& C : Cases) EXPECT_EQ(HashText(C.Algo, Dir / C.Name), C.Want) << C.Name;
  // Forward slashes and the letters' case do not matter to the system.
  EXPECT_EQ(HashText(haMD5, Dir.Path() + "/ABC"), "900150983CD24FB0D6963F7D28E17F72");
}

// Device names are never files and never opened, wherever they stand in a path.
TEST(WinHashFile, DevicesAreNeverFiles) {
  TTempDir Dir;
  for (const std::string& Name :
       std::vector<std::string>{"NUL", "CON", "con", "nul.txt", "COM1", "\\\\.\\NUL",
                                "\\\\.\\pipe\\x", Dir / "NUL", Dir / "CON"}) {
    EXPECT_FALSE(platform::FileExists(Name)) << Name;
    platform::TReadFile F;
    EXPECT_FALSE(F.Open(Name)) << Name;
    EXPECT_THROW(platform::ReadWholeFile(Name), std::system_error) << Name;
    for (THashAlgo A : {haCRC, haMD5, haSHA512}) EXPECT_EQ(HashText(A, Name), "NOT FOUND") << Name;
  }
}

// A file being written (output.txt during a -o run) is shared for reading only, so it cannot
// be opened for hashing, which asks that nobody writes it.
TEST(WinHashFile, FileHeldForWritingGivesTheOpenFailureWords) {
  TTempDir Dir;
  TTextWriter Writer;
  ASSERT_TRUE(Writer.Create(Dir / "output.txt"));
  Writer.WriteLine("line");
  Writer.Flush();
  EXPECT_TRUE(platform::FileExists(Dir / "output.txt"));
  EXPECT_EQ(HashText(haCRC, Dir / "output.txt"), "NOT FOUND");
  EXPECT_EQ(HashText(haMD5, Dir / "output.txt"), "ERROR");
  EXPECT_EQ(HashText(haSHA512, Dir / "output.txt"), "ERROR");
  // Loading it fails with the system's own message, prefixed by the name.
  try {
    platform::ReadWholeFile(Dir / "output.txt");
    ADD_FAILURE() << "no failure";
  } catch (const std::system_error& E) {
    EXPECT_EQ(E.code().value(), ERROR_SHARING_VIOLATION);
    EXPECT_NE(std::string(E.what()).find(Dir / "output.txt"), std::string::npos) << E.what();
    EXPECT_FALSE(E.code().message().empty());
    EXPECT_EQ(E.code().message().find('\n'), std::string::npos);
  }
  // A second writer is refused while the first holds it.
  platform::TWriteFile Second;
  EXPECT_FALSE(Second.Create(Dir / "output.txt"));
  Writer.Close();
  EXPECT_EQ(ReadFile(Dir / "output.txt"), "line\r\n");
  EXPECT_NE(HashText(haMD5, Dir / "output.txt"), "ERROR");
}

TEST(WinPaths, ExpansionUsesBackslashesAndAnUpperCaseDrive) {
  TTempDir Dir;
  std::string Lower = Dir.Path();
  Lower[0] = static_cast<char>(Lower[0] + 32);
  std::string Slashed = Dir.Path() + "/a/./b/../c";
  EXPECT_EQ(platform::ExpandFileName(Lower + "\\x.txt"), Dir / "x.txt");
  EXPECT_EQ(platform::ExpandFileName(Slashed), Dir.Path() + "\\a\\c");
  EXPECT_EQ(platform::ExpandFileName(Dir.Path() + "\\sub\\"), Dir.Path() + "\\sub\\");
  EXPECT_EQ(platform::ExpandFileName(""), "");
  EXPECT_EQ(ExtractFileName("C:\\a/b\\c.txt"), "c.txt");
  EXPECT_EQ(ExtractFileName("C:/a/d.txt"), "d.txt");
}

// A tree of files and folders for the file-list tests; names are UTF-8.
class WinFileList : public testing::Test {
protected:
  void SetUp() override {
    for (const char* F : {"sub", "sub\\deep", "Hidden", "System", "sub\\.dotted"})
      MakeFolder(Dir / F);
    for (const char* F : {"a.TXT", "b.txt", "c.bin", "sub\\d.txt", "sub\\deep\\e.Txt",
                          "Hidden\\h.txt", "System\\s.txt", "sub\\.dotted\\x.txt"})
      WriteFile(Dir / F, F);
    WriteFile(Dir / Wide, "wide");
    HiddenKept = SetAttribute(Dir / "Hidden", FILE_ATTRIBUTE_HIDDEN);
    SystemKept = SetAttribute(Dir / "System", FILE_ATTRIBUTE_SYSTEM);
  }
  std::vector<std::string> List(const std::string& Spec, bool Recurse) {
    std::vector<std::string> L;
    BuildFileList(Spec, Recurse, L);
    std::sort(L.begin(), L.end());
    return L;
  }
  TTempDir Dir;
  // A name outside every ANSI code page: Greek, CJK and a character beyond the BMP.
  const std::string Wide = "\xCE\xB1\xE4\xB8\xAD\xF0\x9F\x98\x80.txt";
  bool HiddenKept = false, SystemKept = false;
};

TEST_F(WinFileList, MasksAreCaseInsensitiveAndPathsUseBackslashes) {
  const std::string P = Dir.Path();
  using V = std::vector<std::string>;
  EXPECT_EQ(List(P + "/*.txt", false), (V{P + "\\a.TXT", P + "\\b.txt", P + "\\" + Wide}));
  EXPECT_EQ(List(P + "\\B.*", false), (V{P + "\\b.txt"}));
  EXPECT_EQ(List(P + "\\?.bin", false), (V{P + "\\c.bin"}));
  // A folder, with or without its separator, lists its files; "*.*" matches every name.
  const V All{P + "\\a.TXT", P + "\\b.txt", P + "\\c.bin", P + "\\" + Wide};
  EXPECT_EQ(List(P, false), All);
  EXPECT_EQ(List(P + "/", false), All);
  EXPECT_EQ(List(P + "\\*.*", false), All);
}

TEST_F(WinFileList, RecursionSkipsHiddenAndSystemFolders) {
  const std::string P = Dir.Path();
  std::vector<std::string> Want{P + "\\a.TXT", P + "\\b.txt", P + "\\sub\\d.txt",
                                P + "\\sub\\deep\\e.Txt", P + "\\" + Wide};
  if (!HiddenKept) Want.push_back(P + "\\Hidden\\h.txt");
  if (!SystemKept) Want.push_back(P + "\\System\\s.txt");
  std::sort(Want.begin(), Want.end());
  EXPECT_EQ(List(P + "\\*.TXT", true), Want);
  // Named itself, a hidden folder is searched.
  EXPECT_EQ(List(P + "\\Hidden\\*.txt", true), std::vector<std::string>{P + "\\Hidden\\h.txt"});
  if (!HiddenKept || !SystemKept)
    GTEST_SKIP() << "this file system keeps no hidden or system attribute (Wine without xattrs)";
}

TEST_F(WinFileList, NameOutsideTheAnsiCodePageRoundTrips) {
  std::vector<std::string> L;
  BuildFileList(Dir.Path() + "\\\xCE\xB1*", false, L);
  ASSERT_EQ(L, std::vector<std::string>{Dir / Wide});
  EXPECT_TRUE(platform::FileExists(L[0]));
  EXPECT_EQ(HashText(haMD5, L[0]), "B71E59A3962A4AF02E9A7DC3B88ED3EA");
  EXPECT_EQ(VerifyRecord(HashText(haSHA512, L[0]), L[0]).State, hsGood);
  EXPECT_EQ(LoadListFile(Dir / Wide), std::vector<std::string>{"wide"});
}

TEST(WinTextLines, UnmarkedTextIsUtf8WhenValidElseAnsi) {
  // Valid UTF-8 stays as it is.
  EXPECT_EQ(DecodeTextLines("caf\xC3\xA9\r\n\xE4\xB8\xAD"),
            (std::vector<std::string>{"caf\xC3\xA9", "\xE4\xB8\xAD"}));
  // Bytes that are not UTF-8 are the ANSI code page's: the Latin letters of every Western and
  // Central European code page agree on 0xE9 only in 1252, so compare with the system's own.
  const std::string Ansi = "caf\xE9.txt";
  wchar_t Wide[16];
  const int N =
      MultiByteToWideChar(CP_ACP, 0, Ansi.data(), static_cast<int>(Ansi.size()), Wide, 16);
  EXPECT_EQ(DecodeTextLines(Ansi + "\n"), std::vector<std::string>{U(std::wstring(Wide, N))});
  // Byte-order marks still decide where there is one.
  EXPECT_EQ(DecodeTextLines(std::string("\xFF\xFE"
                                        "a\0\r\0\n\0",
                                        8)),
            std::vector<std::string>{"a"});
  EXPECT_EQ(DecodeTextLines("\xEF\xBB\xBF"
                            "x\ry"),
            (std::vector<std::string>{"x", "y"}));
}

// Without a byte-order mark each line decides for itself: one line in the ANSI code page (or a
// lone surrogate, which the program writes in its three-byte form) leaves the UTF-8 lines as they
// are, and the line ends stay byte for byte.
TEST(WinTextLines, UnmarkedTextIsDecodedLineByLine) {
  auto Ansi = [](const std::string& Bytes) {
    wchar_t Wide[64];
    const int N =
        MultiByteToWideChar(CP_ACP, 0, Bytes.data(), static_cast<int>(Bytes.size()), Wide, 64);
    return U(std::wstring(Wide, N));
  };
  const std::string Greek = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1";
  const std::string Lone = "\xED\xA0\x80";  // U+D800 alone
  struct TCase {
    const char* What;
    std::string Bytes, Want;
  } Cases[] = {
      {"ANSI line first", "caf\xE9\r\n" + Greek + "\r\n",
       Ansi("caf\xE9") + "\r\n" + Greek + "\r\n"},
      {"ANSI line last, every line end", Greek + "\rx\ny\r\n\r\nna\xEFve",
       Greek + "\rx\ny\r\n\r\n" + Ansi("na\xEFve")},
      {"lone surrogate kept", "File specification: " + Lone + "\r\n" + Greek + "\r\n",
       "File specification: " + Lone + "\r\n" + Greek + "\r\n"},
      {"lone surrogate beside ANSI", Lone + "\n\xE9\n", Lone + "\n" + Ansi("\xE9") + "\n"},
      {"cut sequence", Greek.substr(0, 3) + "\n" + Greek, Ansi(Greek.substr(0, 3)) + "\n" + Greek},
  };
  for (const TCase& C : Cases) EXPECT_EQ(platform::UnmarkedTextToUtf8(C.Bytes), C.Want) << C.What;
}

// Files with reserved names (aux.c, nul.txt, com1.log) that the folder scan finds are hashed
// through the \\?\ form of their full path; the same names typed stay devices, never opened.
TEST(WinScan, ReservedNamesFoundByTheScanAreHashed) {
  TTempDir Dir;
  const std::vector<std::string> Reserved = {"aux.c", "nul.txt", "com1.log", "trailing."};
  for (const std::string& Name : Reserved) {
    HANDLE H = CreateFileW((L"\\\\?\\" + W(Dir / Name)).c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(H, INVALID_HANDLE_VALUE) << Name;
    DWORD Done = 0;
    ::WriteFile(H, "abc", 3, &Done, nullptr);
    CloseHandle(H);
  }
  WriteFile(Dir / "plain.txt", "abc");
  std::vector<std::string> List;
  std::vector<bool> Regular;
  BuildFileList(Dir / "*", false, List, {}, &Regular);
  std::sort(List.begin(), List.end());
  std::vector<std::string> Want = {Dir / "plain.txt"};
  for (const std::string& Name : Reserved) Want.push_back(Dir / Name);
  std::sort(Want.begin(), Want.end());
  ASSERT_EQ(List, Want);
  // Regular came in scan order; the sorted list is all regular files.
  EXPECT_EQ(std::count(Regular.begin(), Regular.end(), true), static_cast<long>(Want.size()));
  const THashJob Job = CalculateWork(
      haMD5, [&](size_t I) { return List[I]; }, &Regular);
  for (size_t I = 0; I < List.size(); ++I) {
    THashOutcome Settled;
    EXPECT_FALSE(Job.Settle(I, Settled)) << List[I];  // found by the scan: hashed, not settled
    EXPECT_EQ(Text(Job.Work(I, {}).Hash), Md5AbcToken()) << List[I];
  }
  EXPECT_EQ(platform::FoundEntryPath(Dir / "plain.txt"), Dir / "plain.txt");
  EXPECT_EQ(platform::FoundEntryPath(Dir / "aux.c"), "\\\\?\\" + (Dir / "aux.c"));
  // Typed, the device names are refused (the plain name with a trailing dot is another file).
  for (const std::string Name : {"aux.c", "nul.txt", "com1.log"}) {
    EXPECT_FALSE(platform::FileExists(Dir / Name)) << Name;
    EXPECT_EQ(HashText(haMD5, Dir / Name), "NOT FOUND") << Name;
  }
}

// Records naming Windows paths, in the record form and in the exported grid's CSV form.
TEST(WinChecksumLine, WindowsPathsParse) {
  struct TCase {
    std::string Line, Token, Name;
  } Cases[] = {
      {Md5AbcToken() + " *C:\\data\\a b.txt\r", Md5AbcToken(), "C:\\data\\a b.txt"},
      {"GOOD," + Md5AbcToken() + ",\"C:\\x\\y, \"\"z\"\".txt\"", Md5AbcToken(),
       "C:\\x\\y, \"z\".txt"},
      {"CBC30402712739 *\\\\server\\share\\f", "CBC30402712739", "\\\\server\\share\\f"},
  };
  for (const auto& C : Cases) {
    std::string Token, Name;
    EXPECT_TRUE(ParseChecksumLine(C.Line, Token, Name)) << C.Line;
    EXPECT_EQ(Token, C.Token);
    EXPECT_EQ(Name, C.Name);
  }
  std::string Token, Name;
  EXPECT_FALSE(ParseChecksumLine("File specification: C:\\*.*", Token, Name));
  EXPECT_FALSE(ParseChecksumLine(" Directory of C:\\data, *", Token, Name));
}

TEST(WinVerify, RecordsCheckFilesByTheSystemsRules) {
  TTempDir Dir;
  WriteFile(Dir / "Data.bin", "abc");
  MakeFolder(Dir / "folder");
  EXPECT_EQ(VerifyRecord("900150983cd24fb0d6963f7d28e17f72", Dir / "DATA.BIN").State, hsGood);
  EXPECT_EQ(VerifyRecord(Sha512Abc, Dir.Path() + "/data.bin").State, hsGood);
  EXPECT_EQ(VerifyRecord("0000003", Dir / "data.bin").State, hsGood);
  EXPECT_EQ(VerifyRecord("900150983CD24FB0D6963F7D28E17F72", Dir / "folder").State, hsMissing);
  EXPECT_EQ(VerifyRecord("900150983CD24FB0D6963F7D28E17F72", "NUL").State, hsMissing);
  EXPECT_EQ(VerifyRecord("XYZ", Dir / "data.bin").State, hsInvalid);
}

}  // namespace

// Output files are created only as disk files; anything else fails the creation with the
// system's message and opens nothing.
TEST(WinOutputFile, OnlyDiskFilesAreCreated) {
  TTempDir Dir;
  MakeFolder(Dir / "folder");
  for (const std::string& Name :
       std::vector<std::string>{"NUL", "CON", "\\\\.\\pipe\\sumbrix-none", Dir / "COM1",
                                Dir / "folder", Dir / std::string("out\0x", 5)}) {
    platform::TWriteFile F;
    EXPECT_FALSE(F.Create(Name)) << Name;
    EXPECT_FALSE(F.IsOpen()) << Name;
    EXPECT_FALSE(F.Error().empty()) << Name;
  }
  EXPECT_FALSE(platform::FileExists(Dir / "out"));
  // A second writer gets the sharing violation and leaves the first one's records alone.
  platform::TWriteFile First, Second;
  ASSERT_TRUE(First.Create(Dir / "out.txt"));
  First.Write("kept\r\n", 6);
  First.Flush();
  EXPECT_FALSE(Second.Create(Dir / "OUT.TXT"));
  EXPECT_EQ(Second.Error(), SystemMessage(ERROR_SHARING_VIOLATION));
  First.Close();
  EXPECT_EQ(ReadFile(Dir / "out.txt"), "kept\r\n");
  // Once let go, the file is emptied by the next writer.
  ASSERT_TRUE(Second.Create(Dir / "out.txt"));
  Second.Close();
  EXPECT_EQ(ReadFile(Dir / "out.txt"), "");
}

// One file however named: case, '/', "." and "..", and a hard link; never a device or a folder.
TEST(WinSameFile, VolumeAndFileIndexDecide) {
  TTempDir Dir;
  WriteFile(Dir / "f.txt", "f");
  WriteFile(Dir / "g.txt", "f");
  MakeFolder(Dir / "folder");
  const bool Linked =
      CreateHardLinkW(W(Dir / "link.txt").c_str(), W(Dir / "f.txt").c_str(), nullptr);
  struct TCase {
    std::string A, B;
    bool Same;
  } Cases[] = {
      {Dir / "f.txt", Dir.Path() + "/F.TXT", true},
      {Dir / "f.txt", Dir / "folder\\..\\.\\f.txt", true},
      {Dir / "f.txt", Dir / "g.txt", false},
      {Dir / "f.txt", Dir / std::string("f.txt\0g", 7), false},
      {Dir / "f.txt", Dir / "absent", false},
      {Dir / "folder", Dir / "folder", false},
      {"NUL", "NUL", false},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(platform::SameFile(C.A, C.B), C.Same) << C.A << " / " << C.B;
  ASSERT_TRUE(Linked) << "no hard link: " << GetLastError();
  EXPECT_TRUE(platform::SameFile(Dir / "f.txt", Dir / "link.txt"));
}

// A file's identity: the same through a hard link, where it has no one name; its own name where
// it has one; none for a folder or a device.
TEST(WinFileId, VolumeAndFileIndexAndTheOneName) {
  TTempDir Dir;
  WriteFile(Dir / "f.txt", "f");
  WriteFile(Dir / "g.txt", "f");
  MakeFolder(Dir / "folder");
  ASSERT_TRUE(CreateHardLinkW(W(Dir / "link.txt").c_str(), W(Dir / "f.txt").c_str(), nullptr));
  platform::TFileId F, Link, G, None;
  ASSERT_TRUE(platform::RegularFileId(Dir / "f.txt", F));
  ASSERT_TRUE(platform::RegularFileId(Dir / "link.txt", Link));
  ASSERT_TRUE(platform::RegularFileId(Dir.Path() + "/G.TXT", G));
  EXPECT_TRUE(F.SameFile(Link));
  EXPECT_FALSE(F.SameFile(G));
  EXPECT_EQ(F.Name, "");
  EXPECT_EQ(G.Name, "g.txt");
  EXPECT_FALSE(platform::RegularFileId(Dir / "folder", None));
  EXPECT_FALSE(platform::RegularFileId("NUL", None));
  EXPECT_FALSE(platform::RegularFileId(Dir / "absent", None));
  EXPECT_TRUE(platform::IsRelativePath("sub\\two.txt"));
  EXPECT_FALSE(platform::IsRelativePath("C:\\data\\x"));
  EXPECT_FALSE(platform::IsRelativePath("C:x"));
  EXPECT_FALSE(platform::IsRelativePath("\\x"));
}

// A NUL byte inside a name names no file, though the part before it does.
TEST(WinHashFile, NulInANameNamesNoFile) {
  TTempDir Dir;
  WriteFile(Dir / "a", "abc");
  const std::string Name = Dir / std::string("a\0junk", 6);
  EXPECT_FALSE(platform::FileExists(Name));
  EXPECT_FALSE(platform::DirectoryExists(Dir.Path() + std::string("\0", 1)));
  EXPECT_EQ(platform::FileSize(Name), -1);
  EXPECT_EQ(platform::FileSize(Dir / "a"), 3);
  platform::TReadFile F;
  EXPECT_FALSE(F.Open(Name));
  EXPECT_THROW(platform::ReadWholeFile(Name), std::system_error);
  for (THashAlgo A : {haCRC, haMD5, haSHA512}) EXPECT_EQ(HashText(A, Name), "NOT FOUND");
  EXPECT_EQ(VerifyRecord(Md5AbcToken(), Name).State, hsMissing);
}

// A folder the search cannot reach is told with the system's message; an empty match is not.
TEST(WinFolders, SearchFailuresCarryTheSystemsMessage) {
  TTempDir Dir;
  WriteFile(Dir / "a.txt", "a");
  std::vector<std::pair<std::string, std::string>> Told;
  std::vector<std::string> L;
  BuildFileList(Dir / "nothere\\*.txt", false, L,
                [&](const std::string& F, const std::string& M) { Told.emplace_back(F, M); });
  BuildFileList(Dir / "*.none", true, L,
                [&](const std::string& F, const std::string& M) { Told.emplace_back(F, M); });
  EXPECT_TRUE(L.empty());
  ASSERT_EQ(Told.size(), 1u);
  EXPECT_EQ(Told[0].first, Dir / "nothere");
  EXPECT_EQ(Told[0].second, SystemMessage(ERROR_PATH_NOT_FOUND));
  std::string Error;
  EXPECT_FALSE(platform::ListFolder(
      Dir / "a.txt", [](const platform::TFolderEntry&) {}, &Error));
  EXPECT_FALSE(Error.empty());
  // The working folder is known, without a trailing separator.
  const std::string Cwd = platform::CurrentFolder();
  ASSERT_FALSE(Cwd.empty());
  EXPECT_TRUE(Cwd.size() == 3 || Cwd.back() != '\\') << Cwd;
}
