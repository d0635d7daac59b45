// sumbrix.exe as a black box on Windows: usage, calculate, -r, -o, -@, -v and exit statuses
// with backslash paths, upper-case drive letters, case-insensitive masks, hidden folders by
// attribute, devices in list files, UTF-8 output with CR LF line ends, and ANSI checksum files.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "win_support.h"

using namespace wintest;

namespace {

const std::string Md5Abc = "900150983CD24FB0D6963F7D28E17F72";
const std::string Md5Hello = "5D41402ABC4B2A76B9719D911017C592";
const std::string Crc123 = "CBC30402712739";

// Lines of a text that must end every line with CR LF; a bare LF fails the test.
std::vector<std::string> CrLfLines(const std::string& Text) {
  std::vector<std::string> Lines;
  size_t Start = 0;
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] != '\n') continue;
    EXPECT_TRUE(I > Start && Text[I - 1] == '\r') << "line " << Lines.size() << " lacks CR";
    Lines.push_back(Text.substr(Start, I - Start - (I > Start && Text[I - 1] == '\r' ? 1 : 0)));
    Start = I + 1;
  }
  EXPECT_EQ(Start, Text.size()) << "last line not ended";
  return Lines;
}

std::string Header(const std::string& Spec, bool Recurse) {
  return "KELM Checksum Calculator v3.0 by Quorvel\r\nGenerated on date/time: DATE\r\n"
         "File specification: " +
         Spec + "\r\nRecurse subdirectories: " + (Recurse ? "True" : "False") + "\r\n\r\n";
}

class WinConsole : public testing::Test {
protected:
  void SetUp() override {
    MakeFolder(Dir / "sub");
    MakeFolder(Dir / "Hidden");
    WriteFile(Dir / "a.TXT", "abc");
    WriteFile(Dir / "b.bin", "123456789");
    WriteFile(Dir / "sub\\c.txt", "hello");
    WriteFile(Dir / "Hidden\\h.txt", "hidden");
    HiddenKept = SetAttribute(Dir / "Hidden", FILE_ATTRIBUTE_HIDDEN);
  }
  TTempDir Dir;
  bool HiddenKept = false;
};

TEST_F(WinConsole, UsageWithoutArguments) {
  const TResult R = RunSumbrix({}, Dir.Path());
  EXPECT_EQ(R.Status, 0);
  const auto Lines = CrLfLines(R.Out);
  ASSERT_EQ(Lines.size(), 22u);
  EXPECT_EQ(Lines[1], "Usage: sumbrix [options] <filename or path>");
  EXPECT_EQ(Lines[21], "  sumbrix -vchecksums.txt");
  EXPECT_EQ(R.Err, "");
}

// A relative, lower-case mask from a working folder given with a lower-case drive letter:
// absolute backslash paths, the drive in upper case, matches regardless of case, and
// recursion that does not enter the hidden folder.
TEST_F(WinConsole, CalculateRecursiveWithWindowsPaths) {
  std::string Lower = Dir.Path();
  Lower[0] = static_cast<char>(Lower[0] + 32);
  const TResult R = RunSumbrix({"-md5", "-r", "*.txt"}, Lower);
  EXPECT_EQ(R.Status, 0);
  std::string Want = Header("*.txt", true) + Md5Abc + " *" + Dir.Path() + "\\a.TXT\r\n" + Md5Hello +
                     " *" + Dir.Path() + "\\sub\\c.txt\r\n";
  if (HiddenKept)
    EXPECT_EQ(MaskDate(R.Out), Want);
  else
    EXPECT_NE(R.Out.find(Md5Hello + " *" + Dir.Path() + "\\sub\\c.txt\r\n"), std::string::npos);
  CrLfLines(R.Out);
  // The progress display goes to standard error only.
  EXPECT_EQ(R.Out.find('%'), std::string::npos);
  // A file specification with a forward slash that names the hidden folder itself lists it.
  const TResult H = RunSumbrix({"-crc", "Hidden/*.*"}, Dir.Path());
  EXPECT_NE(H.Out.find(" *" + Dir.Path() + "\\Hidden\\h.txt\r\n"), std::string::npos) << H.Out;
  if (!HiddenKept) GTEST_SKIP() << "no hidden attribute on this file system (Wine without xattrs)";
}

// -o copies the header and the records into output.txt; output.txt itself, matched by "*.*",
// is held for writing and so cannot be hashed: "NOT FOUND" for CRC, "ERROR" for the others, and
// Windows' reason on standard error.
TEST_F(WinConsole, OutputFileHoldsRecordsAndCannotHashItself) {
  for (const auto& [Algo, Word] :
       {std::pair<std::string, std::string>{"-crc", "NOT FOUND"}, {"-sha512", "ERROR"}}) {
    const TResult R = RunSumbrix({"-o", Algo, "*.*"}, Dir.Path());
    EXPECT_EQ(R.Status, 0);
    const std::string Self = Word + " *" + Dir.Path() + "\\output.txt\r\n";
    EXPECT_NE(R.Out.find(Self), std::string::npos) << Algo << "\n" << R.Out;
    const std::string File = ReadFile(Dir / "output.txt");
    EXPECT_EQ(File, R.Out) << Algo;
    CrLfLines(File);
    EXPECT_EQ(R.Err, "sumbrix: " + Dir.Path() +
                         "\\output.txt: " + SystemMessage(ERROR_SHARING_VIOLATION) + "\r\n")
        << Algo;
  }
}

// A list file names devices, missing files, a folder and a name outside the ANSI code page.
// Devices are never opened: they are not files, so their records say "NOT FOUND".
TEST_F(WinConsole, ListFileWithDevicesAndWideNames) {
  const std::string Wide = "\xD0\x96\xE4\xB8\xAD\xF0\x9F\x98\x80.txt";  // Cyrillic, CJK, emoji
  WriteFile(Dir / Wide, "abc");
  WriteFile(Dir / "list.txt",
            "\xEF\xBB\xBF"
            "NUL\r\n  CON  \r\nsub\\AUX\r\nsub\r\nmissing.txt\r\n\r\n" +
                Wide + "\r\nsub/C.TXT\r\n");
  const TResult R = RunSumbrix({"-@list.txt", "-md5"}, Dir.Path());
  EXPECT_EQ(R.Status, 0);
  const std::string Records =
      "NOT FOUND *NUL\r\nNOT FOUND *CON\r\nNOT FOUND *sub\\AUX\r\n"
      "NOT FOUND *sub\r\nNOT FOUND *missing.txt\r\n" +
      Md5Abc + " *" + Wide + "\r\n" + Md5Hello + " *sub/C.TXT\r\n";
  EXPECT_EQ(MaskDate(R.Out), Header("", false) + Records);
}

// Verify: verdicts and summary; a checksum file written in the ANSI code page (no byte-order
// mark, not UTF-8) still finds its names, and so does the program's own redirected output.
TEST_F(WinConsole, VerifyVerdictsAnsiAndOwnOutput) {
  const std::string Ansi = "caf\xE9.txt";
  wchar_t Name[16];
  const int N =
      MultiByteToWideChar(CP_ACP, 0, Ansi.data(), static_cast<int>(Ansi.size()), Name, 16);
  const std::string Utf8 = U(std::wstring(Name, N));
  WriteFile(Dir / Utf8, "abc");
  WriteFile(Dir / "sums.txt", Md5Abc + " *" + Ansi + "\r\n" + Md5Abc + " *A.txt\r\n" + Md5Abc +
                                  " *b.bin\r\n" + Md5Abc + " *gone.txt\r\nXYZ *a.txt\r\n" + Crc123 +
                                  " *b.bin\r\nnot a record\r\n");
  const TResult R = RunSumbrix({"-vsums.txt"}, Dir.Path());
  EXPECT_EQ(R.Status, 0);
  const std::string Want =
      Header("", false) + Md5Abc + " *" + Utf8 + " *GOOD\r\n" + Md5Abc + " *A.txt *GOOD\r\n" +
      Md5Abc + " *b.bin *BAD\r\n" + Md5Abc +
      " *gone.txt *MISSING\r\nXYZ *a.txt *INVALID HASH XYZ\r\n" + Crc123 +
      " *b.bin *GOOD\r\nnot a record\r\n\r\nFailed: 1\r\n   b.bin\r\n\r\nMissing: 1\r\n"
      "   gone.txt\r\n";
  EXPECT_EQ(MaskDate(R.Out), Want);

  // Calculate output captured from standard output is UTF-8 and verifies back.
  const TResult C = RunSumbrix({"-sha512", "*.*"}, Dir.Path());
  WriteFile(Dir / "mine.txt", C.Out);
  const TResult V = RunSumbrix({"-vmine.txt"}, Dir.Path());
  EXPECT_NE(V.Out.find(" *" + Dir / Utf8 + " *GOOD\r\n"), std::string::npos) << V.Out;
  EXPECT_NE(V.Out.find("Failed: 0\r\n"), std::string::npos) << V.Out;
}

// A checksum file sumbrix.exe wrote verifies with sumbrix.exe, whatever its names: here the
// "File specification:" line holds a lone surrogate (as given on the command line), which is not
// UTF-8, while the records name files outside the ANSI code page.
TEST_F(WinConsole, OwnOutputWithALoneSurrogateVerifies) {
  const std::string Greek = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1.txt";
  const std::string Lone = "\xED\xA0\x80";  // U+D800 alone
  WriteFile(Dir / Greek, "abc");
  const TResult C = RunSumbrix({"-md5", "-o", Lone + "\\..\\*.txt"}, Dir.Path());
  ASSERT_EQ(C.Status, 0) << C.Err;
  const std::string Written = ReadFile(Dir / "output.txt");
  ASSERT_NE(Written.find("File specification: " + Lone + "\\..\\*.txt\r\n"), std::string::npos)
      << Written;
  const TResult V = RunSumbrix({"-voutput.txt"}, Dir.Path());
  EXPECT_EQ(V.Status, 0);
  for (const std::string& Name : {Greek, std::string("a.TXT")})
    EXPECT_NE(V.Out.find(Md5Abc + " *" + Dir / Name + " *GOOD\r\n"), std::string::npos)
        << Name << "\n"
        << V.Out;
  EXPECT_NE(V.Out.find("Failed: 0\r\n"), std::string::npos) << V.Out;
  EXPECT_NE(V.Out.find("Missing: 0\r\n"), std::string::npos) << V.Out;
}

// Files with reserved names that the scan finds are hashed; typed in a list file, the same
// names are devices and never opened.
TEST_F(WinConsole, ReservedNamesFoundByTheScanAreHashed) {
  MakeFolder(Dir / "odd");
  for (const char* Name : {"aux.c", "nul.txt", "com1.log"}) {
    HANDLE H = CreateFileW((L"\\\\?\\" + W(Dir / "odd\\" + Name)).c_str(), GENERIC_WRITE, 0,
                           nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(H, INVALID_HANDLE_VALUE) << Name;
    DWORD Done = 0;
    ::WriteFile(H, "abc", 3, &Done, nullptr);
    CloseHandle(H);
  }
  const TResult R = RunSumbrix({"-md5", "odd\\*"}, Dir.Path());
  EXPECT_EQ(R.Status, 0);
  for (const char* Name : {"aux.c", "nul.txt", "com1.log"})
    EXPECT_NE(R.Out.find(Md5Abc + " *" + Dir / "odd\\" + Name + "\r\n"), std::string::npos)
        << Name << "\n"
        << R.Out;
  WriteFile(Dir / "list.txt", "odd\\aux.c\r\nodd\\nul.txt\r\n");
  const TResult L = RunSumbrix({"-md5", "-@list.txt"}, Dir.Path());
  EXPECT_NE(L.Out.find("NOT FOUND *odd\\aux.c\r\nNOT FOUND *odd\\nul.txt\r\n"), std::string::npos)
      << L.Out;
}

// Exit statuses and messages: 2 for a missing list or checksum file (a folder does not count),
// 0 otherwise; invalid options are reported before the header.
TEST_F(WinConsole, ExitStatusesAndMessages) {
  struct TCase {
    std::vector<std::string> Args;
    int Status;
    std::string Has;
  } Cases[] = {
      {{"-vnothere.txt"}, 2, "Error: Unable to open input file: nothere.txt\r\n"},
      {{"-@sub"}, 2, "Error: Unable to open input file: sub\r\n"},
      {{"-@NUL"}, 2, "Error: Unable to open input file: NUL\r\n"},
      {{"-x", "-crc", "b.bin"}, 0, "Invalid parameter: -x\r\nKELM"},
      {{"-md5"}, 0, "No input file or path specified!\r\n"},
      {{"-crc", "*.none"}, 0, "No matching files found!\r\n"},
      // '/' begins an option too; the algorithm's name ignores case, the other letters do not.
      {{"/", "/Sha-512", "/MD5", "/r", "b*.BIN"},
       0,
       "Recurse subdirectories: True\r\n\r\n25F9E794323B453885F5181F1B624D0B *"},
      {{"/R", "/x", "b.bin"}, 0, "Invalid parameter: /R\r\nInvalid parameter: /x\r\n"},
      // -v with its file after a blank names no checksum file, as -@ does.
      {{"-v", "b.bin"}, 2, "Error: Unable to open input file: \r\n"},
      // A checksum file without a record line checked nothing.
      {{"-vb.bin"}, 1, "123456789\r\n\r\nFailed: 0\r\nMissing: 0\r\n"},
  };
  for (const auto& C : Cases) {
    const TResult R = RunSumbrix(C.Args, Dir.Path());
    EXPECT_EQ(R.Status, C.Status) << C.Args[0];
    EXPECT_NE(R.Out.find(C.Has), std::string::npos) << C.Args[0] << "\n" << R.Out;
  }
  // Standard output is redirected here: invalid parameters are told on standard error too.
  EXPECT_EQ(
      RunSumbrix({"/x", "b.bin"}, Dir.Path()).Err.rfind("sumbrix: Invalid parameter: /x\r\n", 0),
      0u);
  EXPECT_EQ(RunSumbrix({"-vb.bin"}, Dir.Path()).Err,
            "sumbrix: b.bin: no checksum records found (forms read: \"hash *name\", \"hash  "
            "name\", \"MD5 (name) = hash\", \"SHA512 (name) = hash\", \"result,hash,name\")\r\n");
  // A list or checksum file that is not there is told with its reason too.
  EXPECT_EQ(RunSumbrix({"-@sub"}, Dir.Path()).Err, "sumbrix: sub: Is a directory\r\n");
  EXPECT_EQ(RunSumbrix({"-@NUL"}, Dir.Path()).Err, "sumbrix: NUL: not a regular file\r\n");
  EXPECT_EQ(RunSumbrix({"-vnothere.txt"}, Dir.Path()).Err,
            "sumbrix: nothere.txt: " + SystemMessage(ERROR_FILE_NOT_FOUND) + "\r\n");
}

// output.txt is never emptied when it is the very file the run reads, however it is named:
// the run reads it intact and writes no output.txt.
TEST_F(WinConsole, OutputFileNeverEmptiesTheFileTheRunReads) {
  const std::string Sums = Md5Abc + " *a.TXT\r\n";
  WriteFile(Dir / "output.txt", Sums);
  ASSERT_TRUE(CreateHardLinkW(W(Dir / "link.txt").c_str(), W(Dir / "output.txt").c_str(), nullptr));
  for (const std::string& Arg :
       std::vector<std::string>{"-voutput.txt", "-vOUTPUT.TXT", "-v.\\sub\\..\\output.txt",
                                "-v" + Dir.Path() + "/output.txt", "-vlink.txt", "-@output.txt"}) {
    WriteFile(Dir / "output.txt", Sums);
    const TResult R = RunSumbrix({"-o", Arg, "-md5"}, Dir.Path());
    EXPECT_EQ(R.Status, 0) << Arg;
    EXPECT_EQ(R.Out.rfind("Error: Failed to open output file: output.txt\r\nKELM", 0), 0u)
        << Arg << "\n"
        << R.Out;
    EXPECT_EQ(ReadFile(Dir / "output.txt"), Sums) << Arg;
    if (Arg[1] == 'v')
      EXPECT_NE(R.Out.find(" *a.TXT *GOOD\r\n"), std::string::npos) << Arg << "\n" << R.Out;
  }
}

// While another program writes output.txt, a -o run is refused it and leaves its bytes alone;
// the results still reach standard output.
TEST_F(WinConsole, OutputFileHeldByAnotherWriterIsRefused) {
  HANDLE Other = CreateFileW(W(Dir / "output.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(Other, INVALID_HANDLE_VALUE);
  DWORD Done = 0;
  ::WriteFile(Other, "theirs", 6, &Done, nullptr);
  const TResult R = RunSumbrix({"-o", "-md5", "a.txt"}, Dir.Path());
  CloseHandle(Other);
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(MaskDate(R.Out), "Error: Failed to open output file: output.txt\r\n" +
                                 Header("a.txt", false) + Md5Abc + " *" + Dir / "a.TXT\r\n");
  EXPECT_EQ(ReadFile(Dir / "output.txt"), "theirs");
}

// A folder the search cannot reach is named on standard error with the system's message;
// standard output and the exit status stay as they are. A folder with no match is no failure.
TEST_F(WinConsole, UnsearchableFolderNamedOnStandardError) {
  TResult R = RunSumbrix({"-crc", "nothere\\*.txt"}, Dir.Path());
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(MaskDate(R.Out), Header("nothere\\*.txt", false) + "No matching files found!\r\n");
  EXPECT_EQ(R.Err, "sumbrix: " + Dir / "nothere: " + SystemMessage(ERROR_PATH_NOT_FOUND) + "\r\n");
  R = RunSumbrix({"-crc", "-r", "*.none"}, Dir.Path());
  EXPECT_EQ(R.Err, "");
}

// A NUL byte inside a name names no file, though the part before it does: NOT FOUND in a list,
// MISSING in a checksum file; the name is echoed byte for byte to a redirected output.
TEST_F(WinConsole, NulInANameNamesNoFile) {
  const std::string Name = std::string("a.TXT\0", 6) + "C:\\Windows\\win.ini";
  WriteFile(Dir / "list.txt", Name + "\r\n");
  WriteFile(Dir / "sums.txt", Md5Abc + " *" + Name + "\r\n");
  TResult R = RunSumbrix({"-@list.txt", "-md5"}, Dir.Path());
  EXPECT_EQ(MaskDate(R.Out), Header("", false) + "NOT FOUND *" + Name + "\r\n");
  R = RunSumbrix({"-vsums.txt"}, Dir.Path());
  EXPECT_NE(R.Out.find(Md5Abc + " *" + Name + " *MISSING\r\n"), std::string::npos) << R.Out;
  EXPECT_NE(R.Out.find("Missing: 1\r\n"), std::string::npos) << R.Out;
}

// Ctrl-Break during a -o run: output.txt keeps the header and every record finished before it,
// a progress line left standing is blanked, and the program ends as the system ends it. The
// event is delivered as the console delivers it: a thread started in the process at the
// system's CtrlRoutine, which calls the handlers (no console is needed for that). Ctrl-Break,
// because Ctrl-C may be ignored by inheritance; the handler treats both alike.
TEST_F(WinConsole, InterruptKeepsFinishedRecords) {
  const auto Deliver = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
  ASSERT_NE(Deliver, nullptr);
  WriteFile(Dir / "big.bin", std::string(4 << 20, 'x'));
  std::string List;
  for (int I = 0; I < 2000; ++I) List += "big.bin\r\n";
  WriteFile(Dir / "list.txt", List);
  TTempDir Cap;
  PROCESS_INFORMATION Pi;
  ASSERT_TRUE(StartSumbrix({"-o", "-sha512", "-@list.txt"}, Dir.Path(), Cap, Pi));
  // Standard output reaches its file within about a second: once it is there, records are finished.
  for (int Wait = 0; Wait < 600 && ReadFile(Cap / "out").empty(); ++Wait) Sleep(50);
  // System libraries sit at the same address in every process of a session.
  HANDLE Thread = CreateRemoteThread(Pi.hProcess, nullptr, 0, Deliver,
                                     reinterpret_cast<void*>(CTRL_BREAK_EVENT), 0, nullptr);
  const bool Sent = Thread != nullptr;
  if (Sent) CloseHandle(Thread);
  const DWORD Ended = WaitForSingleObject(Pi.hProcess, 30000);
  DWORD Code = 0;
  GetExitCodeProcess(Pi.hProcess, &Code);
  if (Ended != WAIT_OBJECT_0) TerminateProcess(Pi.hProcess, 1);
  CloseHandle(Pi.hThread);
  CloseHandle(Pi.hProcess);
  ASSERT_TRUE(Sent) << GetLastError();
  ASSERT_EQ(Ended, WAIT_OBJECT_0);
  EXPECT_EQ(Code, static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
  const std::string File = MaskDate(ReadFile(Dir / "output.txt"));
  const std::string Head = Header("", false);
  ASSERT_EQ(File.substr(0, Head.size()), Head);
  const std::vector<std::string> Records = CrLfLines(File.substr(Head.size()));
  const std::string Shown = ReadFile(Cap / "out");
  // Standard output holds whole lines, and no record that output.txt lacks.
  ASSERT_GE(Shown.size(), 2u);
  EXPECT_EQ(Shown.substr(Shown.size() - 2), "\r\n");
  EXPECT_GE(static_cast<long>(Records.size()),
            static_cast<long>(std::count(Shown.begin(), Shown.end(), '\n')) - 5);
  EXPECT_GT(Records.size(), 0u);
  EXPECT_LT(Records.size(), 2000u);
  for (const auto& R : Records) EXPECT_EQ(R, Records[0]);
  const std::string Errors = ReadFile(Cap / "err");
  const std::string Blank = "\r" + std::string(60, ' ') + "\r";
  EXPECT_TRUE(Errors.empty() || Errors.substr(Errors.size() - Blank.size()) == Blank)
      << Errors.substr(Errors.size() > 300 ? Errors.size() - 300 : 0);
}

}  // namespace
