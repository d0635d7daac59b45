// POSIX time and threads: the local clock, threads with a stack of a chosen size, the usable CPU
// count, the heap settings for many threads and the address space left.
#include "platform/platform.h"
#include "platform/posix_internal.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

TDateTime LocalNow() {
  std::time_t T = std::time(nullptr);
  std::tm Tm{};
  ::localtime_r(&T, &Tm);
  return {Tm.tm_year + 1900, Tm.tm_mon + 1, Tm.tm_mday, Tm.tm_hour, Tm.tm_min, Tm.tm_sec};
}

void KeepLargeBlocksApart() {
#if defined(__GLIBC__)
  // A fixed threshold: glibc would otherwise raise it after each large free, and then serve
  // growing buffers from the heap, where the old copies stay as holes.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void ShareHeapAmongThreads() {
#if defined(__GLIBC__)
  // Only the main heap: the helpers' allocations are few and small, and mostly served by each
  // thread's cache of freed blocks without taking the heap's lock.
  ::mallopt(M_ARENA_MAX, 1);
#endif
}

void StartDetachedThread(std::function<void()> Body, size_t StackSize) {
  pthread_attr_t Attr;
  ::pthread_attr_init(&Attr);
  ::pthread_attr_setstacksize(&Attr, StackSize);
  ::pthread_attr_setdetachstate(&Attr, PTHREAD_CREATE_DETACHED);
  auto* Heap = new std::function<void()>(std::move(Body));
  pthread_t Id;
  int Rc = ::pthread_create(
      &Id, &Attr,
      [](void* Arg) -> void* {
        std::unique_ptr<std::function<void()>> Fn(static_cast<std::function<void()>*>(Arg));
        (*Fn)();
        return nullptr;
      },
      Heap);
  ::pthread_attr_destroy(&Attr);
  if (Rc != 0) {
    delete Heap;
    throw std::system_error(Rc, std::generic_category(), "pthread_create");
  }
}

size_t AddressSpaceLeft() {
  rlimit Limit;
  if (::getrlimit(RLIMIT_AS, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  // The first field of statm is the size of every mapping, in pages: what the limit counts.
  const int H = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (H < 0) return SIZE_MAX;
  char Text[64];
  const ssize_t N = ::read(H, Text, sizeof Text - 1);
  ::close(H);
  if (N <= 0) return SIZE_MAX;
  Text[N] = 0;
  const size_t Used =
      std::strtoull(Text, nullptr, 10) * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return Limit.rlim_cur > Used ? static_cast<size_t>(Limit.rlim_cur - Used) : 0;
}

namespace {

#if defined(__SANITIZE_THREAD__)
#define SUMBRIX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SUMBRIX_THREAD_SANITIZER 1
#endif
#endif

// A stack of its own holds the thread's static TLS too, which ThreadSanitizer makes larger than
// a helper's whole stack: there glibc maps the stacks.
#ifdef SUMBRIX_THREAD_SANITIZER
constexpr bool OwnStacks = false;
#else
constexpr bool OwnStacks = true;
#endif

void* RunBody(void* Body) {
  (*static_cast<std::function<void()>*>(Body))();
  return nullptr;
}

// Starts Body on a thread whose stack is Stack (Bytes long, a guard page first), or, with Stack
// null, a stack of Bytes that glibc maps; the error number, or 0.
int CreateThread(pthread_t& Id, void* Body, void* Stack, size_t Bytes, size_t Page) {
  pthread_attr_t Attr;
  if (const int Rc = ::pthread_attr_init(&Attr)) return Rc;
  if (Stack)
    ::pthread_attr_setstack(&Attr, static_cast<char*>(Stack) + Page, Bytes - Page);
  else
    ::pthread_attr_setstacksize(&Attr, Bytes);
  const int Rc = ::pthread_create(&Id, &Attr, RunBody, Body);
  ::pthread_attr_destroy(&Attr);
  return Rc;
}

}  // namespace

bool TJoinableThread::Start(std::function<void()> Body, size_t StackSize) noexcept {
  Join();
  try {
    FBody = std::make_unique<std::function<void()>>(std::move(Body));
  } catch (...) {
    return false;
  }
  // The stack is a mapping of this object's, with a guard page below it: glibc keeps the stacks
  // of joined threads for later ones, which would hold their address space until the end.
  const size_t Page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t Bytes = (StackSize + Page - 1) / Page * Page + Page;
  void* Stack = OwnStacks ? ::mmap(nullptr, Bytes, PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0)
                          : MAP_FAILED;
  if (OwnStacks && Stack == MAP_FAILED) {
    FBody.reset();
    return false;
  }
  pthread_t Id;
  int Rc = EINVAL;
  if (Stack != MAP_FAILED) {
    ::mprotect(Stack, Page, PROT_NONE);
    Rc = CreateThread(Id, FBody.get(), Stack, Bytes, Page);
    if (Rc != 0) {
      ::munmap(Stack, Bytes);
      Stack = MAP_FAILED;
    }
  }
  // A runtime whose static TLS does not fit the stack (EINVAL) gets one that glibc maps.
  if (Rc == EINVAL) Rc = CreateThread(Id, FBody.get(), nullptr, StackSize, Page);
  if (Rc != 0) {
    FBody.reset();
    return false;
  }
  static_assert(sizeof(pthread_t) <= sizeof(uintptr_t));
  FId = static_cast<uintptr_t>(Id);
  FRunning = true;
  FStack = Stack == MAP_FAILED ? nullptr : Stack;
  FStackBytes = Bytes;
  return true;
}

void TJoinableThread::Join() noexcept {
  if (!FRunning) return;
  ::pthread_join(static_cast<pthread_t>(FId), nullptr);
  if (FStack) ::munmap(FStack, FStackBytes);
  FStack = nullptr;
  FRunning = false;
  FBody.reset();
}

int UsableCpuCount() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (::sched_getaffinity(0, sizeof Set, &Set) == 0) {
    const int Count = CPU_COUNT(&Set);
    if (Count > 0) return Count;
  }
  const long Online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return Online > 0 ? static_cast<int>(Online) : 1;
}

}  // namespace platform
