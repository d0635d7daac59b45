// The main-thread side of the hash worker's hand-over, for the tests and benchmarks that run a
// THashThread without a window: the worker posts each step and waits until the thread that
// serves the queue has run it, as the window's event loop would; TWorkerEvents receives the
// events as the window does, each passed to a replaceable function. Standard threads only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "uhashthread.h"

namespace testsupport {

// Shared with the worker's receiver (hold it in a shared_ptr), so it outlives the worker's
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

// A job's receiver that hands each batch to a TMainQueue and each event to the function of its
// name (an empty one skips the event). DeliverBatch, when set, runs the batch in the queue's place.
class TWorkerEvents : public THashEvents {
public:
  explicit TWorkerEvents(std::shared_ptr<TMainQueue> Queue) : FQueue(std::move(Queue)) {}

  std::function<void(const std::string&)> Log, Status;
  std::function<void(int32_t, THashState, const std::string&, const std::string&,
                     const std::string&)>
      Result;
  std::function<void(const TSharedLines&)> Lines;
  std::function<void(int32_t, THashState, uint32_t, std::string_view, std::string_view)> Record;
  std::function<void(uint32_t)> ListLine;
  std::function<void(int32_t, int32_t, const std::string&)> RunProgress;
  std::function<void(double)> RunPart;  // the part of the current item, after RunProgress
  std::function<void(const THashSummary&)> Done;
  // Runs on the worker in place of the queue's Post: given the queue and the batch.
  std::function<void(TMainQueue&, const std::function<void()>&)> DeliverBatch;

  void OnLog(const std::string& Text) override {
    if (Log) Log(Text);
  }
  void OnStatus(const std::string& Text) override {
    if (Status) Status(Text);
  }
  void OnResult(int32_t Index, THashState State, const std::string& Hash,
                const std::string& FileName, const std::string& Text) override {
    if (Result) Result(Index, State, Hash, FileName, Text);
  }
  void OnLines(const TSharedLines& Given) override {
    if (Lines) Lines(Given);
  }
  void OnRecord(int32_t Index, THashState State, uint32_t Line, std::string_view Token,
                std::string_view Name) override {
    if (Record) Record(Index, State, Line, Token, Name);
  }
  void OnListLine(uint32_t Line) override {
    if (ListLine) ListLine(Line);
  }
  void OnRunProgress(int32_t Reached, int32_t Total, const std::string& Text,
                     double Part) override {
    if (RunProgress) RunProgress(Reached, Total, Text);
    if (RunPart) RunPart(Part);
  }
  void OnDone(const THashSummary& Summary) override {
    if (Done) Done(Summary);
  }
  void RunOnMainThread(const std::function<void()>& Batch) override {
    // This object may be gone once OnDone has run: the worker keeps the queue (and the hand-over)
    // on its own stack.
    const std::shared_ptr<TMainQueue> Queue = FQueue;
    const auto Over = DeliverBatch;
    if (Over)
      Over(*Queue, Batch);
    else
      Queue->Post(Batch);
  }

private:
  std::shared_ptr<TMainQueue> FQueue;
};

}  // namespace testsupport
