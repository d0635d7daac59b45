// The rules of a whole run, shared by the console and the desktop worker: the entries of a list
// file, the calculate run (a name list through the hashing pipeline, the state of each result
// and its record line) and the verify run (the lines of a checksum file through the pipeline,
// each parsed once, with its verdict, the tally and the lines of the bad and missing records).
// The programs keep only what they show: the console its output lines, the worker its events.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checksumfile.h"
#include "filelist.h"
#include "hashfile.h"
#include "hashkinds.h"
#include "hashpipeline.h"
#include "textlines.h"
#include "verifyrecord.h"

// ---- list files ----

// The entries of a list file: its text and the lines that name a file (8 bytes an entry beside
// the text's own line index); an entry is its line trimmed, blank lines are no entry.
class TListFile {
public:
  TListFile() = default;
  explicit TListFile(TTextLines Lines);
  size_t LineCount() const { return FLines.size(); }  // lines of the file, blank ones too
  size_t size() const { return FEntries.size(); }
  bool empty() const { return FEntries.empty(); }
  std::string_view operator[](size_t Index) const;  // entry Index, trimmed
  // Removes the entries for which Drop is true, keeping the others in order.
  void RemoveIf(const std::function<bool(std::string_view Entry)>& Drop);

private:
  TTextLines FLines;
  std::vector<size_t> FEntries;
};

// The entries of the list file FileName; failures, and running out of memory, raise
// std::system_error naming the file, as LoadTextLines.
TListFile LoadListFile(const std::string& FileName);

// ---- calculate run ----

// The work of a calculate run: HashFile of each name, a name the folder scan saw as a regular
// file (Regular, when given, marks those by index) not tested again. A missing name, or one that
// is no file, is settled as NotFound.
THashJob CalculateWork(THashAlgo Algo, std::function<std::string(size_t)> NameOf,
                       const std::vector<bool>* Regular);

// What stands in a token's place in a record or a grid row: the token, "NOT FOUND", "ERROR", or
// nothing for a stopped hash. Valid while Result is.
std::string_view ResultText(const THashResult& Result);
// The record line of a checksum file: the outcome's text (or a text already made), " *" and
// the name; a name that holds a line break is written escaped, the line led by a backslash.
std::string RecordLine(const THashResult& Result, std::string_view Name);
std::string RecordLine(std::string_view Text, std::string_view Name);

// The files a calculate run is writing itself (its checksum file, the file its standard output
// goes to): they are left out of its list, since a record of a file being written could never
// verify. Told apart by identity; a listed name is asked for its identity only when its own name
// is one of theirs (ignoring case), when it may be a link, or when one of them has other names too.
class TLeaveOut {
public:
  // The regular file Path names, if it names one; false when it names none.
  bool AddFile(const std::string& Path);
  // The regular file standard output is written to, if it is one; false when it is none.
  bool AddStandardOutput();
  bool empty() const { return FFiles.empty(); }
  // True when Name, a listed file, is one of them; MayBeLink: it may lead to another name.
  bool Contains(const std::string& Name, bool MayBeLink) const;

private:
  std::vector<platform::TFileId> FFiles;
};

// Told of each name a run leaves out of its list (TLeaveOut), on the run's thread.
using TLeftOutEvent = std::function<void(const std::string& Name)>;

// Hashes a list of names in list order, the files after the one taken meanwhile on helpers.
class TCalculateRun {
public:
  // Names as a folder scan gave them (Regular marks the regular files it saw, or is null); the
  // names, the flags and the list below must outlive the run.
  TCalculateRun(THashAlgo Algo, const std::vector<std::string>& Names,
                const std::vector<bool>* Regular, const std::atomic<bool>* StopFlag);
  // The entries of a list file.
  TCalculateRun(THashAlgo Algo, const TListFile& List, const std::atomic<bool>* StopFlag);
  // The same, once the entries LeaveOut holds are taken out of List and told to OnLeftOut.
  TCalculateRun(THashAlgo Algo, TListFile& List, const std::atomic<bool>* StopFlag,
                const TLeaveOut& LeaveOut, const TLeftOutEvent& OnLeftOut);
  // The files ScanFiles finds for Spec: helpers hash the first ones while the scan goes on, and
  // the run is constructed once the scan has ended (OnScanError is called on this thread). Files
  // LeaveOut holds are not listed and are told to OnLeftOut.
  TCalculateRun(THashAlgo Algo, const std::string& Spec, bool Recurse,
                const TScanErrorEvent& OnScanError, const std::atomic<bool>* StopFlag,
                const TLeaveOut* LeaveOut = nullptr, const TLeftOutEvent& OnLeftOut = {});
  TCalculateRun(const TCalculateRun&) = delete;
  TCalculateRun& operator=(const TCalculateRun&) = delete;

  size_t size() const { return FCount; }
  // Name of item Index as its record shows it; valid until the next call.
  const std::string& Name(size_t Index);
  // HashFile's outcome for item Index, taken for 0, 1, 2 ... in turn (the caller may end early);
  // Stopped when a SHA-512 hash was stopped. Failures are raised as HashFile raises them.
  THashResult Result(size_t Index, const THashProgressEvent& OnProgress);

private:
  std::string NameCopy(size_t Index) const;
  // How item Index of the run's own scan is reached, as the scan found it; Keep holds a name
  // the way refers to. Its folder is let go once the file is hashed or opened (LetFolderGo).
  TFileRef FileOf(size_t Index, std::string& Keep) const;
  void LetFolderGo(size_t Index) const;

  const std::vector<std::string>* FNames = nullptr;
  const TListFile* FList = nullptr;
  // What the run's own scan found, appended and indexed on the caller's thread only (appending
  // leaves the entries where they are). Settling item I puts its entry in a ring as long as the
  // pipeline's window, where the helper that hashes it finds it.
  struct TFoundFile {
    std::string Name;
    TFoundKind Kind;
    // The folder it was found in, opened there by its name; let go once it is hashed.
    mutable std::shared_ptr<const platform::TFolderShare> Folder;
  };
  TScanRoot FRoot;  // where the scan's regular files are opened from
  std::deque<TFoundFile> FFound;
  std::vector<const TFoundFile*> FFoundRing;
  bool FScanned = false;
  size_t FCount = 0;
  std::string FName;  // the entry of a list file last asked for
  std::unique_ptr<THashPipeline> FPipeline;
};

// ---- verify run ----

// One line of a checksum file: a record (with its token and file name) or any other line.
struct TVerifyLine {
  size_t Line = SIZE_MAX;  // its index in the file
  bool Record = false;
  std::string Token, Name;
  TRecordForm Form;        // how the record stood
  THashAlgo Algo = haCRC;  // the kind to hash it with, once the record needs its file read
  std::string Beside;      // its file beside the checksum file, where it was found there instead
  const std::string& FilePath() const { return Beside.empty() ? Name : Beside; }
};

// The counts of a verify run and its end lists, by line index in the order met.
struct TVerifyTally {
  size_t Records = 0, Good = 0, Bad = 0, Missing = 0, Invalid = 0;
  std::vector<uint32_t> FailedLines, MissingLines;
};

// "GOOD", "BAD", "MISSING" or "INVALID HASH": the word of a verdict in both programs.
const char* VerdictWord(THashState State);
// The console's verdict line: the token, " *" and the name (or, for a record of coreutils' forms,
// a tag or escapes, its line of Lines as it stood), then " *" and the word; an invalid token is
// repeated after the word.
std::string VerdictLine(const TVerifyLine& Line, THashState State, const TTextLines& Lines);
// The line naming a record in the end lists ("Failed:", "Missing:") of both programs: three
// spaces and the file name of the record on RecordLine, a line of the checksum file (a name that
// holds a line break as a record writes it: a backslash, then the name escaped).
std::string EndListLine(std::string_view RecordLine);
// Where a record's token and name stand in its line Text as they are (the usual "token *name":
// the token after the line's leading blanks, the name ending the line), as offsets into Text;
// false when the record stands otherwise (a tag, escapes, a quoted CSV field, trailing blanks).
struct TRecordPlace {
  size_t TokenStart = 0, TokenSize = 0, NameStart = 0;
};
bool RecordPlace(std::string_view Text, const TVerifyLine& Line, TRecordPlace& Place);

// Checks every record of a checksum file in line order, the files of later records meanwhile
// on helpers. For each line in turn the caller asks for Line, then for its Verdict.
class TVerifyRun {
public:
  // Lines must outlive the run; StopFlag (or null) ends a SHA-512 hash in progress. With a
  // Folder (ending in a delimiter), a relative name that names no file in the working folder is
  // looked up there too.
  TVerifyRun(const TTextLines& Lines, const std::atomic<bool>* StopFlag,
             std::string Folder = std::string());
  TVerifyRun(const TVerifyRun&) = delete;
  TVerifyRun& operator=(const TVerifyRun&) = delete;
  ~TVerifyRun();

  size_t size() const { return FLines.size(); }
  // Line Index (0, 1, 2 ... in turn), parsed; valid until the next call of Verdict.
  const TVerifyLine& Line(size_t Index);
  // The verdict of the line Line gave last (hsGood, hsBad, hsMissing or hsInvalid; nothing for
  // a line that is no record), counted in the tally. A stopped SHA-512 hash gives Stopped, is
  // not counted and ends the run: no line is taken after it. Failures are raised as HashFile's.
  TVerifyResult Verdict(const THashProgressEvent& OnProgress);
  const TVerifyTally& Tally() const { return FTally; }

private:
  TVerifyLine& Parsed(size_t Index);
  bool Settle(size_t Index, THashOutcome& Outcome);

  const TTextLines& FLines;
  const std::string FFolder;  // the second place a relative name is looked up, or ""
  // Lines parsed ahead, by index modulo its size: at least the pipeline's window, so a line is
  // parsed once and stays put from its settling until its verdict has been taken.
  std::vector<TVerifyLine> FParsed;
  size_t FCurrent = SIZE_MAX;
  bool FStopped = false;
  TVerifyTally FTally;
  std::unique_ptr<THashPipeline> FPipeline;  // last: its helpers end before the lines they read
};
