// The main-thread side of the hash worker's hand-over, for the tests and benchmarks that run a
// THashThread without a window: the worker posts each step and waits until the thread that
// serves the queue has run it, as the window's event loop would. Standard threads only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace testsupport {

// Shared with the worker's synchroniser (hold it in a shared_ptr), so it outlives the worker's
// last wait.
class TMainQueue {
public:
  // OnPost, when given, runs on the posting thread before each step is queued.
  explicit TMainQueue(std::function<void()> OnPost = {}) : FOnPost(std::move(OnPost)) {}

  // Called by the worker: queues Step and returns once the serving thread has run it.
  void Post(const std::function<void()>& Step) {
    if (FOnPost) FOnPost();
    TPending Pending{&Step, false};
    std::unique_lock<std::mutex> Lock(FMutex);
    FQueue.push_back(&Pending);
    FChanged.notify_all();
    FChanged.wait(Lock, [&] { return Pending.Done; });
  }
  // Runs queued steps until Finished is set; false when nothing arrived for Patience.
  bool RunUntil(const bool& Finished, std::chrono::seconds Patience = std::chrono::seconds(120)) {
    while (!Finished) {
      std::unique_lock<std::mutex> Lock(FMutex);
      if (!FChanged.wait_for(Lock, Patience, [&] { return !FQueue.empty(); })) return false;
      TPending* Pending = FQueue.front();
      FQueue.pop_front();
      Lock.unlock();
      (*Pending->Step)();
      Lock.lock();
      Pending->Done = true;
      FChanged.notify_all();
    }
    return true;
  }
  // Steps posted and not yet run.
  size_t Queued() {
    std::lock_guard<std::mutex> Lock(FMutex);
    return FQueue.size();
  }

private:
  struct TPending {
    const std::function<void()>* Step;
    bool Done;
  };
  const std::function<void()> FOnPost;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<TPending*> FQueue;
};

}  // namespace testsupport
