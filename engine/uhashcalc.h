// The hash engine: hash kinds and result states, per-file hashing, file lists, text-file
// reading, the checksum-line parser and token classifier, and the per-record verify logic
// shared by the console and the desktop program.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

#include "hashtypes.h"
#include "textutil.h"

// ---- hash kinds and per-file hashing ----

// "CRC", "MD5" or "SHA-512".
std::string HashName(THashAlgo Algo);
// Two upper-case hex digits per byte, high nibble first.
std::string BytesToHex(const void* Bytes, size_t Count);
// Token of the file, "NOT FOUND", "ERROR", or "" when a SHA-512 hash was stopped.
// Progress and the stop flag apply to SHA-512 only. I/O failures after the open are raised, and
// so is an open refused for lack of resources (platform::TResourceShortage) or memory.
std::string HashFile(THashAlgo Algo, const std::string& FileName,
                     const THashProgressEvent& OnProgress = {},
                     const std::atomic<bool>* StopFlag = nullptr);
// HashFile of a name the caller has found to be a regular file (a folder entry of that kind, or
// an existence test of its own), without a second test; a file gone since gives "NOT FOUND".
std::string HashExistingFile(THashAlgo Algo, const std::string& FileName,
                             const THashProgressEvent& OnProgress = {},
                             const std::atomic<bool>* StopFlag = nullptr);
// SHA-512 token of an existing file, "ERROR" when it cannot be opened, "" when stopped.
std::string Sha512File(const std::string& FileName, const THashProgressEvent& OnProgress,
                       const std::atomic<bool>* StopFlag);
// File size in decimal, or "" when the file cannot be opened.
std::string FileSizeText(const std::string& FileName);
// Algorithm of an option's name ("crc", "MD5", "sha-512" ...); false leaves Algo unchanged.
bool ParseAlgoName(const std::string& Name, THashAlgo& Algo);

#include "filelist.h"

#include "textlines.h"

#include "checksumfile.h"

// Outcome of checking one checksum record against its file.
struct TVerifyResult {
  THashState State;     // hsGood, hsBad, hsMissing or hsInvalid
  bool Hashed;          // the file was hashed (not for invalid, missing or size tokens)
  bool Stopped;         // a SHA-512 hash was stopped: no verdict
};

// The verdict of a record that needs no digest (an invalid token, a missing file, a size
// token): true with Result set; false, with the kind in Algo, when the file must be hashed.
bool VerifyWithoutDigest(const std::string& Token, const std::string& FileName, TVerifyResult& Result,
                         THashAlgo& Algo);
// The verdict of a record whose existing file is hashed with Algo and compared with Token.
TVerifyResult VerifyDigest(THashAlgo Algo, const std::string& Token, const std::string& FileName,
                           const THashProgressEvent& OnProgress = {},
                           const std::atomic<bool>* StopFlag = nullptr);
// Checks one record: classify the token, test the file exists, hash it (or take its size for
// a size token) and compare ignoring ASCII case. I/O failures after an open are raised.
TVerifyResult VerifyRecord(const std::string& Token, const std::string& FileName,
                           const THashProgressEvent& OnProgress = {},
                           const std::atomic<bool>* StopFlag = nullptr);
