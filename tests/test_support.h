// Small helpers shared by the tests and benchmarks on Linux: temporary folders, files, running
// commands, running as another user, a full disk's stand-in; with the reference data of
// test_reference.h. The Windows tests have their own folders and files in windows/win_support.h.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "test_reference.h"

// Defined in a build under AddressSanitizer or ThreadSanitizer, whose own checks need descriptors
// and address space that the limit tests take away.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SUMBRIX_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SUMBRIX_SANITIZED 1
#endif

namespace testsupport {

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

// A fresh folder under /tmp that the user nobody may enter, removed with all it holds at the end.
class TTempDir {
public:
  TTempDir() {
    char Template[] = "/tmp/sumbrix-test-XXXXXX";
    if (!::mkdtemp(Template)) throw std::runtime_error("mkdtemp");
    FPath = Template;
    ::chmod(FPath.c_str(), 0755);
  }
  ~TTempDir() {
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& Path() const { return FPath; }
  // The path of Name inside the folder.
  std::string Path(const std::string& Name) const { return FPath + "/" + Name; }
  std::string operator/(const std::string& Name) const { return Path(Name); }
  // Writes Content to Name inside the folder and returns its path.
  std::string Write(const std::string& Name, const std::string& Content) const {
    WriteFile(Path(Name), Content);
    return Path(Name);
  }
  // Makes Name inside the folder a file of Size bytes that takes no room on disk; returns its path.
  std::string Sparse(const std::string& Name, int64_t Size) const {
    Write(Name, "");
    std::filesystem::resize_file(Path(Name), static_cast<uintmax_t>(Size));
    return Path(Name);
  }
  std::string ReadBytes(const std::string& Name) const { return ReadFile(Path(Name)); }

private:
  std::string FPath;
};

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

// The lines of Text, each ended by LF (a last line without one is dropped).
inline std::vector<std::string> SplitLines(const std::string& Text) {
  std::vector<std::string> Lines;
  size_t Start = 0;
  for (size_t End; (End = Text.find('\n', Start)) != std::string::npos; Start = End + 1)
    Lines.push_back(Text.substr(Start, End - Start));
  return Lines;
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

// While alive, no regular file of this process (or of a child started meanwhile) can grow
// beyond Bytes: a full disk's stand-in without a device, since output files are only ever
// regular files. Writes past it fail with "File too large" where the process ignores the
// limit's signal, as both programs and the test programs do from their start.
class TNoFileGrowth {
public:
  explicit TNoFileGrowth(rlim_t Bytes = 0) {
    ::getrlimit(RLIMIT_FSIZE, &FOld);
    rlimit None = FOld;
    None.rlim_cur = Bytes;
    ::setrlimit(RLIMIT_FSIZE, &None);
  }
  ~TNoFileGrowth() { ::setrlimit(RLIMIT_FSIZE, &FOld); }
  TNoFileGrowth(const TNoFileGrowth&) = delete;
  TNoFileGrowth& operator=(const TNoFileGrowth&) = delete;

private:
  rlimit FOld{};
};

}  // namespace testsupport
