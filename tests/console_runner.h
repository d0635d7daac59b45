// Runs the built console program as a child process and captures what it writes.
#pragma once

#include <termios.h>

#include <chrono>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace testsupport {

struct TResult {
  int Status;
  std::string Out, Err;
};

// Runs sumbrix in Cwd with standard input closed. StdoutPath and StderrPath redirect the two
// streams to a file ("" = capture it, "-" = closed).
// Exe may name a copy of the program (one that an unprivileged user can reach).
inline TResult RunSumbrix(const std::vector<std::string>& Args, const std::string& Cwd,
                          const std::string& StdoutPath = "", const std::string& StderrPath = "",
                          const std::string& Exe = SUMBRIX_CONSOLE_EXE) {
  TTempDir Cap;
  const std::string OutFile = StdoutPath.empty() ? Cap / "out" : StdoutPath;
  const std::string ErrFile = StderrPath.empty() ? Cap / "err" : StderrPath;
  pid_t Pid = ::fork();
  if (Pid == 0) {
    if (::chdir(Cwd.c_str()) != 0) ::_exit(97);
    ::close(0);
    if (StdoutPath == "-") {
      ::close(1);
    } else {
      int O = ::open(OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0644);
      ::dup2(O, 1);
      ::close(O);
    }
    if (StderrPath == "-") {
      ::close(2);
    } else {
      int E = ::open(ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0644);
      ::dup2(E, 2);
      ::close(E);
    }
    std::vector<char*> Argv{const_cast<char*>(Exe.c_str())};
    for (const auto& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    ::execv(Exe.c_str(), Argv.data());
    ::_exit(96);
  }
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, StdoutPath.empty() ? ReadFile(OutFile) : "",
          StderrPath.empty() ? ReadFile(ErrFile) : ""};
}

// Starts sumbrix in Cwd without waiting: standard input closed, standard output on OutFd,
// standard error to ErrPath. Returns the child's process id.
inline pid_t StartSumbrix(const std::vector<std::string>& Args, const std::string& Cwd, int OutFd,
                          const std::string& ErrPath) {
  // Emptied before the child exists, so the caller never reads an earlier run's standard error.
  const int E = ::open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
  pid_t Pid = ::fork();
  if (Pid == 0) {
    if (::chdir(Cwd.c_str()) != 0) ::_exit(97);
    ::close(0);
    ::dup2(OutFd, 1);
    ::dup2(E, 2);
    std::vector<char*> Argv{const_cast<char*>(SUMBRIX_CONSOLE_EXE)};
    for (const auto& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    ::execv(SUMBRIX_CONSOLE_EXE, Argv.data());
    ::_exit(96);
  }
  if (E >= 0) ::close(E);
  return Pid;
}

// A copy of the program in a folder of its own that every user can enter, so a child that drops
// to an unprivileged user can run it wherever the build lives.
class TReachableSumbrix {
public:
  TReachableSumbrix() {
    ::chmod(FDir.Path().c_str(), 0755);
    WriteFile(Path(), ReadFile(SUMBRIX_CONSOLE_EXE));
    ::chmod(Path().c_str(), 0755);
  }
  std::string Path() const { return FDir / "sumbrix"; }

private:
  TTempDir FDir;
};

// A terminal for a child's standard error (or output): Path() is its side a child opens as a
// file; what arrives is gathered as it comes. Raw, so the bytes are the program's own (no line
// ends translated). Its side stays open meanwhile, so children can come and go.
class TTerminal {
public:
  TTerminal() {
    FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0)
      throw std::runtime_error("no pseudo-terminal");
    FPath = ::ptsname(FMaster);
    FKeep = ::open(FPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios Raw{};
    if (FKeep < 0 || ::tcgetattr(FKeep, &Raw) != 0) throw std::runtime_error("no pseudo-terminal");
    ::cfmakeraw(&Raw);
    ::tcsetattr(FKeep, TCSANOW, &Raw);
    FReader = std::thread([this] {
      char Buf[4096];
      for (ssize_t N; (N = ::read(FMaster, Buf, sizeof Buf)) > 0;) {
        std::lock_guard<std::mutex> L(FLock);
        FText.append(Buf, static_cast<size_t>(N));
      }
    });
  }
  ~TTerminal() { Close(); }
  TTerminal(const TTerminal&) = delete;
  TTerminal& operator=(const TTerminal&) = delete;

  const std::string& Path() const { return FPath; }
  // What has arrived so far.
  std::string Text() {
    std::lock_guard<std::mutex> L(FLock);
    return FText;
  }
  // Waits until Part has arrived (true), or Seconds have passed.
  bool WaitFor(const std::string& Part, int Seconds = 30) {
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
    while (Text().find(Part) == std::string::npos) {
      if (std::chrono::steady_clock::now() > Until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Everything that arrived, once the children have ended: the terminal is closed.
  std::string Close() {
    if (FKeep >= 0) {
      // What the children wrote reaches this side a moment later.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ::close(FKeep);
      FKeep = -1;
      FReader.join();
      ::close(FMaster);
    }
    return Text();
  }

private:
  int FMaster = -1, FKeep = -1;
  std::string FPath;
  std::mutex FLock;
  std::string FText;
  std::thread FReader;
};

// The header block before a run's output, its date masked as MaskDate masks it.
inline std::string Header(const std::string& Spec, bool Recurse, const char* Eol = "\n") {
  std::string H;
  for (const std::string& L :
       {std::string("KELM Checksum Calculator v3.0 by Quorvel"),
        std::string("Generated on date/time: DATE"), "File specification: " + Spec,
        std::string("Recurse subdirectories: ") + (Recurse ? "True" : "False"), std::string()})
    H += L + Eol;
  return H;
}

// The blanking sequence of the progress line.
inline const std::string Clear = "\r" + std::string(60, ' ') + "\r";

// The date line is the only one that changes from run to run.
inline std::string MaskDate(const std::string& Text) {
  static const std::regex Date("date/time: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
  return std::regex_replace(Text, Date, "date/time: DATE");
}

}  // namespace testsupport
