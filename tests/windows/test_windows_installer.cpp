// The installer sumbrix-<version>-win64-setup.exe, beside the build's bin folder: a silent install
// with the PATH entry puts both programs and their DLLs under Program Files, a Start-menu entry
// for the window that starts it in the user's own folder, an uninstaller listed among the
// installed apps and the folder on the PATH; both programs run from there (the window on the
// real windows platform plugin, so under Xvfb in the build), the silent install starts no
// window of its own, and the finish page's command opens the window through the shell; the
// silent uninstaller removes every file, the entry, the key and the PATH element. The zip beside
// it holds the same files in one top folder.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "finish_run.h"
#include "sumbrix_version.h"
#include "win_support.h"

namespace {

using wintest::TTempDir;
using wintest::U;
using wintest::W;

namespace fs = std::filesystem;

std::wstring ExeFolder() {
  wchar_t Self[1024];
  const DWORD N = GetModuleFileNameW(nullptr, Self, 1024);
  std::wstring Path(Self, N);
  return Path.substr(0, Path.find_last_of(L"\\/") + 1);
}

// Starts Exe with Args; returns its process handle (null on failure) and its id.
HANDLE Start(const std::wstring& Exe, const std::wstring& Args, DWORD* Id = nullptr) {
  std::wstring Line = wintest::QuoteArgument(Exe) + (Args.empty() ? L"" : L" " + Args);
  STARTUPINFOW Si{};
  Si.cb = sizeof Si;
  PROCESS_INFORMATION Pi{};
  if (!CreateProcessW(Exe.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Si,
                      &Pi)) {
    ADD_FAILURE() << "cannot start " << U(Exe) << ": " << GetLastError();
    return nullptr;
  }
  CloseHandle(Pi.hThread);
  if (Id) *Id = Pi.dwProcessId;
  return Pi.hProcess;
}

DWORD Finish(HANDLE Process, DWORD Ms = 120000) {
  DWORD Code = 0xFFFFFFFF;
  if (!Process) return Code;
  EXPECT_EQ(WaitForSingleObject(Process, Ms), WAIT_OBJECT_0);
  GetExitCodeProcess(Process, &Code);
  CloseHandle(Process);
  return Code;
}

// Waits up to Seconds for Done; a silent NSIS run may hand its work to a second process.
bool WaitUntil(const std::function<bool()>& Done, int Seconds = 120) {
  for (int I = 0; I < Seconds * 10; ++I) {
    if (Done()) return true;
    Sleep(100);
  }
  return Done();
}

std::wstring KnownFolder(int Csidl) {
  wchar_t Path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, Csidl, nullptr, SHGFP_TYPE_CURRENT, Path);
  return Path;
}

// The target and the "Start in" folder of a shortcut, as the shell reads them from the .lnk file;
// empty when it cannot be read.
struct TShortcut {
  std::wstring Target;
  std::wstring StartIn;
};

TShortcut ReadShortcut(const std::wstring& Link) {
  TShortcut Result;
  const HRESULT Init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* Shell = nullptr;
  IPersistFile* File = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&Shell))) &&
      SUCCEEDED(Shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&File))) &&
      SUCCEEDED(File->Load(Link.c_str(), STGM_READ))) {
    wchar_t Text[MAX_PATH] = {};
    if (SUCCEEDED(Shell->GetPath(Text, MAX_PATH, nullptr, SLGP_RAWPATH))) Result.Target = Text;
    Text[0] = 0;
    if (SUCCEEDED(Shell->GetWorkingDirectory(Text, MAX_PATH))) Result.StartIn = Text;
  }
  if (File) File->Release();
  if (Shell) Shell->Release();
  if (SUCCEEDED(Init)) CoUninitialize();
  return Result;
}

// Text with its %NAME% references replaced by the environment's values.
std::wstring Expanded(const std::wstring& Text) {
  wchar_t Out[32768];
  const DWORD N = ExpandEnvironmentStringsW(Text.c_str(), Out, 32768);
  return N > 0 && N <= 32768 ? std::wstring(Out) : Text;
}

// Whether two paths are the same, ignoring case and trailing delimiters.
bool SameFolder(std::wstring A, std::wstring B) {
  for (std::wstring* Path : {&A, &B})
    while (Path->size() > 3 && (Path->back() == L'\\' || Path->back() == L'/')) Path->pop_back();
  return CompareStringOrdinal(A.c_str(), -1, B.c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::wstring ReadValue(HKEY Root, const wchar_t* Key, const wchar_t* Name) {
  wchar_t Data[32768];
  DWORD Size = sizeof Data;
  if (RegGetValueW(Root, Key, Name,
                   RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND | RRF_SUBKEY_WOW6464KEY,
                   nullptr, Data, &Size) != ERROR_SUCCESS)
    return L"";
  return Data;
}

bool HasPathElement(const std::wstring& Path, const std::wstring& Folder) {
  size_t Begin = 0;
  while (Begin <= Path.size()) {
    size_t End = Path.find(L';', Begin);
    if (End == std::wstring::npos) End = Path.size();
    if (CompareStringOrdinal(Path.c_str() + Begin, static_cast<int>(End - Begin), Folder.c_str(),
                             -1, TRUE) == CSTR_EQUAL)
      return true;
    Begin = End + 1;
  }
  return false;
}

// The number of visible top-level windows with the given caption, of any process.
int CountWindows(const std::wstring& Caption) {
  struct TCount {
    std::wstring Caption;
    int Found = 0;
  } Count{Caption};
  EnumWindows(
      [](HWND Window, LPARAM Arg) -> BOOL {
        auto* C = reinterpret_cast<TCount*>(Arg);
        wchar_t Title[256] = {};
        GetWindowTextW(Window, Title, 256);
        if (C->Caption == Title && IsWindowVisible(Window)) ++C->Found;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Count));
  return Count.Found;
}

// The top-level window of process Id with the given caption, if it has one.
HWND FindWindowOf(DWORD Id, const std::wstring& Caption) {
  struct TSearch {
    DWORD Id;
    std::wstring Caption;
    HWND Found = nullptr;
  } Search{Id, Caption};
  EnumWindows(
      [](HWND Window, LPARAM Arg) -> BOOL {
        auto* S = reinterpret_cast<TSearch*>(Arg);
        DWORD Owner = 0;
        GetWindowThreadProcessId(Window, &Owner);
        wchar_t Title[256] = {};
        GetWindowTextW(Window, Title, 256);
        if (Owner == S->Id && S->Caption == Title && IsWindowVisible(Window)) {
          S->Found = Window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Search));
  return Search.Found;
}

// Text with every Name replaced by Value.
std::wstring Replaced(std::wstring Text, const std::wstring& Name, const std::wstring& Value) {
  for (size_t At = Text.find(Name); At != std::wstring::npos;
       At = Text.find(Name, At + Value.size()))
    Text.replace(At, Name.size(), Value);
  return Text;
}

// The names of a zip file's entries, from its central directory; empty when it cannot be read.
std::vector<std::string> ZipEntries(const fs::path& Zip) {
  std::ifstream In(Zip, std::ios::binary);
  const std::string Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  auto U16 = [&](size_t At) {
    return uint32_t(uint8_t(Data[At])) | uint32_t(uint8_t(Data[At + 1])) << 8;
  };
  auto U32 = [&](size_t At) { return U16(At) | U16(At + 2) << 16; };
  const size_t End = Data.rfind(std::string("PK\x05\x06", 4));
  if (End == std::string::npos || End + 22 > Data.size()) return {};
  const uint32_t Count = U16(End + 10);
  size_t At = U32(End + 16);
  std::vector<std::string> Names;
  for (uint32_t I = 0; I < Count; ++I) {
    if (At + 46 > Data.size() || Data.compare(At, 4, std::string("PK\x01\x02", 4)) != 0) return {};
    const size_t Name = U16(At + 28), Extra = U16(At + 30), Comment = U16(At + 32);
    Names.push_back(Data.substr(At + 46, Name));
    At += 46 + Name + Extra + Comment;
  }
  return Names;
}

// The install tree, the files the zip and the installer must hold, relative to it.
std::vector<std::wstring> StageFiles() {
  std::vector<std::wstring> Files;
  const fs::path Stage = fs::path(ExeFolder()) / L"..\\stage";
  for (const auto& Entry : fs::recursive_directory_iterator(Stage))
    if (Entry.is_regular_file()) Files.push_back(fs::relative(Entry.path(), Stage).wstring());
  std::sort(Files.begin(), Files.end());
  return Files;
}

const wchar_t* const UninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sumbrix";
const wchar_t* const EnvironmentKey =
    L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

TEST(Installer, InstallsRunsAndUninstallsSilently) {
  const std::wstring Version = W(SUMBRIX_VERSION);  // project(VERSION), as the build made it
  const std::wstring Setup = ExeFolder() + L"..\\sumbrix-" + Version + L"-win64-setup.exe";
  ASSERT_NE(GetFileAttributesW(Setup.c_str()), INVALID_FILE_ATTRIBUTES) << U(Setup);
  const fs::path Folder = fs::path(KnownFolder(CSIDL_PROGRAM_FILES)) / L"Sumbrix";
  const fs::path Link = fs::path(KnownFolder(CSIDL_COMMON_PROGRAMS)) / L"Sumbrix GUI.lnk";
  std::error_code Ec;
  fs::remove_all(Folder, Ec);  // a run stopped half-way leaves nothing behind for this one

  // The files the zip holds are the files the installer must put there.
  const std::vector<std::wstring> Expected = StageFiles();
  ASSERT_FALSE(Expected.empty());

  EXPECT_EQ(Finish(Start(Setup, L"/S /PATH")), 0u);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(Folder / L"uninstall.exe") && fs::exists(Link); }))
      << U(Folder.wstring());
  Sleep(500);
  for (const std::wstring& Name : Expected)
    EXPECT_TRUE(fs::is_regular_file(Folder / Name)) << U(Name);
  for (const wchar_t* Name :
       {L"sumbrix.exe", L"sumbrix-gui.exe", L"Qt6Core.dll", L"Qt6Gui.dll", L"Qt6Widgets.dll",
        L"platforms\\qwindows.dll", L"styles\\qwindowsvistastyle.dll", L"README.txt",
        L"LICENSE.txt", L"QT-NOTICE.txt", L"licenses\\LGPL-3.txt"})
    EXPECT_TRUE(fs::is_regular_file(Folder / Name)) << U(Name);
  EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, UninstallKey, L"DisplayName"), L"Sumbrix " + Version);
  EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, UninstallKey, L"UninstallString"),
            L"\"" + (Folder / L"uninstall.exe").wstring() + L"\"");
  EXPECT_TRUE(
      HasPathElement(ReadValue(HKEY_LOCAL_MACHINE, EnvironmentKey, L"Path"), Folder.wstring()));

  // The Start-menu entry starts the window in each user's home folder (kept unexpanded, as the
  // Command Prompt's entry has it), not in the install folder, where a user cannot write.
  const TShortcut Shortcut = ReadShortcut(Link.wstring());
  EXPECT_TRUE(SameFolder(Shortcut.Target, (Folder / L"sumbrix-gui.exe").wstring()))
      << U(Shortcut.Target);
  EXPECT_EQ(U(Shortcut.StartIn), "%HOMEDRIVE%%HOMEPATH%");
  EXPECT_TRUE(SameFolder(Expanded(Shortcut.StartIn), KnownFolder(CSIDL_PROFILE)))
      << U(Expanded(Shortcut.StartIn)) << " is not " << U(KnownFolder(CSIDL_PROFILE));

  // The console program runs from the install folder.
  TTempDir Dir;
  wintest::WriteFile(Dir / "a.txt", "abc");
  const std::wstring Console = (Folder / L"sumbrix.exe").wstring();
  EXPECT_EQ(Finish(Start(Console, L"-crc " + wintest::QuoteArgument(W(Dir / "a.txt")))), 0u);

  // The window opens from there, on its own platform plugin, and closes when asked.
  SetEnvironmentVariableW(L"QT_QPA_PLATFORM", nullptr);
  DWORD Id = 0;
  HANDLE Gui = Start((Folder / L"sumbrix-gui.exe").wstring(), L"", &Id);
  HWND Window = nullptr;
  EXPECT_TRUE(WaitUntil(
      [&] { return (Window = FindWindowOf(Id, L"Sumbrix GUI v3.0 - KELM Checksum Calculator")); },
      60));
  // The only such window is this one: the silent install started none.
  EXPECT_EQ(CountWindows(L"Sumbrix GUI v3.0 - KELM Checksum Calculator"), 1);
  if (Window) PostMessageW(Window, WM_CLOSE, 0, 0);
  if (Gui && WaitForSingleObject(Gui, 30000) != WAIT_OBJECT_0) TerminateProcess(Gui, 1);
  EXPECT_EQ(Finish(Gui), 0u);

  // The finish page's "Run Sumbrix GUI" opens the Start-menu entry through the shell (Explorer),
  // which starts the window as the user who is logged in, never with the installer's rights: the
  // same line, run here, opens the window.
  const std::wstring Run = SUMBRIX_FINISH_RUN;
  EXPECT_EQ(Run, L"\"$WINDIR\\explorer.exe\" \"$SMPROGRAMS\\Sumbrix GUI.lnk\"");
  std::wstring Line = Replaced(Run, L"$WINDIR", KnownFolder(CSIDL_WINDOWS));
  Line = Replaced(Line, L"$SMPROGRAMS", KnownFolder(CSIDL_COMMON_PROGRAMS));
  const std::wstring Explorer = KnownFolder(CSIDL_WINDOWS) + L"\\explorer.exe";
  ASSERT_EQ(Line.rfind(L"\"" + Explorer + L"\" ", 0), 0u) << U(Line);
  STARTUPINFOW Si{};
  Si.cb = sizeof Si;
  PROCESS_INFORMATION Pi{};
  ASSERT_TRUE(CreateProcessW(Explorer.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &Si, &Pi))
      << U(Line) << ": " << GetLastError();
  CloseHandle(Pi.hThread);
  CloseHandle(Pi.hProcess);
  HWND Started = nullptr;
  EXPECT_TRUE(WaitUntil(
      [&] {
        return (Started = FindWindowW(nullptr, L"Sumbrix GUI v3.0 - KELM Checksum Calculator"));
      },
      60))
      << U(Line);
  if (Started) {
    DWORD StartedId = 0;
    GetWindowThreadProcessId(Started, &StartedId);
    HANDLE Window = OpenProcess(SYNCHRONIZE, FALSE, StartedId);
    PostMessageW(Started, WM_CLOSE, 0, 0);
    if (Window) {
      EXPECT_EQ(WaitForSingleObject(Window, 30000), WAIT_OBJECT_0);
      CloseHandle(Window);
    }
  }

  // The uninstaller removes every file, the folder, the entry, the key and the PATH element.
  EXPECT_EQ(Finish(Start((Folder / L"uninstall.exe").wstring(), L"/S")), 0u);
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(Folder); })) << "left: " << [&] {
    std::string Left;
    for (const auto& Entry : fs::recursive_directory_iterator(Folder, Ec))
      Left += U(Entry.path().wstring()) + " ";
    return Left;
  }();
  EXPECT_FALSE(fs::exists(Link));
  EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, UninstallKey, L"DisplayName"), L"");
  EXPECT_FALSE(
      HasPathElement(ReadValue(HKEY_LOCAL_MACHINE, EnvironmentKey, L"Path"), Folder.wstring()));
}

}  // namespace

// The zip holds one top folder, sumbrix-<version>-win64/, and in it the install tree's files.
TEST(Installer, ZipHoldsOneTopFolder) {
  const std::string Top = "sumbrix-" SUMBRIX_VERSION "-win64/";
  const fs::path Zip =
      fs::path(ExeFolder()) / (L"..\\" + W(Top.substr(0, Top.size() - 1)) + L".zip");
  const std::vector<std::string> Entries = ZipEntries(Zip);
  ASSERT_FALSE(Entries.empty()) << U(Zip.wstring());
  std::vector<std::wstring> Files;
  for (const std::string& Name : Entries) {
    EXPECT_EQ(Name.rfind(Top, 0), 0u) << Name;
    if (Name.rfind(Top, 0) != 0 || Name.back() == '/') continue;
    std::wstring File = W(Name.substr(Top.size()));
    std::replace(File.begin(), File.end(), L'/', L'\\');
    Files.push_back(File);
  }
  std::sort(Files.begin(), Files.end());
  EXPECT_EQ(Files, StageFiles());
}
