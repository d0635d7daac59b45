// The per-system side of TWriteFile's core (write_file.cpp): what guards a change of an output
// file. The core calls it and the private hooks declared in platform.h; posix_output.cpp and
// windows_output.cpp define them.
#pragma once

#ifndef SUMBRIX_PLATFORM_INTERNALS
#error "an internal header of engine/platform: include its public headers instead"
#endif

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Held over every change of an output file's buffer, position or handle. POSIX: marks the change
// of a registered file, so the write-out timer leaves its work to the change's end, and takes no
// lock (an interruption handler must never wait for one); nested guards are fine. Windows: the
// output lock, which the timer and the interruption take too; never nested.
class TChangeGuard {
public:
  explicit TChangeGuard(bool Registered);
  ~TChangeGuard();
  TChangeGuard(const TChangeGuard&) = delete;
  TChangeGuard& operator=(const TChangeGuard&) = delete;

private:
  bool FOn;
};

// The raw calls on an output handle. Each is safe in an interruption handler on POSIX.
int64_t OutputPosition(THandle H);  // the file offset; -1 when the system cannot tell
// After a failed write at Position: the file positioned at End, and cut there when it reached
// beyond it; nothing when Position is before End.
void CutOutputBack(THandle H, int64_t Position, int64_t End);
int64_t WriteOnce(THandle H, const char* Data, size_t Count);  // bytes taken; 0 or less: failed
int CloseOutput(THandle H);  // 0, or the system's code of the failure
// Raises std::system_error with the system's Code, Name as its what() prefix.
[[noreturn]] void RaiseOutputError(int Code, const std::string& Name);

}  // namespace platform
