// The hash engine's one public entry. Per-file hashing is declared here; the rest comes from
// one header per behaviour, included below: the shared types (hashtypes.h), text helpers
// (textutil.h), the folder scan (filelist.h), text-line reading (textlines.h), the checksum-file
// format (checksumfile.h) and the verdict of one record (verifyrecord.h).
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
#include "filelist.h"
#include "textlines.h"
#include "checksumfile.h"
#include "verifyrecord.h"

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
