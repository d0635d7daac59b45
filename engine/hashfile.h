// Per-file hashing: the token of one named file for each hash kind, all three read through one
// loop and one per-thread buffer (read_buffer.h), and the size of a file as text.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>

#include "hashkinds.h"

namespace platform {
class TFolderShare;
class TReadFile;
}  // namespace platform

// Progress of one file: the name HashFile was given (its TFileRef's Name), bytes read so far, size
// at open.
using THashProgressEvent =
    std::function<void(const std::string& FileName, int64_t BytesDone, int64_t BytesTotal)>;

// The digest library could not make its state for a file (MD5's context, which the library
// allocates itself): a lack of memory that is not the file's fault, raised as ENOMEM.
class TDigestShortage : public std::system_error {
public:
  TDigestShortage() : std::system_error(ENOMEM, std::generic_category()) {}
};

// How a file is reached for a hash, and the name it is shown by (progress reports, the name an
// open gives a lane). Refers to the caller's names and folder share, which outlive the call.
struct TFileRef {
  const std::string* Name = nullptr;               // shown; also opened, when no other way is given
  const std::string* OpenName = nullptr;           // opened following no link, when given
  const platform::TFolderShare* Folder = nullptr;  // or Entry opened in this folder, when given
  const std::string* Entry = nullptr;
  bool Linked = false;  // the scan found the file itself as a link, which is followed

  // Name, opened as the system resolves it. The caller has found it to be a regular file (a
  // folder entry of that kind, or an existence test of its own): it is not tested again, and a
  // file gone since gives NotFound.
  static TFileRef Path(const std::string& Name) { return {&Name}; }
  // A file a folder scan found, opened as OpenName without following any link
  // (platform::TReadFile::OpenNoLinks), so a folder or the file swapped for a link since cannot
  // lead elsewhere: a link there now gives NotFound. Linked: the scan found the file itself as
  // a link, which is followed.
  static TFileRef NoLinks(const std::string& Name, const std::string& OpenName,
                          bool Linked = false) {
    return {&Name, &OpenName, nullptr, nullptr, Linked};
  }
  // A file opened by its name Entry (no delimiter) in the folder the scan found it in, shared
  // as Folder (platform::TReadFile::OpenIn): no link but the file's own when Linked is
  // followed. A file the scan saw regular (not Linked) is not asked its type at the open; a
  // folder, FIFO or device put in its place since gives NotFound at its first read.
  static TFileRef InFolder(const std::string& Name, const platform::TFolderShare& Folder,
                           const std::string& Entry, bool Linked = false) {
    return {&Name, nullptr, &Folder, &Entry, Linked};
  }
};

// What a caller asks of one hash besides its file; each may be null. Progress and the stop flag
// apply to SHA-512 only. Abandon, for every kind: set by a caller that will not take the result
// (the pipeline, for a file hashed ahead on a helper once its run ends). It is looked at after
// every read that filled the buffer; once seen set, the file is closed and the outcome is
// Stopped whatever the kind. A file that ends within one read is hashed whole.
struct THashControl {
  const THashProgressEvent* OnProgress = nullptr;  // told of each block read
  const std::atomic<bool>* StopFlag = nullptr;     // the user's stop, after every read
  const std::atomic<bool>* Abandon = nullptr;
};

// The token of the file File reaches, or NotFound, Error, or Stopped (a SHA-512 hash stopped,
// or any hash abandoned). I/O failures after the open are raised, and so is an open refused for
// lack of resources (platform::TResourceShortage) or memory (std::bad_alloc, TDigestShortage).
THashResult HashFile(THashAlgo Algo, const TFileRef& File, const THashControl& Control = {});
// The same of FileName, tested first: a name that is no regular file (missing, a folder, a FIFO,
// a device) gives NotFound without an open.
THashResult HashFile(THashAlgo Algo, const std::string& FileName,
                     const THashProgressEvent& OnProgress = {},
                     const std::atomic<bool>* StopFlag = nullptr);

// Where a file is opened for a reader of its own (a lane group) instead of being read here.
struct TOpenedFile {
  platform::TReadFile* File;  // opened here, unread
  std::string* Name;          // set to the name progress reports give
  int64_t* Size;              // set to the size the open knows, else -1 (the reads tell it)
};

// The open of HashFile(Algo, File) without the read: true with the file open in Into, asked
// nothing the hash's open would not ask; false with Failed set to what the hash gives a file
// that cannot be opened (as it gives it for Algo). Raises as the hash's open raises.
bool OpenFile(THashAlgo Algo, const TFileRef& File, const TOpenedFile& Into, THashResult& Failed);
// File size in decimal, or "" when the file cannot be opened.
std::string FileSizeText(const std::string& FileName);
