// Per-file hashing: the token of one named file for each hash kind, all three read through one
// loop and one per-thread buffer (read_buffer.h), and the size of a file as text.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "hashkinds.h"

// Progress of one file: the name given to HashFile, bytes read so far, size at open.
using THashProgressEvent =
    std::function<void(const std::string& FileName, int64_t BytesDone, int64_t BytesTotal)>;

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
// KELM CRC token of the whole file, or "NOT FOUND" when it cannot be opened.
// A failure after the open is raised as std::system_error, and so is an open refused for lack
// of resources (platform::TResourceShortage).
std::string CrcFile(const std::string& FileName);
// SHA-512 token of an existing file, "ERROR" when it cannot be opened, "" when stopped.
std::string Sha512File(const std::string& FileName, const THashProgressEvent& OnProgress,
                       const std::atomic<bool>* StopFlag);
// File size in decimal, or "" when the file cannot be opened.
std::string FileSizeText(const std::string& FileName);
