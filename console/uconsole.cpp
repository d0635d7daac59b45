// The console program sumbrix: reads its options left to right, prints the header block, and
// runs a calculate run (a path, folder, wildcard or list file) or a verify run (checksum file).
// Results and messages go to standard output, the progress display to standard error.
#include "uconsole.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace {

const char* const Banner = "KELM Checksum Calculator v3.0 by Quorvel";

const char* const UsageText[] = {
    "KELM Checksum Calculator v3.0 by Quorvel",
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

void WriteStream(std::FILE* Stream, const char* StreamName, std::string_view Text) {
  if (!Text.empty() && !platform::WriteStdStream(Stream, Text))
    throw std::system_error(errno, std::generic_category(), StreamName);
}

void FlushStream(std::FILE* Stream, const char* StreamName) {
  if (std::fflush(Stream) != 0) throw std::system_error(errno, std::generic_category(), StreamName);
}

void Out(std::string_view Text) { WriteStream(stdout, "standard output", Text); }

void OutLine(std::string_view Text) {
  Out(Text);
  Out("\n");
}

void FlushOut() { FlushStream(stdout, "standard output"); }

void Err(std::string_view Text) {
  WriteStream(stderr, "standard error", Text);
  FlushStream(stderr, "standard error");
}

// The one progress receiver: a percentage line on standard error, rewritten in place.
class TProgressSink {
public:
  void ReportProgress(const std::string& FileName, int64_t BytesDone, int64_t BytesTotal) {
    if (BytesTotal <= 0) return;
    char Pct[64];
    std::snprintf(Pct, sizeof Pct, "%.1f%%   ",
                  static_cast<double>(BytesDone) / static_cast<double>(BytesTotal) * 100.0);
    std::string Line(1, '\r');
    Line.append(ExtractFileName(FileName)).append(": ").append(Pct);
    Err(Line);
  }
  THashProgressEvent Event() {
    return [this](const std::string& F, int64_t D, int64_t T) { ReportProgress(F, D, T); };
  }
};

void ClearProgressLine() { Err("\r" + std::string(60, ' ') + "\r"); }

class TConsoleRun {
public:
  explicit TConsoleRun(const TConsoleOptions& Options) : FOpt(Options) {}

  // Opens output.txt on the first -o; a second -o while it is open changes nothing.
  void OpenOutput() {
    if (FOutFile.IsOpen()) return;
    if (!FOutFile.Create("output.txt")) OutLine("Error: Failed to open output file: output.txt");
  }

  void EmitLine(std::string_view Text) {
    OutLine(Text);
    if (FOutFile.IsOpen()) FOutFile.WriteLine(Text);
  }

  void WriteHeader() {
    EmitLine(Banner);
    EmitLine("Generated on date/time: " + LocalDateTimeText());
    EmitLine("File specification: " + FOpt.FileSpec);
    EmitLine(std::string("Recurse subdirectories: ") + (FOpt.Recurse ? "True" : "False"));
    EmitLine("");
  }

  int DoCalculate() {
    std::vector<std::string> Names;
    if (FOpt.ListMode) {
      if (!platform::FileExists(FOpt.InputFileName)) return InputMissing();
      Names = LoadTextLines(FOpt.InputFileName);
    } else {
      BuildFileList(FOpt.FileSpec, FOpt.Recurse, Names);
    }
    if (Names.empty()) {
      OutLine("No matching files found!");
      return 0;
    }
    const THashProgressEvent Progress = FSink.Event();
    for (const auto& Entry : Names) {
      const std::string Name = Trim(Entry);
      if (Name.empty()) continue;
      const std::string Result = HashFile(FOpt.HashAlgo, Name, Progress);
      ClearProgressLine();
      EmitLine(Result + " *" + Name);
    }
    return 0;
  }

  int DoVerify() {
    if (!platform::FileExists(FOpt.InputFileName)) return InputMissing();
    const std::vector<std::string> Lines = LoadTextLines(FOpt.InputFileName);
    std::vector<std::string> Failed, Missing;
    const THashProgressEvent Progress = FSink.Event();
    std::string Token, Name;
    for (const auto& Line : Lines) {
      if (!ParseChecksumLine(Line, Token, Name)) {
        OutLine(Line);
        continue;
      }
      Out(Token + " *" + Name);
      FlushOut();
      const TVerifyResult R = VerifyRecord(Token, Name, Progress);
      if (R.Hashed) ClearProgressLine();
      switch (R.State) {
        case hsInvalid: OutLine(" *INVALID HASH " + Token); break;
        case hsMissing: OutLine(" *MISSING"); Missing.push_back(Name); break;
        case hsGood: OutLine(" *GOOD"); break;
        default: OutLine(" *BAD"); Failed.push_back(Name); break;
      }
    }
    OutLine("");
    OutLine("Failed: " + std::to_string(Failed.size()));
    for (const auto& N : Failed) OutLine("   " + N);
    if (!Failed.empty()) OutLine("");
    OutLine("Missing: " + std::to_string(Missing.size()));
    for (const auto& N : Missing) OutLine("   " + N);
    return 0;
  }

  void CloseOutput() { FOutFile.Close(); }

private:
  int InputMissing() {
    OutLine("Error: Unable to open input file: " + FOpt.InputFileName);
    return 2;
  }

  const TConsoleOptions& FOpt;
  TProgressSink FSink;
  TTextWriter FOutFile;
};

}  // namespace

std::vector<TOptionNote> ParseArguments(const std::vector<std::string>& Args, TConsoleOptions& Options) {
  std::vector<TOptionNote> Notes;
  for (const auto& Arg : Args) {
    if (Arg.empty() || !platform::IsOptionPrefix(Arg[0])) {
      if (Options.FileSpec.empty()) Options.FileSpec = Arg;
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

int RunConsole(const std::vector<std::string>& Args) {
  platform::GuardStandardHandles();
  if (Args.empty()) {
    for (const char* Line : UsageText) OutLine(Line);
    return 0;
  }
  TConsoleOptions Options;
  const std::vector<TOptionNote> Notes = ParseArguments(Args, Options);
  TConsoleRun Run(Options);
  for (const auto& Note : Notes) {
    if (Note.Kind == TOptionNote::InvalidParameter)
      OutLine("Invalid parameter: " + Note.Argument);
    else
      Run.OpenOutput();
  }
  Run.WriteHeader();
  int Status = 0;
  if (Options.ListMode && !Options.InputFileName.empty())
    Status = Run.DoCalculate();
  else if (Options.VerifyMode && !Options.InputFileName.empty())
    Status = Run.DoVerify();
  else if (!Options.FileSpec.empty())
    Status = Run.DoCalculate();
  else
    OutLine("No input file or path specified!");
  Run.CloseOutput();
  return Status;
}
