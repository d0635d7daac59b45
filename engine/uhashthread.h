// The hash worker: runs one calculate or verify job of the desktop program on its own thread
// and reports every step to the main thread through blocking hand-overs of event batches. Files
// after the one being reported may be hashed meanwhile on helper threads (hashpipeline.h); every
// event comes from the worker's own thread, in list order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checksumfile.h"
#include "hashfile.h"
#include "hashkinds.h"
#include "textlines.h"

class TCalculateRun;
class TVerifyRun;
struct TVerifyLine;

// What a job does, and what a calculate job's input names.
enum class TJobMode : int32_t { Calculate, Verify };
enum class TInputKind : int32_t { FileSpec, ListFile };

struct THashOptions {
  TJobMode Mode = TJobMode::Calculate;
  THashAlgo Algorithm = haCRC;                  // calculate only
  TInputKind InputKind = TInputKind::FileSpec;  // calculate only
  std::string InputPath;                        // file specification, list file or checksum file
  bool Recursive = false;
  bool WriteResults = false;
  std::string OutputPath;  // checksum file to write (calculate)
};

struct THashSummary {
  TJobMode Mode = TJobMode::Calculate;
  int32_t Total = 0;
  int32_t Processed = 0;
  int32_t Good = 0;
  int32_t Bad = 0;
  int32_t Missing = 0;
  int32_t Invalid = 0;
  std::string OutputFile;
  bool Failed = false;
  bool Stopped = false;
  bool EndedOnError = false;  // a failure ended the run early (its "ERROR: " log line says which)
  bool NoRecords = false;     // a verify job's checksum file held no checksum record (Failed too)
};

// The lines of a verify job's checksum file, shared by the worker and the window: the job's rows
// and end-list lines refer to them by line index instead of copying their texts.
using TSharedLines = std::shared_ptr<const TTextLines>;

// The receiver of a job's events, which the desktop window implements. The worker gathers events
// into batches and hands each batch over through RunOnMainThread; every event method then runs
// on the main thread, in the order posted, while the worker waits. Arguments belong to the
// worker and are valid only during the call.
class THashEvents {
public:
  virtual void OnLog(const std::string& Text) = 0;
  virtual void OnStatus(const std::string& Text) = 0;
  // A calculate job's row; Index runs 1, 2, 3 ... over the rows of the job.
  virtual void OnResult(int32_t Index, THashState State, const std::string& Hash,
                        const std::string& FileName, const std::string& Text) = 0;
  // A verify job gives its checksum file's lines once, before any record or end-list line.
  virtual void OnLines(const TSharedLines& Lines) = 0;
  // A verify job's row: verdict State on the record of line Line of the checksum file, and what
  // the row shows of the record besides VerdictWord(State): its Token and file Name. Where the
  // record stands in its line as "token *name" (RecordPlace), both view that line of the shared
  // lines itself, so the receiver may keep where they lie rather than their texts.
  virtual void OnRecord(int32_t Index, THashState State, uint32_t Line, std::string_view Token,
                        std::string_view Name) = 0;
  // A verify job's end-list line: EndListLine of line Line of the checksum file.
  virtual void OnListLine(uint32_t Line) = 0;
  // Item progress: Done of Total items, and Part (0 to 1) of the item after them read so far.
  virtual void OnRunProgress(int32_t Done, int32_t Total, const std::string& Text, double Part) = 0;
  // The job's last event, exactly once; the worker frees itself as soon as it has returned.
  virtual void OnDone(const THashSummary& Summary) = 0;
  // Runs Batch on the main thread and returns only after it has returned; a failure it raises is
  // raised again in the caller. The one hand-over from the worker's thread to the main thread.
  virtual void RunOnMainThread(const std::function<void()>& Batch) = 0;

protected:
  ~THashEvents() = default;
};

class THashThread {
public:
  // Copies the options (InputPath and OutputPath trimmed); the thread is not started yet. Events
  // receives every event of the job and must outlive the worker.
  THashThread(const THashOptions& Options, THashEvents& Events);
  THashThread(const THashThread&) = delete;
  THashThread& operator=(const THashThread&) = delete;

  // Starts the job on a thread with a 4 MiB stack. From then on the object owns itself:
  // it is freed on the main thread right after OnDone has returned, so the receiver must drop
  // every pointer to it in OnDone and never delete it. When no thread can be
  // started, Start frees the object and throws std::system_error (no event is delivered).
  void Start();
  // Asks the job to stop (main thread); never waits, repeated calls change nothing.
  void Stop();

private:
  ~THashThread() = default;
  void Execute();
  void RunCalculate();
  // Creates the checksum file when the options ask for one and writes its header; false when
  // none is written (a failure to create it is logged).
  bool OpenChecksumFile(TTextWriter& Output, const std::string& AlgoName);
  // The calculate loop: a row per file, a record in Output (or null) per file hashed.
  void HashFiles(TCalculateRun& Run, TTextWriter* Output, const std::string& AlgoName);
  void RunVerify();
  // The totals line and the end lists of a verify run that was not stopped.
  void PostVerifyTotals(const TVerifyRun& Run);
  // Loads the input file through Load; when it is missing or unreadable, logs why, marks the
  // run failed and returns false.
  bool LoadInput(const std::function<void()>& Load, const std::string& MissingText,
                 const std::string& UnreadableText);
  // Every event is gathered into a batch of steps; DeliverBatch runs the whole batch on the main
  // thread in one call of the receiver's RunOnMainThread. A batch is handed over about every 25 ms or at 1000 events,
  // before work that may take long, and before OnDone.
  void Post(std::function<void()> Step);
  void DeliverBatch();
  // True when hashing FileName may take long (a large file): the caller hands the batch over
  // before the work, and its in-file progress reports are handed over at once.
  bool StartsLongWork(const std::string& FileName);
  void PostLog(const std::string& Text);
  void PostStatus(const std::string& Text);
  void PostResult(THashState State, const std::string& Hash, const std::string& FileName,
                  const std::string& Text);
  void PostRecord(THashState State, uint32_t Line, const TVerifyLine& Record);
  void PostRunProgress(int32_t Done, int32_t Total, const std::string& Text, double Part = 0);
  void FileProgress(const std::string& FileName, int64_t BytesDone, int64_t BytesTotal);
  THashProgressEvent FileProgressEvent();  // FileProgress as the callback HashFile takes
  void Sync(const std::function<void()>& Step);

  THashOptions FOptions;
  THashSummary FSummary;
  std::atomic<bool> FStopRequested{false};
  THashEvents& FEvents;
  TSharedLines FLines;  // a verify job's checksum file, which its rows' texts view
  uint64_t FLastProgressTick = 0;
  std::vector<std::function<void()>> FBatch;  // events not yet handed over, in posted order
  uint64_t FLastDeliveryTick = 0;
  bool FLongWork = false;  // the current file is large
  int32_t FItemDone = 0;   // position of the last item progress, for in-file reports
  double FItemPart = 0;    // of the item after it, the part read by the last in-file report
};
