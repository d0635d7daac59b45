// Helpers of the Windows tests: temporary folders, files with UTF-8 names, and running the
// built console program through CreateProcessW with its output captured in files.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace wintest {

inline std::wstring W(const std::string& Utf8) {
  std::wstring Out;
  EXPECT_TRUE(platform::Utf8ToUtf16(Utf8, Out)) << Utf8;
  return Out;
}

inline std::string U(const std::wstring& Utf16) { return platform::Utf16ToUtf8(Utf16); }

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
// Path() is the system's full path with an upper-case drive letter and no trailing '\'.
class TTempDir {
public:
  TTempDir() {
    wchar_t Base[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, Base);
    static unsigned Serial = 0;
    for (;;) {
      const std::wstring Candidate = std::wstring(Base) + L"sumbrix-test-" +
                                     std::to_wstring(GetCurrentProcessId()) + L"-" +
                                     std::to_wstring(++Serial);
      if (CreateDirectoryW(Candidate.c_str(), nullptr)) {
        wchar_t Full[1024];
        GetFullPathNameW(Candidate.c_str(), 1024, Full, nullptr);
        FPath = U(Full);
        if (FPath.size() > 1 && FPath[1] == ':' && FPath[0] >= 'a' && FPath[0] <= 'z')
          FPath[0] -= 32;
        break;
      }
      if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
  }
  ~TTempDir() {
    std::error_code Ec;
    // Through the \\?\ form, so that files named like devices (aux.c) go too.
    std::filesystem::remove_all(std::filesystem::path(L"\\\\?\\" + W(FPath)), Ec);
  }
  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& Name) const { return FPath + "\\" + Name; }

private:
  std::string FPath;
};

inline void WriteFile(const std::string& Path, const std::string& Data) {
  HANDLE H = CreateFileW(W(Path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE) << Path;
  DWORD Done = 0;
  ::WriteFile(H, Data.data(), static_cast<DWORD>(Data.size()), &Done, nullptr);
  CloseHandle(H);
}

inline std::string ReadFile(const std::string& Path) {
  HANDLE H = CreateFileW(W(Path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE) return "";
  std::string Data;
  char Buf[65536];
  DWORD Got = 0;
  while (::ReadFile(H, Buf, sizeof Buf, &Got, nullptr) && Got > 0) Data.append(Buf, Got);
  CloseHandle(H);
  return Data;
}

inline void MakeFolder(const std::string& Path) { CreateDirectoryW(W(Path).c_str(), nullptr); }

// Marks Path with Attribute; false where the file system cannot keep it (Wine needs
// extended attributes for that).
inline bool SetAttribute(const std::string& Path, DWORD Attribute) {
  const std::wstring P = W(Path);
  const DWORD Old = GetFileAttributesW(P.c_str());
  return SetFileAttributesW(P.c_str(), Old | Attribute) &&
         (GetFileAttributesW(P.c_str()) & Attribute) != 0;
}

struct TResult {
  int Status;
  std::string Out, Err;
};

// One argument quoted so that the C runtime's parser gives it back unchanged.
inline std::wstring QuoteArgument(const std::wstring& Arg) {
  if (!Arg.empty() && Arg.find_first_of(L" \t\"") == std::wstring::npos) return Arg;
  std::wstring Q = L"\"";
  size_t Slashes = 0;
  for (wchar_t C : Arg) {
    if (C == L'\\') {
      ++Slashes;
      continue;
    }
    Q.append(C == L'"' ? 2 * Slashes + 1 : Slashes, L'\\');
    Slashes = 0;
    Q += C;
  }
  Q.append(2 * Slashes, L'\\');
  return Q + L"\"";
}

// sumbrix.exe, which the build puts beside the test programs.
inline std::wstring ConsoleExe() {
  wchar_t Self[1024];
  const DWORD N = GetModuleFileNameW(nullptr, Self, 1024);
  std::wstring Path(Self, N);
  return Path.substr(0, Path.find_last_of(L"\\/") + 1) + L"sumbrix.exe";
}

// Starts sumbrix.exe in Cwd with no standard input and its output streams in Cap's files "out" and
// "err". Wine on a busy machine now and then fails a start with an internal error; a second try
// starts the same program. False, with a test failure added, when no try starts it.
inline bool StartSumbrix(const std::vector<std::string>& Args, const std::string& Cwd,
                         const TTempDir& Cap, PROCESS_INFORMATION& Pi) {
  SECURITY_ATTRIBUTES Sa{sizeof Sa, nullptr, TRUE};
  auto Open = [&](const std::string& Name) {
    return CreateFileW(W(Cap / Name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &Sa, CREATE_ALWAYS, 0,
                       nullptr);
  };
  HANDLE Out = Open("out"), Err = Open("err");
  const std::wstring Exe = ConsoleExe();
  std::wstring Line = QuoteArgument(Exe);
  for (const auto& A : Args) Line += L" " + QuoteArgument(W(A));
  STARTUPINFOW Si{};
  Si.cb = sizeof Si;
  Si.dwFlags = STARTF_USESTDHANDLES;
  Si.hStdInput = nullptr;
  Si.hStdOutput = Out;
  Si.hStdError = Err;
  Pi = PROCESS_INFORMATION{};
  BOOL Started = FALSE;
  DWORD StartError = 0;
  for (int Try = 0; Try < 3 && !Started; ++Try) {
    if (Try > 0) Sleep(200);
    Started = CreateProcessW(Exe.c_str(), Line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                             nullptr, W(Cwd).c_str(), &Si, &Pi);
    if (!Started) StartError = GetLastError();
  }
  CloseHandle(Out);
  CloseHandle(Err);
  if (!Started) ADD_FAILURE() << "CreateProcessW failed: " << StartError;
  return Started;
}

// Runs sumbrix.exe in Cwd with no standard input and both output streams in files.
inline TResult RunSumbrix(const std::vector<std::string>& Args, const std::string& Cwd) {
  TTempDir Cap;
  PROCESS_INFORMATION Pi;
  if (!StartSumbrix(Args, Cwd, Cap, Pi)) return {-1, "", ""};
  WaitForSingleObject(Pi.hProcess, INFINITE);
  DWORD Code = 0;
  GetExitCodeProcess(Pi.hProcess, &Code);
  CloseHandle(Pi.hThread);
  CloseHandle(Pi.hProcess);
  return {static_cast<int>(Code), ReadFile(Cap / "out"), ReadFile(Cap / "err")};
}

// The system's own message for an error code, as the program quotes it: without its line end.
inline std::string SystemMessage(DWORD Code) {
  wchar_t* Text = nullptr;
  const DWORD Len = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, Code, 0, reinterpret_cast<wchar_t*>(&Text), 0, nullptr);
  std::wstring M = Text != nullptr ? std::wstring(Text, Len) : std::wstring();
  if (Text != nullptr) LocalFree(Text);
  while (!M.empty() && (M.back() == L'\r' || M.back() == L'\n' || M.back() == L' ')) M.pop_back();
  return U(M);
}

// The date line is the only one that changes from run to run.
inline std::string MaskDate(const std::string& Text) {
  static const std::regex Date("date/time: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
  return std::regex_replace(Text, Date, "date/time: DATE");
}

}  // namespace wintest
