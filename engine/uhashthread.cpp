// The hash worker: one calculate or verify job of the desktop program on its own thread.
// Events are gathered into batches and each batch is handed to the main thread in one call of the
// receiver's RunOnMainThread; the worker waits until every handler of the batch has returned, so the
// values passed need no lock. The object frees itself on the main thread right after OnDone has
// returned.
#include "uhashthread.h"

#include "hashrun.h"
#include "read_buffer.h"
#include "sumbrix_version.h"
#include "textutil.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

constexpr size_t WorkerStackSize = 4 * 1024 * 1024;
constexpr uint64_t ProgressIntervalMs = 100;
// Gathered events reach the window at least this often, and in batches of at most this many
// (long lists come fast: a bound keeps the batch and the window's work on it small).
constexpr uint64_t BatchIntervalMs = 25;
constexpr size_t BatchMaxEvents = 1000;
// From this size on a file may take long enough to hash that the window should be current first.
constexpr int64_t LongWorkBytes = 4 << 20;

uint64_t TickMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Value with a fixed number of decimals and '.' as the separator, whatever the locale says.
std::string FixedText(double Value, int Decimals) {
  char Buffer[64];
  auto [End, Error] =
      std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::fixed, Decimals);
  if (Error != std::errc()) return "?";
  return std::string(Buffer, End);
}

std::string FailureMessage(const std::exception_ptr& Failure) {
  try {
    std::rethrow_exception(Failure);
  } catch (const std::exception& E) {
    return E.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

THashThread::THashThread(const THashOptions& Options, THashEvents& Events)
    : FOptions(Options), FEvents(Events) {
  FOptions.InputPath = Trim(FOptions.InputPath);
  FOptions.OutputPath = Trim(FOptions.OutputPath);
}

void THashThread::Start() {
  try {
    platform::StartDetachedThread([this] { Execute(); }, WorkerStackSize);
  } catch (...) {
    delete this;
    throw;
  }
}

void THashThread::Stop() { FStopRequested.store(true); }

void THashThread::Sync(const std::function<void()>& Step) {
  // A handler's failure must not reach the hand-over: it is carried over to the worker.
  std::exception_ptr Failure;
  FEvents.RunOnMainThread([&] {
    try {
      Step();
    } catch (...) {
      Failure = std::current_exception();
    }
  });
  if (Failure) std::rethrow_exception(Failure);
}

void THashThread::Post(std::function<void()> Step) {
  FBatch.push_back(std::move(Step));
  if (FBatch.size() >= BatchMaxEvents || TickMs() - FLastDeliveryTick >= BatchIntervalMs)
    DeliverBatch();
}

void THashThread::DeliverBatch() {
  if (FBatch.empty()) return;
  std::vector<std::function<void()>> Batch;
  Batch.swap(FBatch);
  // A failing handler ends the batch: the events after it are dropped with the run.
  Sync([&] {
    for (const std::function<void()>& Step : Batch) Step();
  });
  FLastDeliveryTick = TickMs();
  Batch.clear();
  FBatch.swap(Batch);  // keeps the storage for the next batch
}

bool THashThread::StartsLongWork(const std::string& FileName) {
  FLongWork = platform::FileSize(FileName) >= LongWorkBytes;
  return FLongWork;
}

void THashThread::PostLog(const std::string& Text) {
  Post([this, Text] { FEvents.OnLog(Text); });
}

void THashThread::PostStatus(const std::string& Text) {
  // A status announces a step that may take long: it is shown at once.
  Post([this, Text] { FEvents.OnStatus(Text); });
  DeliverBatch();
}

void THashThread::PostResult(THashState State, const std::string& Hash, const std::string& FileName,
                             const std::string& Text) {
  const int32_t Index = ++FSummary.Processed;
  Post([this, Index, State, Hash, FileName, Text] {
    FEvents.OnResult(Index, State, Hash, FileName, Text);
  });
}

void THashThread::PostRecord(THashState State, uint32_t Line, const TVerifyLine& Record) {
  const int32_t Index = ++FSummary.Processed;
  // The usual record travels as where its texts lie in the shared line; any other with its texts.
  const std::string_view Text = (*FLines)[Line];
  TRecordPlace Place;
  if (RecordPlace(Text, Record, Place)) {
    Post([this, Index, State, Line, Text, Place] {
      FEvents.OnRecord(Index, State, Line, Text.substr(Place.TokenStart, Place.TokenSize),
                       Text.substr(Place.NameStart));
    });
    return;
  }
  Post([this, Index, State, Line, Token = Record.Token, Name = Record.Name] {
    FEvents.OnRecord(Index, State, Line, Token, Name);
  });
}

void THashThread::PostRunProgress(int32_t Done, int32_t Total, const std::string& Text,
                                  double Part) {
  FItemDone = Done;  // in-file reports keep the bar where the item progress put it
  FItemPart = Part;
  Post([this, Done, Total, Text, Part] { FEvents.OnRunProgress(Done, Total, Text, Part); });
}

void THashThread::FileProgress(const std::string& FileName, int64_t BytesDone, int64_t BytesTotal) {
  // Only a file's last report skips the thinning: one that grows, or reports size 0, has none
  // that can be told apart, so all of its reports are thinned.
  const uint64_t Now = TickMs();
  if (Now - FLastProgressTick < ProgressIntervalMs && BytesDone != BytesTotal) return;
  FLastProgressTick = Now;
  const double Percent = BytesTotal > 0
                             ? std::min(100.0, static_cast<double>(BytesDone) /
                                                   static_cast<double>(BytesTotal) * 100.0)
                             : 0.0;
  PostRunProgress(FItemDone, FSummary.Total,
                  ExtractFileName(FileName) + "  " + FixedText(Percent, 0) + "%", Percent / 100);
  // More reading follows, or the file was large: the window shows the report now.
  if (FLongWork || BytesDone < BytesTotal) DeliverBatch();
}

void THashThread::Execute() {
  const TThreadReadBufferScope BufferScope;
  std::exception_ptr Failure;
  try {
    const uint64_t StartTick = TickMs();
    FSummary = THashSummary();
    FSummary.Mode = FOptions.Mode;
    PostLog(SUMBRIX_BANNER);
    if (FOptions.Mode == TJobMode::Calculate) {
      PostLog("Operation: CALCULATE (" + HashName(FOptions.Algorithm) + ")");
      if (FOptions.InputKind == TInputKind::ListFile) {
        PostLog("Input list: " + FOptions.InputPath);
      } else {
        PostLog("File spec : " + FOptions.InputPath);
        PostLog(std::string("Recurse   : ") + (FOptions.Recursive ? "True" : "False"));
      }
      RunCalculate();
    } else {
      PostLog("Operation: VERIFY");
      PostLog("Verify file: " + FOptions.InputPath);
      RunVerify();
    }
    if (FSummary.Stopped) PostLog("Stopped by user.");
    // A stopped run's last report says how far it got; any other run's, that it is complete.
    if (FSummary.Stopped)
      PostRunProgress(FItemDone, FSummary.Total, "", FItemPart);
    else
      PostRunProgress(FSummary.Total, FSummary.Total, "");
    PostLog("Running time: " + FixedText(static_cast<double>(TickMs() - StartTick) / 1000.0, 3) +
            " seconds");
    DeliverBatch();
  } catch (...) {
    Failure = std::current_exception();
  }
  if (Failure) {
    // A run ended by a failure says so; the counts stay as far as the run got.
    const std::string Message = "ERROR: " + FailureMessage(Failure);
    Failure = nullptr;
    FSummary.EndedOnError = true;
    try {
      PostLog(Message);
      DeliverBatch();
    } catch (...) {
    }
  }

  // The last step delivers OnDone and frees the object on the main thread. The worker keeps
  // the receiver on its own stack and touches nothing of the object once the step has run.
  THashEvents& Events = FEvents;
  const std::function<void()> FinalStep = [this] {
    try {
      FEvents.OnDone(FSummary);
    } catch (...) {
    }
    delete this;
  };
  try {
    Events.RunOnMainThread(FinalStep);
  } catch (...) {
  }
}

void THashThread::RunCalculate() {
  PostStatus("Building file list...");
  // Files after the one being reported are hashed meanwhile; results come in list order. A
  // file specification's first files are hashed while its scan goes on.
  TListFile List;
  std::optional<TCalculateRun> Run;
  // The checksum file this job writes is never hashed by it: on a second run it is there already.
  TLeaveOut Own;
  if (FOptions.WriteResults && !FOptions.OutputPath.empty()) Own.AddFile(FOptions.OutputPath);
  const TLeftOutEvent LeftOut = [this](const std::string& Name) {
    PostLog("Left out " + Name + ": the checksum file this run writes.");
  };
  if (FOptions.InputKind == TInputKind::ListFile) {
    if (!LoadInput([&] { List = LoadListFile(FOptions.InputPath); },
                   "ERROR: input list file not found: ", "ERROR: could not read list file: "))
      return;
    Run.emplace(FOptions.Algorithm, List, &FStopRequested, Own, LeftOut);
  } else {
    Run.emplace(
        FOptions.Algorithm, FOptions.InputPath, FOptions.Recursive,
        [this](const std::string& Folder, const std::string& Message) {
          PostLog("WARNING: could not read folder: " + Folder + ": " + Message);
        },
        &FStopRequested, &Own, LeftOut);
  }

  const std::string AlgoName = HashName(FOptions.Algorithm);
  const int32_t Count = static_cast<int32_t>(Run->size());
  FSummary.Total = Count;
  PostRunProgress(0, FSummary.Total, "");
  PostLog(std::to_string(Count) + " file(s) to hash with " + AlgoName + ".");
  if (Count == 0) {
    PostLog("No matching files found.");
    return;
  }

  TTextWriter Output;  // its destructor closes the file when a failure leaves this routine
  const bool OutputOpen = OpenChecksumFile(Output, AlgoName);
  HashFiles(*Run, OutputOpen ? &Output : nullptr, AlgoName);
  if (OutputOpen) Output.Close();

  if (!FSummary.Stopped) {
    PostLog("Done. " + std::to_string(FSummary.Processed) + " file(s) hashed.");
    if (FSummary.Missing > 0) PostLog(std::to_string(FSummary.Missing) + " file(s) were missing.");
    if (OutputOpen) PostLog("Results written to " + FSummary.OutputFile);
  }
}

bool THashThread::OpenChecksumFile(TTextWriter& Output, const std::string& AlgoName) {
  if (!FOptions.WriteResults || FOptions.OutputPath.empty()) return false;
  if (!Output.Create(FOptions.OutputPath)) {
    PostLog("WARNING: could not open output file: " + FOptions.OutputPath + ": " +
            Output.File().Error());
    return false;
  }
  FSummary.OutputFile = FOptions.OutputPath;
  Output.WriteLine(SUMBRIX_BANNER);
  Output.WriteLine("Generated: " + LocalDateTimeText());
  Output.WriteLine("Algorithm: " + AlgoName);
  Output.WriteLine("");
  return true;
}

void THashThread::HashFiles(TCalculateRun& Run, TTextWriter* Output, const std::string& AlgoName) {
  const THashProgressEvent Progress = FileProgressEvent();
  const int32_t Count = static_cast<int32_t>(Run.size());
  for (int32_t I = 0; I < Count; ++I) {
    const std::string& FileName = Run.Name(static_cast<size_t>(I));
    // Before a large file the window catches up, and a stop it asked for meanwhile counts.
    const bool LongWork = StartsLongWork(FileName);
    if (LongWork) DeliverBatch();
    if (FStopRequested.load()) {
      FSummary.Stopped = true;
      break;
    }
    PostRunProgress(I, FSummary.Total, ExtractFileName(FileName));
    if (LongWork) DeliverBatch();
    FLastProgressTick = TickMs();
    const THashResult Result = Run.Result(static_cast<size_t>(I), Progress);
    if (Result.End == THashEnd::Stopped && FStopRequested.load()) {
      FSummary.Stopped = true;
      break;
    }
    // The one place a calculate job reads a file's result: its state, its record and its row.
    const THashState State = CalculateState(Result.End);
    if (State == hsMissing) ++FSummary.Missing;
    if (Output && State == hsOK) Output->WriteLine(RecordLine(Result, FileName));
    PostResult(State, std::string(ResultText(Result)), FileName, AlgoName);
    PostRunProgress(I + 1, FSummary.Total, "");
  }
}

THashProgressEvent THashThread::FileProgressEvent() {
  return [this](const std::string& FileName, int64_t BytesDone, int64_t BytesTotal) {
    FileProgress(FileName, BytesDone, BytesTotal);
  };
}

bool THashThread::LoadInput(const std::function<void()>& Load, const std::string& MissingText,
                            const std::string& UnreadableText) {
  if (!platform::FileExists(FOptions.InputPath)) {
    PostLog(MissingText + FOptions.InputPath);
    FSummary.Failed = true;
    return false;
  }
  std::string LoadError;
  try {
    Load();
    return true;
  } catch (...) {
    LoadError = FailureMessage(std::current_exception());
  }
  FSummary.Failed = true;
  PostLog(UnreadableText + LoadError);
  return false;
}

void THashThread::RunVerify() {
  DeliverBatch();  // a large checksum file takes a while to load
  if (!LoadInput(
          [&] { FLines = std::make_shared<const TTextLines>(LoadTextLines(FOptions.InputPath)); },
          "ERROR: verify file not found: ", "ERROR: could not read verify file: "))
    return;
  const TSharedLines& Lines = FLines;
  Post([this, Lines] { FEvents.OnLines(Lines); });

  const int32_t Count = static_cast<int32_t>(Lines->size());
  FSummary.Total = Count;
  PostLog("Verifying " + std::to_string(Count) + " line(s) from " +
          ExtractFileName(FOptions.InputPath));

  const THashProgressEvent Progress = FileProgressEvent();
  // Records after the one being reported are checked meanwhile; verdicts come in line order.
  // A window has no working folder the user chose: a relative name found nowhere there is
  // looked up beside the checksum file.
  TVerifyRun Run(*Lines, &FStopRequested,
                 ExtractFilePath(platform::ExpandFileName(FOptions.InputPath)));
  for (int32_t I = 0; I < Count; ++I) {
    if (FStopRequested.load()) {
      FSummary.Stopped = true;
      break;
    }
    PostRunProgress(I, FSummary.Total, "");
    const TVerifyLine& Line = Run.Line(static_cast<size_t>(I));
    if (Line.Record) {
      if (StartsLongWork(Line.FilePath())) DeliverBatch();
      FLastProgressTick = TickMs();
    }
    const TVerifyResult Verdict = Run.Verdict(Progress);
    if (!Line.Record) continue;
    if (Verdict.Stopped) {
      FSummary.Stopped = true;
      break;
    }
    const TVerifyTally& Tally = Run.Tally();
    FSummary.Good = static_cast<int32_t>(Tally.Good);
    FSummary.Bad = static_cast<int32_t>(Tally.Bad);
    FSummary.Missing = static_cast<int32_t>(Tally.Missing);
    FSummary.Invalid = static_cast<int32_t>(Tally.Invalid);
    PostRecord(Verdict.State, static_cast<uint32_t>(I), Line);
    if (Verdict.State != hsInvalid) PostRunProgress(I + 1, FSummary.Total, "");
  }
  if (!FSummary.Stopped) PostVerifyTotals(Run);
}

void THashThread::PostVerifyTotals(const TVerifyRun& Run) {
  PostLog("");
  PostLog("Good: " + std::to_string(FSummary.Good) + "   Bad: " + std::to_string(FSummary.Bad) +
          "   Missing: " + std::to_string(FSummary.Missing) +
          "   Invalid: " + std::to_string(FSummary.Invalid));
  // The end lists go out in batches like the rows, and a stop ends them: the run then counts as
  // stopped. The window reads the names from their lines.
  const TVerifyTally& Tally = Run.Tally();
  for (const auto& [Title, Indices] :
       {std::pair{"Failed:", &Tally.FailedLines}, std::pair{"Missing:", &Tally.MissingLines}}) {
    if (Indices->empty() || (FSummary.Stopped = FStopRequested.load())) continue;
    PostLog(Title);
    for (const uint32_t Index : *Indices) {
      if ((FSummary.Stopped = FStopRequested.load())) break;
      Post([this, Index] { FEvents.OnListLine(Index); });
    }
  }
  // A file without a single record checked nothing: the job failed.
  if (FSummary.Processed == 0) {
    PostLog("WARNING: no checksum records found in " + FOptions.InputPath +
            " (forms read: " + std::string(RecordFormsText) + ")");
    FSummary.Failed = true;
    FSummary.NoRecords = true;
  }
}
