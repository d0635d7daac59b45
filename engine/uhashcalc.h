// The hash engine: hash kinds and result states, per-file hashing, file lists, text-file
// reading, the checksum-line parser and token classifier, and the per-record verify logic
// shared by the console and the desktop program.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

enum THashAlgo : int32_t { haCRC = 0, haMD5 = 1, haSHA512 = 2 };

enum THashState : int32_t { hsOK = 0, hsGood = 1, hsBad = 2, hsMissing = 3, hsInvalid = 4, hsError = 5 };

// Progress of one file: the name given to HashFile, bytes read so far, size at open.
using THashProgressEvent =
    std::function<void(const std::string& FileName, int64_t BytesDone, int64_t BytesTotal)>;

inline constexpr const char* ResultNotFound = "NOT FOUND";
inline constexpr const char* ResultError = "ERROR";

// ---- text helpers ----

// Text with every character of code 32 or less removed from both ends.
std::string Trim(std::string_view Text);
// Equal ignoring the case of the ASCII letters only.
bool SameText(std::string_view A, std::string_view B);
// The text after the last path delimiter (the whole text when there is none).
std::string ExtractFileName(const std::string& Path);
// "yyyy-mm-dd hh:nn:ss" in local time.
std::string LocalDateTimeText();

// ---- hash kinds and per-file hashing ----

// "CRC", "MD5" or "SHA-512".
std::string HashName(THashAlgo Algo);
// Two upper-case hex digits per byte, high nibble first.
std::string BytesToHex(const void* Bytes, size_t Count);
// Token of the file, "NOT FOUND", "ERROR", or "" when a SHA-512 hash was stopped.
// Progress and the stop flag apply to SHA-512 only. I/O failures after the open are raised.
std::string HashFile(THashAlgo Algo, const std::string& FileName,
                     const THashProgressEvent& OnProgress = {},
                     const std::atomic<bool>* StopFlag = nullptr);
// SHA-512 token of an existing file, "ERROR" when it cannot be opened, "" when stopped.
std::string Sha512File(const std::string& FileName, const THashProgressEvent& OnProgress,
                       const std::atomic<bool>* StopFlag);
// File size in decimal, or "" when the file cannot be opened.
std::string FileSizeText(const std::string& FileName);
// Algorithm of an option's name ("crc", "MD5", "sha-512" ...); false leaves Algo unchanged.
bool ParseAlgoName(const std::string& Name, THashAlgo& Algo);

// ---- file lists ----

// True when Name matches Mask ('*' any run, '?' one character, case-sensitive; "*.*" matches all).
bool MatchesMask(std::string_view Name, std::string_view Mask);
// Appends the files a path, folder or wildcard names, depth-first, as absolute paths.
void BuildFileList(const std::string& Spec, bool Recurse, std::vector<std::string>& List);
// Lines of a text: byte-order marks honoured (UTF-16 converted to UTF-8), CR LF, LF or CR
// end a line, a final line end adds no empty line.
std::vector<std::string> DecodeTextLines(std::string_view Bytes);
// DecodeTextLines of a whole file; I/O failures raise std::system_error.
std::vector<std::string> LoadTextLines(const std::string& FileName);
// The entries of a list file: lines trimmed, empty ones dropped.
std::vector<std::string> LoadListFile(const std::string& FileName);

// ---- checksum files ----

// Writes lines ending in CR LF through a 64 KiB buffer; failures raise std::system_error.
class TTextWriter {
public:
  TTextWriter() = default;
  TTextWriter(const TTextWriter&) = delete;
  TTextWriter& operator=(const TTextWriter&) = delete;
  ~TTextWriter();                         // closes quietly, losing nothing written before
  bool Create(const std::string& Path);   // false when the file cannot be created
  void WriteLine(std::string_view Text);
  void Flush();
  void Close();                           // flushes and closes; raises on failure
  bool IsOpen() const { return FFile.IsOpen(); }
private:
  platform::TWriteFile FFile;
  std::string FBuffer;
};

// True for a record line, with its token and name; false (both empty) for any other line.
bool ParseChecksumLine(const std::string& Line, std::string& Token, std::string& Name);
// Field trimmed and, when enclosed in double quotes, unquoted with "" made ".
std::string StripQuotes(const std::string& Field);
// True when the token begins with "000000".
bool IsSizeToken(const std::string& Token);
// Kind of a token (or IsSize for a size token); false when it fits no form.
// Tokens of exactly 32 or 128 hexadecimal digits are digests even when they begin with "000000".
bool DetectHashAlgo(const std::string& Token, THashAlgo& Algo, bool& IsSize);

// Outcome of checking one checksum record against its file.
struct TVerifyResult {
  THashState State;     // hsGood, hsBad, hsMissing or hsInvalid
  bool Hashed;          // the file was hashed (not for invalid, missing or size tokens)
  bool Stopped;         // a SHA-512 hash was stopped: no verdict
};

// Checks one record: classify the token, test the file exists, hash it (or take its size for
// a size token) and compare ignoring ASCII case. I/O failures after an open are raised.
TVerifyResult VerifyRecord(const std::string& Token, const std::string& FileName,
                           const THashProgressEvent& OnProgress = {},
                           const std::atomic<bool>* StopFlag = nullptr);
