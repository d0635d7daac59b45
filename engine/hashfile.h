// Per-file hashing: the token of one named file for each hash kind, all three read through one
// loop and one per-thread buffer (read_buffer.h), and the size of a file as text.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "hashkinds.h"

namespace platform {
class TFolderShare;
}

// Progress of one file: the name given to HashFile, bytes read so far, size at open.
using THashProgressEvent =
    std::function<void(const std::string& FileName, int64_t BytesDone, int64_t BytesTotal)>;

// Abandon, for every kind: set by a caller that will not take the result (the pipeline, for a
// file hashed ahead on a helper once its run ends). It is looked at after every read that
// filled the buffer; once seen set, the file is closed and the result is "" whatever the kind.
// A file that ends within one read is hashed whole.

// Token of the file, "NOT FOUND", "ERROR", or "": a SHA-512 hash stopped, or any hash abandoned.
// Progress and the stop flag apply to SHA-512 only. I/O failures after the open are raised, and
// so is an open refused for lack of resources (platform::TResourceShortage) or memory.
std::string HashFile(THashAlgo Algo, const std::string& FileName,
                     const THashProgressEvent& OnProgress = {},
                     const std::atomic<bool>* StopFlag = nullptr,
                     const std::atomic<bool>* Abandon = nullptr);
// HashFile of a name the caller has found to be a regular file (a folder entry of that kind, or
// an existence test of its own), without a second test; a file gone since gives "NOT FOUND".
std::string HashExistingFile(THashAlgo Algo, const std::string& FileName,
                             const THashProgressEvent& OnProgress = {},
                             const std::atomic<bool>* StopFlag = nullptr,
                             const std::atomic<bool>* Abandon = nullptr);
// HashExistingFile of a file a folder scan found, opened as OpenName without following any link
// (platform::TReadFile::OpenNoLinks), so a folder or the file swapped for a link since cannot
// lead elsewhere: a link there now gives "NOT FOUND". Linked: the scan found the file itself as
// a link, which is followed. FileName is the name progress shows.
std::string HashFoundFile(THashAlgo Algo, const std::string& FileName, const std::string& OpenName,
                          bool Linked = false, const THashProgressEvent& OnProgress = {},
                          const std::atomic<bool>* StopFlag = nullptr,
                          const std::atomic<bool>* Abandon = nullptr);
// HashFoundFile of a file opened by its name Entry (no delimiter) in the folder the scan found it
// in, shared as Folder (platform::TReadFile::OpenIn): no link but the file's own when Linked is
// followed. A file the scan saw regular (not Linked) is not asked its type at the open; a folder,
// FIFO or device put in its place since gives "NOT FOUND" at its first read.
std::string HashFoundFileIn(THashAlgo Algo, const std::string& FileName,
                            const platform::TFolderShare& Folder, const std::string& Entry,
                            bool Linked = false, const THashProgressEvent& OnProgress = {},
                            const std::atomic<bool>* StopFlag = nullptr,
                            const std::atomic<bool>* Abandon = nullptr);
// KELM CRC token of the whole file, "NOT FOUND" when it cannot be opened, or "" when abandoned.
// A failure after the open is raised as std::system_error, and so is an open refused for lack
// of resources (platform::TResourceShortage).
std::string CrcFile(const std::string& FileName, const std::atomic<bool>* Abandon = nullptr);
// SHA-512 token of an existing file, "ERROR" when it cannot be opened, "" when stopped or
// abandoned.
std::string Sha512File(const std::string& FileName, const THashProgressEvent& OnProgress,
                       const std::atomic<bool>* StopFlag,
                       const std::atomic<bool>* Abandon = nullptr);
// File size in decimal, or "" when the file cannot be opened.
std::string FileSizeText(const std::string& FileName);
