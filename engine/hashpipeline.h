// Ordered hashing of a list: the caller takes the outcomes strictly in list order, so whatever
// it writes is what one thread would have written. Shared by the console and the desktop worker.
// Items that need no file read (a blank or other line, a missing file, an invalid or size token)
// are settled on the caller's thread. The caller hashes the item whose turn it is when no helper
// has claimed it, with its own progress and stop request, as a single-threaded run does; helper
// threads claim runs of items from the far end of the queue and publish each outcome without
// waking the caller unless it waits for that one. Where files go through vector lanes the caller
// has lanes of its own too: while its item is not done it hashes a share of the queue's front in
// them, its item among them, a step at a time, and sleeps only when there is nothing to take.
// With 1 thread no helper is started. Helpers start only as far as memory allows, and make way
// for the caller when its memory runs out.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hashfile.h"
#include "hashkinds.h"
#include "platform/platform.h"
#include "thread_policy.h"
#include "verifyrecord.h"

struct TReadBlock;
class TCallerLanes;

// What one item gives: HashFile's outcome (calculate) or VerifyDigest's verdict (verify).
struct THashOutcome {
  THashResult Hash;
  TVerifyResult Verdict{hsBad, false, false};
};

// Computes item Index, passing Control on to HashFile or VerifyDigest. Its Abandon (null on the
// caller's thread) is set when nobody will take the outcome.
using THashWork = std::function<THashOutcome(size_t Index, const THashControl& Control)>;

// True, with Outcome set in full, when item Index needs no file read; false when its file must
// be read (then THashWork computes it). Runs on the caller's thread only.
using THashSettle = std::function<bool(size_t Index, THashOutcome& Outcome)>;

// How a job's files go through vector lanes on helpers (hashlanes.h) instead of through Work:
// the job opens an item's file into a lane, the lane group reads and hashes it, and the job
// turns the lane's result into the item's outcome. Each runs on the helper that claimed the item.
struct THashLaneJob {
  // The kinds the job's files may have: a helper's lane buffers are sized for the largest group.
  std::vector<THashAlgo> Kinds;
  // The kind of item Index's file (an item Settle left to be read); a kind without lanes, or
  // one other than that of the files in the helper's lanes, is hashed by Work.
  std::function<THashAlgo(size_t Index)> KindOf;
  // Opens item Index's file into a lane as Work would open it for hashing: true when the file is
  // open in Into; false with Outcome set in full when the open settles the item. Raises as Work.
  std::function<bool(size_t Index, const TOpenedFile& Into, THashOutcome& Outcome)> Open;
  // The outcome of item Index from its file's hash in a lane: its token, Stopped (SHA-512), or
  // NotFound when its first read showed no file.
  std::function<THashOutcome(size_t Index, THashResult&& Hash)> Outcome;
};

// A run's work: what is settled without reading a file, and the reading and hashing.
struct THashJob {
  THashSettle Settle;  // empty: every item goes to Work
  THashWork Work;
  // Present when helpers may hash several files at once in vector lanes; none: one at a time.
  std::optional<THashLaneJob> Lanes;
};

class THashPipeline {
public:
  // A count of items not known yet: Grow gives it as the items become known.
  static constexpr size_t Growing = SIZE_MAX;

  // Count items (or Growing), at most Threads of them being hashed at once: the caller's and
  // those of Threads - 1 helpers. With Threads 1 no thread is started and every item runs inside
  // Take. StopFlag is the caller's stop request (or null): the items being hashed on helpers end
  // when Take sees it set, which a waiting Take does at any helper's next report (a hash reports
  // every block it reads) or when an item ends; nothing else needs to signal it. Helpers start at the first Grow or Take, once the caller's own
  // structures are in place, and only while their stack, their read buffer, the window and a
  // reserve for the caller still fit in memory; the window is sized for the threads that fit.
  // A helper that cannot be started, or that runs out of memory or open files, leaves its items
  // to the others (to the caller, once none is left). When an allocation fails on the caller's
  // thread, helpers give up one at a time, giving their memory back, and it is tried again.
  // Taken and destroyed on the thread that constructs it.
  THashPipeline(size_t Count, size_t Threads, THashJob Job, const std::atomic<bool>* StopFlag);
  THashPipeline(const THashPipeline&) = delete;
  THashPipeline& operator=(const THashPipeline&) = delete;
  // Ends the items in flight (each kind at its next read), waits for them.
  ~THashPipeline();

  // Count items are known now (a Growing pipeline's count; never fewer than before). Items
  // within the window are settled and queued at once, so that helpers hash them before they are
  // taken; whatever settling one raises is raised at its Take.
  void Grow(size_t Count);

  // Outcome of item Index (below the count); called for 0, 1, 2 ... in turn, none skipped (the
  // caller may end early). An item settled without a file, or one no helper has claimed, runs
  // here with OnProgress and the caller's stop flag (or in the caller's lanes, then reported as a
  // helper's item is); an open it has refused for lack of resources goes to the helpers (the
  // files of the caller's lanes closed first), and is raised when no helper is left. For an item
  // a helper hashes, OnProgress gets its latest report while the caller waits for it, at most
  // every 10 ms (an item finished ahead gets only its last); a stop request seen after a report
  // gives a Stopped hash and a stopped verdict, as SHA-512 does; otherwise the item's failure is
  // raised here.
  THashOutcome Take(size_t Index, const THashProgressEvent& OnProgress);

  // Has the caller's lanes give up their files, or else one helper give up (its file at hand
  // closed, its items going to the others) and joins it: true then, false when every helper has
  // been given up. For the caller's thread when it
  // cannot open a file or a folder of its own for lack of descriptors.
  bool ReleaseHelper();

  // How far ahead items are settled and hashed: while item Index is the next to be taken, Settle
  // and Work run for items below Index + Window() only. A power of two, known from construction,
  // or 0 when no helper will be started (each item is then settled and hashed inside its own
  // Take, as it is when none could be).
  size_t Window() const { return FWindow; }

private:
  friend struct THashPipelineProbe;  // the tests' look at the helpers still at work
  friend class TLaneHelper;          // a helper that hashes files in lanes (hashpipeline_lanes.cpp)
  friend class TCallerLanes;         // the caller's own lanes (hashpipeline_lanes.cpp)

  // A slot's item: settled by the caller, waiting for a helper (queued or being hashed), done.
  enum TState : uint8_t { sFree, sSettled, sPending, sDone };
  struct TSlot {
    std::atomic<uint8_t> State{sFree};  // sDone is published by the helper, release
    std::atomic<bool> Reported{false};  // a report not yet passed on, release
    // The item's name and size, written by its helper before its first report only; the bytes
    // done, by every report.
    bool Named = false;
    std::string Name;
    int64_t BytesTotal = 0;
    std::atomic<int64_t> BytesDone{0};
    THashOutcome Outcome;
    bool Failed = false;  // the item raised Failure
    std::exception_ptr Failure;
  };
  // A helper thread; Abandon is its Work's abandon flag: set when the run ends, or when the
  // caller needs its memory (its items are then given back).
  struct THelper {
    platform::TJoinableThread Thread;
    std::atomic<bool> Abandon{false};
  };
  void StartHelpers();
  void Helper(THelper& Me, TReadBlock* ReadBlock, unsigned char* LaneBuffers);
  void LaneHelper(THelper& Me, unsigned char* LaneBuffers);
  bool HashOnHelper(THelper& Me, size_t Index);
  void Report(size_t Index, const std::string& Name, int64_t Bytes, int64_t Total);
  // Report of the pipeline Self, as a lane group reports.
  static void LaneReport(void* Self, size_t Index, const std::string& Name, int64_t Bytes,
                         int64_t Total);
  THashProgressEvent RelayFor(size_t Index);  // a helper's progress of item Index, as Report
  bool GiveUpHelper();
  void NoteHelpersGone();
  static void OnCallerOutOfMemory();
  size_t ClaimRun(size_t* Run, size_t Most, size_t Parts, size_t Leave);
  void Publish(size_t Index, THashOutcome&& Outcome, std::exception_ptr Failure);
  void GiveBack(const size_t* Items, size_t Count);
  void Enqueue(size_t Index);
  void Scout(size_t Index, bool Due);
  THashOutcome RunHere(size_t Index, const THashProgressEvent& OnProgress);
  // Take's steps: waiting for an item (its outcome when the caller hashed it itself), passing a
  // report on (true when a stop request followed it), hashing an item here, sleeping until there
  // is news of it, and taking the outcome from its slot.
  std::optional<THashOutcome> AwaitItem(size_t Index, const THashProgressEvent& OnProgress,
                                        bool& StoppedAfterReport);
  bool PassOnReport(TSlot& S, const THashProgressEvent& OnProgress);
  std::optional<THashOutcome> HashHere(size_t Index, const THashProgressEvent& OnProgress,
                                       bool& GivenBack);
  void GiveMemoryAndRequeue(size_t Index);
  void Requeue(size_t Index);
  void SleepOnItem(size_t Index, TSlot& S, std::unique_lock<std::mutex>& L);
  THashOutcome CollectOutcome(TSlot& S, bool StoppedAfterReport);
  void WakeTaker();
  bool StopUnheeded() const;
  TSlot& SlotOf(size_t Index) { return FSlots[Index & (FWindow - 1)]; }
  size_t RingAt(size_t Offset) const { return FQueue[(FQueueHead + Offset) & (FWindow - 1)]; }

  size_t FCount;  // items known
  const THashJob FJob;
  const std::atomic<bool>* const FStopFlag;
  size_t FLaneBytes = 0;  // a helper's lane buffers: 0 when its files are hashed one at a time
  size_t FWindow = 0;     // slots (a power of two): how far ahead items are settled or hashed
  std::unique_ptr<TSlot[]> FSlots;
  std::unique_ptr<THelper[]> FHelpers;
  size_t FPlanned = 0;        // helpers the window was sized for
  bool FStartTried = false;   // StartHelpers has run
  size_t FStarted = 0;        // helpers started
  size_t FJoined = 0;         // of those, the last FJoined joined to give their memory back
  bool FHelpersGone = false;  // every helper has ended: the slots' buffers are let go
  // The list of pipelines with helpers that the caller's thread takes from (its head is that
  // thread's), where an allocation failing on that thread finds helpers to give up.
  THashPipeline** FOwnerList = nullptr;
  THashPipeline* FNextOwned = nullptr;
  std::atomic<bool> FHalt{false};          // the helpers' stop flag
  std::atomic<size_t> FAwaited{SIZE_MAX};  // the item the caller sleeps on, if any
  // The caller's own: the next item to take, and the first item not yet settled or queued.
  size_t FNext = 0;
  size_t FScouted = 0;
  std::chrono::steady_clock::time_point FReportDue;  // when a waiting report is passed on
  mutable std::mutex FLock;
  std::condition_variable FHelperWake;  // items were queued, or the run ends
  // The awaited outcome, a fresh report of it, a stop request not yet heeded, items given back or
  // a helper gone.
  std::condition_variable FTakerWake;
  // Under FLock: the items queued for hashing and not claimed, in list order (a ring of
  // FWindow entries), and the helpers that have not given up.
  std::unique_ptr<size_t[]> FQueue;
  size_t FQueueHead = 0, FQueued = 0;
  size_t FLive = 0;
  size_t FHelpersWaiting = 0;
  bool FEnding = false;
  // The caller's own lane group, where it hashes items from the queue's front while the item it
  // takes is not done yet (null: none); made before the helpers start, last to go.
  std::unique_ptr<TCallerLanes> FCallerLanes;
};
