// A blocking call on the window's thread from another thread (see guithreadcall.h).
#include "guithreadcall.h"

#include <QThread>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

void RunOnGuiThread(QObject* Gui, const std::function<void()>& Step) {
  if (QThread::currentThread() == Gui->thread()) {
    Step();
    return;
  }
  // The caller waits on its own lock rather than on Qt's blocking call: that call leaves Qt's
  // event reading the caller's stack after Step has returned, and the wait is one that
  // ThreadSanitizer can see. The state is shared so that neither thread outlives it.
  struct TBlockingCall {
    std::mutex Lock;
    std::condition_variable Finished;
    bool Done = false;
    bool Ran = false;
    std::exception_ptr Failure;
    void Finish(bool HasRun, std::exception_ptr Error) {
      std::lock_guard<std::mutex> Guard(Lock);
      if (Done) return;
      Done = true;
      Ran = HasRun;
      Failure = std::move(Error);
      Finished.notify_all();
    }
  };
  // Ends the wait when Qt drops the event unrun, as it does when Gui is deleted first.
  struct TDropGuard {
    std::shared_ptr<TBlockingCall> State;
    ~TDropGuard() {
      if (State) State->Finish(false, nullptr);
    }
  };
  const auto State = std::make_shared<TBlockingCall>();
  auto Guard = std::make_shared<TDropGuard>();
  Guard->State = State;
  QMetaObject::invokeMethod(
      Gui,
      [Guard = std::move(Guard), &Step] {
        std::exception_ptr Failure;
        try {
          Step();
        } catch (...) {
          Failure = std::current_exception();
        }
        Guard->State->Finish(true, std::move(Failure));
      },
      Qt::QueuedConnection);
  std::unique_lock<std::mutex> Wait(State->Lock);
  State->Finished.wait(Wait, [&] { return State->Done; });
  if (State->Failure) std::rethrow_exception(State->Failure);
  if (!State->Ran) throw std::runtime_error("the window is gone");
}
