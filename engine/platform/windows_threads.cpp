// Windows time and threads: the local clock, threads with a stack of a chosen size, the CPU count,
// the address space left, the disk kind (not told), and the settings that POSIX needs and Windows
// does not.
#include "platform/disk.h"
#include "platform/platform.h"

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include <windows.h>
#include <process.h>

namespace platform {

TDateTime LocalNow() {
  SYSTEMTIME T;
  GetLocalTime(&T);
  return {T.wYear, T.wMonth, T.wDay, T.wHour, T.wMinute, T.wSecond};
}

void KeepLargeBlocksApart() {
  // The Windows heap already serves large blocks from their own virtual memory, so freeing
  // them leaves no holes: nothing to set.
}

void ShareHeapAmongThreads() {
  // Threads already share the process heap here: nothing to set.
}

size_t AddressSpaceLeft() {
  MEMORYSTATUSEX Status;
  Status.dwLength = sizeof Status;
  if (!GlobalMemoryStatusEx(&Status)) return SIZE_MAX;
  return static_cast<size_t>(Status.ullAvailVirtual);
}

void StartDetachedThread(std::function<void()> Body, size_t StackSize) {
  auto* Heap = new std::function<void()>(std::move(Body));
  const uintptr_t H = _beginthreadex(
      nullptr, static_cast<unsigned>(StackSize),
      [](void* Arg) -> unsigned {
        std::unique_ptr<std::function<void()>> Fn(static_cast<std::function<void()>*>(Arg));
        (*Fn)();
        return 0;
      },
      Heap, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (H == 0) {
    delete Heap;
    throw std::system_error(errno, std::generic_category(), "_beginthreadex");
  }
  CloseHandle(reinterpret_cast<HANDLE>(H));
}

bool TJoinableThread::Start(std::function<void()> Body, size_t StackSize) noexcept {
  Join();
  try {
    FBody = std::make_unique<std::function<void()>>(std::move(Body));
  } catch (...) {
    return false;
  }
  const uintptr_t H = _beginthreadex(
      nullptr, static_cast<unsigned>(StackSize),
      [](void* Arg) -> unsigned {
        (*static_cast<std::function<void()>*>(Arg))();
        return 0;
      },
      FBody.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (H == 0) {
    FBody.reset();
    return false;
  }
  FId = H;
  FRunning = true;
  return true;
}

void TJoinableThread::Join() noexcept {
  if (!FRunning) return;
  WaitForSingleObject(reinterpret_cast<HANDLE>(FId), INFINITE);
  CloseHandle(reinterpret_cast<HANDLE>(FId));
  FRunning = false;
  FBody.reset();
}

int UsableCpuCount() {
  const unsigned Count = std::thread::hardware_concurrency();
  return Count > 0 ? static_cast<int>(Count) : 1;
}

// Not told on Windows: files are hashed as if on a solid-state disk.
TDiskIdentity DiskIdentityOf(const std::string&) { return {}; }

TCacheState FileStartInCache(const std::string&, size_t, TCacheProbe) {
  return TCacheState::Unknown;
}

}  // namespace platform
