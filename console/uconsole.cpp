// The console program sumbrix: reads its options left to right, prints the header block, and
// runs a calculate run (a path, folder, wildcard or list file) or a verify run (checksum file).
// Results and messages go to standard output, the progress display to standard error.
#include "uconsole.h"

#include "hashrun.h"
#include "sumbrix_version.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

namespace {

const char* const Banner = SUMBRIX_BANNER " by Quorvel";

const char* const UsageText[] = {
    Banner,
    "Usage: sumbrix [options] <filename or path>",
    "",
    "[options]",
    "    -r          Recursively search sub-directories",
    "    -@<file>    Use <file> as an input list of files to hash",
    "    -v<file>    Verify against checksum file <file>",
    "    -o          Also write results to output.txt",
    "    -crc        Run KELM CRC checksum (default)",
    "    -md5        Run MD5 checksum",
    "    -sha512     Run SHA-512 checksum",
    "",
    "Notes:",
    "  -@ <file> is a text file listing one file to check per line.",
    "  -v <file> is a checksum file: \"hash *filename\" per line; the",
    "     algorithm is auto-detected from each hash token.",
    "",
    "Examples:",
    "  sumbrix *.kelm",
    "  sumbrix -@filelist -md5",
    "  sumbrix *.* -sha512 -r > checksums.txt",
    "  sumbrix -vchecksums.txt",
};

// The blanking sequence of the progress line; also written when an interruption ends the program.
const char ClearText[] = "\r                                                            \r";
static_assert(sizeof ClearText == 63);

// True while a progress update stands on standard error without its blanking sequence.
std::atomic<bool> ProgressShown{false};

// Whether each stream is a terminal, taken once at start.
bool StdoutIsTerminal = false;
bool StderrIsTerminal = false;

// Text as it may reach a terminal, its control characters masked; output to a file or a pipe is
// left byte-exact, so checksum files round-trip.
std::string ForDisplay(std::string_view Text, bool Terminal) {
  return Terminal ? MaskControlCharacters(Text) : std::string(Text);
}

void WriteStream(std::FILE* Stream, const char* StreamName, std::string_view Text) {
  if (!Text.empty() && !platform::WriteStdStream(Stream, Text))
    throw std::system_error(errno, std::generic_category(), StreamName);
}

void FlushStream(std::FILE* Stream, const char* StreamName) {
  if (std::fflush(Stream) != 0) throw std::system_error(errno, std::generic_category(), StreamName);
}

// Standard output: every line is one unit, so an interruption, a full buffer or the timer that
// writes the buffer out about every second never leaves part of a line.
platform::TWriteFile StandardOutput;

void OutLine(std::string_view Text) {
  std::string Line = StdoutIsTerminal ? ForDisplay(Text, true) : std::string(Text);
  Line.push_back('\n');
  StandardOutput.Write(Line.data(), Line.size());
}

void Err(std::string_view Text) {
  WriteStream(stderr, "standard error", Text);
  FlushStream(stderr, "standard error");
}

// Progress and its blanking sequence are written only where standard error is a terminal: a
// log file or a pipe receives the message lines alone.
void ClearProgressLine() {
  if (!StderrIsTerminal) return;
  Err(ClearText);
  ProgressShown = false;
}

// A message line on standard error, after the progress line (if one stands) is blanked.
void ErrMessage(const std::string& Text) {
  if (ProgressShown) ClearProgressLine();
  Err(ForDisplay(Text, StderrIsTerminal) + "\n");
}

// The one progress receiver: a percentage line on standard error, rewritten in place.
class TProgressSink {
public:
  void ReportProgress(const std::string& FileName, int64_t BytesDone, int64_t BytesTotal) {
    if (BytesTotal <= 0 || !StderrIsTerminal) return;
    // A file that grew since it was opened stays at 100.0.
    const double Percent = static_cast<double>(BytesDone) / static_cast<double>(BytesTotal) * 100.0;
    char Pct[64];
    std::snprintf(Pct, sizeof Pct, "%.1f%%   ", Percent > 100.0 ? 100.0 : Percent);
    std::string Line(1, '\r');
    Line.append(ForDisplay(ExtractFileName(FileName), StderrIsTerminal)).append(": ").append(Pct);
    // The line that stands already reads so: writing it again would change nothing one sees.
    if (ProgressShown && Line == FShown) return;
    FShown = Line;
    ProgressShown = true;
    Err(Line);
  }
  THashProgressEvent Event() {
    return [this](const std::string& F, int64_t D, int64_t T) { ReportProgress(F, D, T); };
  }

private:
  std::string FShown;  // the progress line last written
};

class TConsoleRun {
public:
  explicit TConsoleRun(const TConsoleOptions& Options) : FOpt(Options) {}

  // Opens output.txt on the first -o; a second -o while it is open changes nothing. The list or
  // checksum file to be read is never emptied by it, however it is named.
  void OpenOutput() {
    if (FOutFile.IsOpen()) return;
    const bool ReadsInput = (FOpt.ListMode || FOpt.VerifyMode) && !FOpt.InputFileName.empty();
    const bool Same = ReadsInput && platform::SameFile(FOpt.InputFileName, "output.txt");
    if (Same || !FOutFile.Create("output.txt")) {
      OutLine("Error: Failed to open output file: output.txt");
      ErrMessage("sumbrix: output.txt: " +
                 (Same ? std::string("the file this run reads") : FOutFile.File().Error()));
    }
  }

  // output.txt receives the line first, so standard output never shows a line it lacks.
  void EmitLine(std::string_view Text) {
    if (FOutFile.IsOpen()) FOutFile.WriteLine(Text);
    OutLine(Text);
  }

  void WriteHeader() {
    EmitLine(Banner);
    EmitLine("Generated on date/time: " + LocalDateTimeText());
    EmitLine("File specification: " + FOpt.FileSpec);
    EmitLine(std::string("Recurse subdirectories: ") + (FOpt.Recurse ? "True" : "False"));
    EmitLine("");
  }

  // Lines of a list file are trimmed; names the folder scan found are hashed as found. Running
  // out of memory names the list or checksum file only while it is read.
  int DoCalculate() {
    if (FOpt.ListMode) {
      if (!platform::FileExists(FOpt.InputFileName)) return InputMissing();
      TListFile List = LoadListFile(FOpt.InputFileName);
      if (List.LineCount() == 0) return NoFiles();
      TCalculateRun Run(FOpt.HashAlgo, List, nullptr, OwnOutput(), LeftOut);
      HashAll(Run);
      return 0;
    }
    // The first files found are hashed while the scan goes on; records follow the whole scan.
    const TLeaveOut Own = OwnOutput();
    TCalculateRun Run(
        FOpt.HashAlgo, FOpt.FileSpec, FOpt.Recurse,
        [](const std::string& Folder, const std::string& Message) {
          ErrMessage("sumbrix: " + Folder + ": " + Message);
        },
        nullptr, &Own, LeftOut);
    if (Run.size() == 0) return NoFiles();
    HashAll(Run);
    return 0;
  }

  // The file standard output is written to, when it is a regular file: its record, written
  // while the file grows, could never verify.
  static TLeaveOut OwnOutput() {
    TLeaveOut Own;
    Own.AddStandardOutput();
    return Own;
  }
  static void LeftOut(const std::string& Name) {
    ErrMessage("sumbrix: " + Name + ": left out, standard output is written to it");
  }

  int DoVerify() {
    if (!platform::FileExists(FOpt.InputFileName)) return InputMissing();
    return VerifyLines(LoadTextLines(FOpt.InputFileName));
  }

  int VerifyLines(const TTextLines& Lines) {
    // Records ahead of the one shown are checked on helper threads; verdicts come in line order.
    TVerifyRun Run(Lines, nullptr);
    for (size_t I = 0; I < Lines.size(); ++I) {
      const TVerifyLine& Line = Run.Line(I);
      // The verdict line is written whole once the verdict is known.
      const TVerifyResult R = Run.Verdict(FProgress);
      if (!Line.Record) {
        OutLine(Lines[I]);
        continue;
      }
      if (R.Hashed) ClearProgressLine();
      if (R.OpenError) TellOpenError(Line.Name, R.OpenError);
      OutLine(VerdictLine(Line, R.State, Lines));
    }
    const TVerifyTally& Tally = Run.Tally();
    OutLine("");
    OutLine("Failed: " + std::to_string(Tally.FailedLines.size()));
    for (const uint32_t Index : Tally.FailedLines) OutLine(EndListLine(Lines[Index]));
    if (!Tally.FailedLines.empty()) OutLine("");
    OutLine("Missing: " + std::to_string(Tally.MissingLines.size()));
    for (const uint32_t Index : Tally.MissingLines) OutLine(EndListLine(Lines[Index]));
    // A file without a single record checked nothing: that is no pass.
    if (Tally.Records == 0) {
      ErrMessage("sumbrix: " + FOpt.InputFileName +
                 ": no checksum records found (forms read: " + std::string(RecordFormsText) + ")");
      return 1;
    }
    return 0;
  }

  void CloseOutput() { FOutFile.Close(); }
  platform::TWriteFile& Output() { return FOutFile.File(); }

private:
  int NoFiles() {
    OutLine("No matching files found!");
    return 0;
  }

  // One record per name, in list order; the files after the one shown may be hashed meanwhile.
  void HashAll(TCalculateRun& Run) {
    for (size_t I = 0; I < Run.size(); ++I) {
      const THashResult Result = Run.Result(I, FProgress);
      ClearProgressLine();
      if (Result.OpenError) TellOpenError(Run.Name(I), Result.OpenError);
      EmitLine(RecordLine(Result, Run.Name(I)));
    }
  }

  // Why a file that exists could not be opened: its record or verdict shows only that it was not.
  static void TellOpenError(const std::string& Name, const std::error_code& Error) {
    ErrMessage("sumbrix: " + Name + ": " + Error.message());
  }

  int InputMissing() {
    OutLine("Error: Unable to open input file: " + FOpt.InputFileName);
    ReportFailure(InputMissingReason());  // told where it can be: the status stays 2
    return 2;
  }

  // The list or checksum file named, and why it cannot be read: the system's reason.
  std::string InputMissingReason() const {
    const std::string& Name = FOpt.InputFileName;
    if (Name.empty())
      return "no list or checksum file named: its name is joined to the option (-vsums.txt, "
             "-@list.txt)";
    if (platform::DirectoryExists(Name))
      return Name + ": " + std::make_error_code(std::errc::is_a_directory).message();
    platform::TReadFile File;
    if (File.Open(Name) || !File.OpenError()) return Name + ": not a regular file";
    return Name + ": " + File.OpenError().message();
  }

  const TConsoleOptions& FOpt;
  TProgressSink FSink;
  const THashProgressEvent FProgress = FSink.Event();
  TTextWriter FOutFile;
};

}  // namespace

std::vector<TOptionNote> ParseArguments(const std::vector<std::string>& Args,
                                        TConsoleOptions& Options) {
  std::vector<TOptionNote> Notes;
  for (const auto& Arg : Args) {
    if (Options.Ask == TConsoleOptions::Run) {
      if (Arg == "--help" ||
          (Arg.size() == 2 && platform::IsOptionPrefix(Arg[0]) && (Arg[1] == 'h' || Arg[1] == '?')))
        Options.Ask = TConsoleOptions::Help;
      else if (Arg == "--version")
        Options.Ask = TConsoleOptions::Version;
      if (Options.Ask != TConsoleOptions::Run) continue;
    }
    if (Arg.empty() || !platform::IsOptionPrefix(Arg[0])) {
      if (Options.FileSpec.empty())
        Options.FileSpec = Arg;
      else
        ++Options.IgnoredSpecs;
      continue;
    }
    if (Arg.size() == 1) continue;
    const char Second = Arg[1];
    if (Second == 'r') {
      Options.Recurse = true;
    } else if (Second == 'o') {
      Notes.push_back({TOptionNote::OpenOutput, Arg});
    } else if (ParseAlgoName(Arg.substr(1), Options.HashAlgo)) {
    } else if (Second == '@') {
      Options.ListMode = true;
      Options.VerifyMode = false;
      Options.InputFileName = Arg.substr(2);
    } else if (Second == 'v') {
      Options.VerifyMode = true;
      Options.ListMode = false;
      Options.InputFileName = Arg.substr(2);
    } else {
      Notes.push_back({TOptionNote::InvalidParameter, Arg});
    }
  }
  return Notes;
}

void ReportFailure(const std::string& What) {
  try {
    ErrMessage("sumbrix: " + What);
  } catch (...) {
    // Standard error itself failed: the exit status is all that is left.
  }
}

int RunConsole(const std::vector<std::string>& Args) {
  platform::GuardStandardHandles();
  StdoutIsTerminal = platform::IsTerminal(1);
  StderrIsTerminal = platform::IsTerminal(2);
  StandardOutput.AttachStandardOutput();

  TConsoleOptions Options;
  const std::vector<TOptionNote> Notes = ParseArguments(Args, Options);
  if (Args.empty() || Options.Ask == TConsoleOptions::Help) {
    for (const char* Line : UsageText) OutLine(Line);
    return 0;
  }
  if (Options.Ask == TConsoleOptions::Version) {
    OutLine("sumbrix " SUMBRIX_VERSION);
    return 0;
  }
  TConsoleRun Run(Options);
  // An interruption keeps every line written so far, output.txt's before standard output's, and
  // blanks the progress line; meanwhile both reach their files about every second. The guard
  // lets go of them before Run closes output.txt, on every path.
  StandardOutput.WriteAfter(&Run.Output());
  platform::SetInterruptCleanup({&Run.Output(), &StandardOutput}, &ProgressShown, ClearText);
  struct TReleaseOutput {
    ~TReleaseOutput() {
      // A failure ends the run: standard output is written out, output.txt's buffer first, while
      // it still follows output.txt, so it shows no record that output.txt lost.
      if (std::uncaught_exceptions() > 0) try {
          StandardOutput.Flush();
        } catch (...) {
          // The failure being reported comes first.
        }
      platform::SetInterruptCleanup({}, &ProgressShown, ClearText);
      StandardOutput.WriteAfter(nullptr);
    }
  } ReleaseOutput;
  for (const auto& Note : Notes) {
    if (Note.Kind == TOptionNote::InvalidParameter) {
      OutLine("Invalid parameter: " + Note.Argument);
      // Where standard output goes to a file or a pipe, the mistake is also shown where it is seen.
      if (!StdoutIsTerminal) ErrMessage("sumbrix: Invalid parameter: " + Note.Argument);
    } else {
      Run.OpenOutput();
    }
  }
  // A shell that expanded a wildcard gave several names, of which one run uses only the first.
  if (Options.IgnoredSpecs > 0)
    ErrMessage(
        "sumbrix: " + std::to_string(Options.IgnoredSpecs) +
        (Options.IgnoredSpecs == 1 ? " more file specification" : " more file specifications") +
        " ignored: only the first is used; a quoted wildcard is expanded by Sumbrix itself "
        "(sumbrix -md5 '*.iso')");
  Run.WriteHeader();
  int Status = 0;
  if (Options.ListMode && !Options.InputFileName.empty())
    Status = Run.DoCalculate();
  else if (Options.VerifyMode && (!Options.InputFileName.empty() || !Options.FileSpec.empty()))
    Status = Run.DoVerify();  // "-v sums.txt" with a blank names no checksum file: status 2
  else if (!Options.FileSpec.empty())
    Status = Run.DoCalculate();
  else
    OutLine("No input file or path specified!");
  // Both files are written out while an interruption still would: once they are let go, a
  // signal would lose what standard output still holds though output.txt has it.
  StandardOutput.Flush();
  Run.CloseOutput();
  return Status;
}

int ConsoleMain(const std::vector<std::string>& Args) {
  // The lines written before a failure are kept: standard output is written out on every path.
  auto KeepOutput = [] {
    try {
      StandardOutput.Close();
    } catch (...) {
      // The failure being reported comes first.
    }
  };
  try {
    const int Status = RunConsole(Args);
    StandardOutput.Close();
    return Status;
  } catch (const std::bad_alloc&) {
    KeepOutput();
    ReportFailure(std::strerror(ENOMEM));
    return 1;
  } catch (const std::exception& E) {
    KeepOutput();
    ReportFailure(E.what());
    return 1;
  }
}
