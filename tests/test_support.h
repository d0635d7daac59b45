// Small helpers shared by the tests: temporary folders, files, running commands.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under /tmp, removed with everything in it at the end.
class TTempDir {
public:
  TTempDir() {
    char Tmpl[] = "/tmp/sumbrix-test-XXXXXX";
    FPath = ::mkdtemp(Tmpl);
  }
  ~TTempDir() { std::system(("rm -rf '" + FPath + "'").c_str()); }
  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& Name) const { return FPath + "/" + Name; }

private:
  std::string FPath;
};

// True when the suite runs with several files hashed at once (SUMBRIX_THREADS above 1).
inline bool SeveralThreads() {
  const char* Threads = std::getenv("SUMBRIX_THREADS");
  return Threads && std::atoi(Threads) > 1;
}

inline void WriteFile(const std::string& Path, const std::string& Data) {
  std::ofstream F(Path, std::ios::binary | std::ios::trunc);
  F << Data;
}

inline std::string ReadFile(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  std::stringstream S;
  S << F.rdbuf();
  return S.str();
}

inline std::string RandomBytes(size_t Count, uint32_t Seed) {
  std::mt19937 Gen(Seed);
  std::string S(Count, '\0');
  for (auto& C : S) C = static_cast<char>(Gen() & 0xFF);
  return S;
}

// Standard output of a shell command.
inline std::string Shell(const std::string& Command) {
  std::string Out;
  if (FILE* P = ::popen(Command.c_str(), "r")) {
    char Buf[4096];
    size_t N;
    while ((N = std::fread(Buf, 1, sizeof Buf, P)) > 0) Out.append(Buf, N);
    ::pclose(P);
  }
  return Out;
}

// Runs Body in a child process as the unprivileged user nobody (CI runs as root, which can
// read any file) and returns the child's exit status; the child reports through it.
inline int RunAsNobody(const std::function<int()>& Body) {
  pid_t Pid = ::fork();
  if (Pid == 0) {
    // The sanitizer's suppressions file may lie where that user cannot read it, and a sanitizer
    // that cannot read it ends the program; the console program needs none.
    ::unsetenv("TSAN_OPTIONS");
    if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
    ::_exit(Body());
  }
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : 98;
}

// While alive, no regular file of this process (or of a child started meanwhile) can grow: a
// full disk's stand-in without a device, since output files are only ever regular files.
// Writes fail with "File too large".
class TNoFileGrowth {
public:
  TNoFileGrowth() {
    ::getrlimit(RLIMIT_FSIZE, &FOld);
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit None = FOld;
    None.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &None);
  }
  ~TNoFileGrowth() {
    ::setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }
  TNoFileGrowth(const TNoFileGrowth&) = delete;
  TNoFileGrowth& operator=(const TNoFileGrowth&) = delete;

private:
  rlimit FOld{};
  void (*FOldHandler)(int) = SIG_DFL;
};

}  // namespace testsupport
