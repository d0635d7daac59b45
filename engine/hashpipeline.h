// Ordered hashing of a list known in advance: while the caller reports item i, helper threads
// hash items i+1 ... i+N-1; the caller takes the outcomes strictly in list order, so whatever it
// writes is what one thread would have written. Shared by the console and the desktop worker.
// With N threads, N helpers hash (each with one open file and one buffer) and the caller only
// reports; with 1 the caller hashes each item itself, as a single-threaded run does.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "uhashcalc.h"

// Files hashed at once for a list whose first file is FirstFile: SUMBRIX_THREADS when it holds a
// count of 1 or more; otherwise 1 when FirstFile lies on a rotational disk, else the CPUs this
// process may use.
size_t HashThreadCount(const std::string& FirstFile);

// What one item gives: HashFile's result (calculate) or VerifyRecord's verdict (verify).
struct THashOutcome {
  std::string Result;
  TVerifyResult Verdict{hsBad, false, false};
};

// What a stopped SHA-512 hash gives: the empty result, and a verdict marked stopped.
THashOutcome StoppedOutcome();

// Computes item Index, passing OnProgress and StopFlag on to HashFile or VerifyRecord.
using THashWork = std::function<THashOutcome(size_t Index, const THashProgressEvent& OnProgress,
                                             const std::atomic<bool>* StopFlag)>;

// The work of a calculate run: HashFile of each name, or HashExistingFile for a name the folder
// scan saw as a regular file (Regular, when given, marks those by index).
THashWork CalculateWork(THashAlgo Algo, std::function<std::string(size_t)> NameOf,
                        const std::vector<bool>* Regular);

// Files hashed at once for verifying Lines: HashThreadCount of the first record's file.
size_t VerifyThreadCount(const TTextLines& Lines);

// The work of a verify run: VerifyRecord of each record line of Lines; other lines give nothing.
THashWork VerifyWork(const TTextLines& Lines);

class THashPipeline {
public:
  // Count items, at most Threads of them in flight. With Threads 1 no thread is started and
  // every item runs inside Take. StopFlag is the caller's stop request (or null): the items in
  // flight on helpers end when Take sees it set.
  THashPipeline(size_t Count, size_t Threads, THashWork Work, const std::atomic<bool>* StopFlag);
  THashPipeline(const THashPipeline&) = delete;
  THashPipeline& operator=(const THashPipeline&) = delete;
  // Ends the items in flight (each kind at its next read), waits for them.
  ~THashPipeline();

  // Outcome of item Index; called for 0, 1, 2 ... in turn, none skipped (the caller may end early). Without
  // helpers the item runs here with OnProgress and the caller's stop flag. With helpers,
  // OnProgress gets the item's latest report while the caller waits for it (an item finished
  // ahead gets only its last); a stop request seen after a report gives StoppedOutcome(), as
  // SHA-512 does; otherwise the item's failure is raised here.
  THashOutcome Take(size_t Index, const THashProgressEvent& OnProgress);

private:
  struct TSlot {
    bool Done = false;
    bool Reported = false;       // a progress report not yet passed on
    std::string Name;
    int64_t BytesDone = 0, BytesTotal = 0;
    THashOutcome Outcome;
    std::exception_ptr Failure;
  };
  void Helper();
  TSlot& SlotOf(size_t Index) { return FSlots[Index % FSlots.size()]; }

  const size_t FCount;
  const THashWork FWork;
  const std::atomic<bool>* const FStopFlag;
  std::atomic<bool> FHalt{false};  // the helpers' stop flag
  std::atomic<bool> FAbandon{false};  // no outcome will be taken: the CRC and MD5 end early too
  std::mutex FLock;
  std::condition_variable FHelperWake;   // an item may be claimed, or the run ends
  std::condition_variable FTakerWake;    // a report or an outcome for the item being taken
  size_t FNextClaim = 0;   // the first item nobody has begun
  size_t FTaking = 0;      // the item the caller takes next
  size_t FHelpersWaiting = 0;
  bool FTakerWaiting = false;
  bool FEnding = false;
  std::vector<TSlot> FSlots;
  std::vector<std::thread> FHelpers;
};
