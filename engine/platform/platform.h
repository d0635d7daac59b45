// The platform layer: files, folders, paths, text encodings, time and threads.
// The program's system headers are included by the .cpp files of this folder (the one other is
// the MD5 of Windows, digest/md5_cng.cpp); everything else reaches the system through here.
// Failures after a file was opened are raised as std::system_error carrying errno (on Windows
// the system's error code), with the file name as its what() prefix ("name: Input/output error").
// posix*.cpp and windows*.cpp implement it, output_units.cpp, write_file.cpp and utf16.cpp on
// both; CMake builds those of the target system. Nothing here includes an engine header: the
// layer depends on nothing above it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// An open file: a descriptor on POSIX, a HANDLE on Windows; -1 when none is open.
using THandle = intptr_t;

// A name holding a NUL byte names no file: every function below treats it as a missing one.

// True when Path names a regular file after following symbolic links (never a folder, FIFO,
// socket or device).
bool FileExists(const std::string& Path);

// True when Path names a directory after following symbolic links.
bool DirectoryExists(const std::string& Path);

// Size in bytes of the regular file Path names (after following symbolic links); -1 when it
// names none. Never opens the file.
int64_t FileSize(const std::string& Path);

// True when A and B both name one existing file (same device and file number), however named.
bool SameFile(const std::string& A, const std::string& B);

// The identity of a regular file: its device and file number (volume serial and file index on
// Windows), and its own name: the last component of its path with every link resolved, "" when
// the file has other names too (hard links) or the system does not tell it.
struct TFileId {
  uint64_t Device = 0, Number = 0;
  std::string Name;
  // False where the system tells no volume (Wine's standard handles): the file number decides.
  bool DeviceKnown = true;
  bool SameFile(const TFileId& Other) const {
    return (Device == Other.Device || !DeviceKnown || !Other.DeviceKnown) && Number == Other.Number;
  }
};

// The identity of the regular file Path names (links followed); false when it names none.
bool RegularFileId(const std::string& Path, TFileId& Id);

// True when Path's last component is itself a symbolic link (a reparse point on Windows), so it
// may lead to a file of another name; false when it is none or Path cannot be asked.
bool IsSymbolicLink(const std::string& Path);

// The identity of the regular file standard output is written to; false when it is none (a
// terminal, a pipe, a device, closed).
bool StandardOutputFileId(TFileId& Id);

// True when Path is relative to the working folder (POSIX: no leading '/'; Windows: no leading
// delimiter and no drive, so "C:x" and "\x" are not relative either).
bool IsRelativePath(std::string_view Path);

// Path made absolute against the working folder and normalised lexically ("//", ".", "..");
// a trailing '/' is kept; "" stays "", and so does a relative path when the working folder is
// unknown. On Windows: GetFullPathNameW, drive letter upper-cased.
std::string ExpandFileName(const std::string& Path);

// The current working folder, without a trailing '/' (except for "/" itself); "" when it cannot
// be determined (it was deleted, or lies outside the reachable tree).
std::string CurrentFolder();

// An open refused for lack of resources (too many open files in the process or the system, no
// memory: EMFILE, ENFILE, ENOMEM; on Windows ERROR_TOO_MANY_OPEN_FILES, ERROR_NOT_ENOUGH_MEMORY,
// ERROR_NO_SYSTEM_RESOURCES and the like). It says nothing about the file, so it is never turned
// into a result word: the caller may try again once resources are free, or report it.
class TResourceShortage : public std::system_error {
public:
  using std::system_error::system_error;
};

// Raised by TReadFile::Read of a file opened as one a folder listing saw regular
// (TReadFile::OpenIn with Regular) when its first read shows it is none: a folder, a FIFO or a
// device put in its place since. Such a file counts as missing, not as unreadable.
class TNotAFile : public std::system_error {
public:
  using std::system_error::system_error;
};

class TFolderShare;

// A regular file opened read-only. Never opens a FIFO, socket or device.
class TReadFile {
public:
  TReadFile() = default;
  TReadFile(const TReadFile&) = delete;
  TReadFile& operator=(const TReadFile&) = delete;
  ~TReadFile();  // closes quietly if still open
  // False when the file cannot be opened as a regular file; an open refused for lack of
  // resources raises TResourceShortage instead.
  bool Open(const std::string& Path);
  // Open, except that no component of Path is followed as a symbolic link, the file itself
  // included, so a file a tree walk found cannot be reached through a folder or a file swapped
  // for a link since: Path is a folder as CanonicalFolder gives it joined with names the walk
  // found; failures name the file Name. FollowFile: the file itself may be a link (one the walk
  // found as such), followed wherever it leads. Windows: only the file itself is not followed.
  bool OpenNoLinks(const std::string& Path, const std::string& Name, bool FollowFile = false);
  // Opens entry Entry (a name without delimiters) of the folder Folder shares, following no link
  // but the file's own with FollowFile; failures name the file Name. Regular: the listing saw a
  // regular file there, so the open asks nothing more: the size and type are asked after the
  // first read (or when Size is called before it), which tells a folder, FIFO or device put there
  // since (TNotAFile); a short first read is the end.
  bool OpenIn(const TFolderShare& Folder, const std::string& Entry, const std::string& Name,
              bool FollowFile, bool Regular);
  int64_t Size();  // size in bytes, as it was when the file was opened (or first asked, above)
  // True when Size needs no question to the system.
  bool SizeKnown() const { return FSize >= 0; }
  // The size as a reader reports it after a read, Read bytes read so far: Size when it needs no
  // question, else Read (a file is asked after its first read, so only one not read yet is
  // unasked).
  int64_t SizeOrRead(int64_t Read) const { return FSize >= 0 ? FSize : Read; }
  size_t Read(void* Buffer, size_t Count);  // fills Buffer up to Count; less only at end; throws
  void Close();                             // throws on failure; nothing when not open
  // Why the last open failed, as the system tells it; empty after an open that succeeded, and
  // where the open itself succeeded on something that is no regular file (POSIX: a folder, a
  // FIFO, a socket, a device).
  const std::error_code& OpenError() const { return FOpenError; }

private:
  bool OpenWith(const std::string& Path, int Links, const std::string& Name);
  bool Opened(THandle H, const std::string& Name, bool Regular);
  void TakeSize();  // the size from the system; TNotAFile when it is no regular file
  THandle FHandle = -1;
  int64_t FSize = 0;  // -1 until asked (OpenIn with Regular)
  int64_t FPosition = 0;
  std::string FName;
  std::error_code FOpenError;
};

// The folder Path names with every symbolic link resolved, ending in a path delimiter; "" when
// it cannot be resolved. Windows: Path itself (reparse points are refused where files are opened).
std::string CanonicalFolder(const std::string& Path);

// FileExists of a path as TReadFile::OpenNoLinks takes it: false when a component is a link
// (the file itself excepted with FollowFile).
bool FileExistsNoLinks(const std::string& Path, bool FollowFile = false);

// FileExists of entry Entry of the folder Folder shares, its own link followed only with
// FollowFile. Windows: false (no shares are made there).
bool FileExistsIn(const TFolderShare& Folder, const std::string& Entry, bool FollowFile);

// The whole content of a regular file; any failure (the open included) raises std::system_error.
std::string ReadWholeFile(const std::string& Path);

// A file created (or emptied) for writing through a 64 KiB buffer of its own. It is opened
// without blocking and only as a regular file (a new one, or an existing one or a link to one),
// and held exclusively (an advisory lock taken before it is emptied) until it is closed.
// Each Write is one unit: a write-out, an interruption and a full buffer send all of it or none.
// A write that fails leaves the file at the end of its last whole unit.
class TWriteFile {
public:
  TWriteFile() = default;
  TWriteFile(const TWriteFile&) = delete;
  TWriteFile& operator=(const TWriteFile&) = delete;
  ~TWriteFile();                         // writes out the buffer and closes, quietly
  bool Create(const std::string& Path);  // false when it cannot be created, or another holds it
  // Takes standard output as this file (never closed here). A terminal (a Windows console) gets
  // every Write at once; a file or a pipe gets them through the buffer, a pipe, socket or device
  // on POSIX in pieces it has room for, each ending where a unit ends unless a unit is longer.
  // A regular file that standard error does not share is cut back to its last whole unit when a
  // write fails, as a created file is, never below the size it had when it was taken.
  // "\n" in the text is written as the system's line end (CR LF on Windows).
  void AttachStandardOutput();
  // First's units are copied to this file: after each unit written to First, the next unit
  // written here is its copy. Every write-out of this file writes First's buffer out before, so
  // this file never shows a copy First has not received; when a write of First fails, the copies
  // of the units First lost are dropped here (from the buffer, or the copy still to come). Two
  // units of First without a copy between write both buffers out. One file follows First; First
  // must outlive it; nullptr lets go of it.
  void WriteAfter(TWriteFile* First);
  void Write(const void* Data, size_t Count);  // one unit, buffered; throws when a write fails
  void Flush();  // writes the buffer out; throws on failure (buffer dropped)
  void Close();  // flushes and closes; throws on failure; nothing when not open
  bool IsOpen() const { return FHandle != -1; }
  // Why Create failed: the system's message, or "not a regular file" for a folder, FIFO or device.
  const std::string& Error() const { return FError; }
  // Signal-safe: writes what the buffer holds beyond the file, on POSIX also the rest of a unit
  // or buffer a stream took part of, waiting for a stream's room no longer than StreamIdleMs
  // without progress and StreamTotalMs in all; a write that fails is cut back as Write's is.
  void WriteOutPending();
  static constexpr int StreamIdleMs = 2000;
  static constexpr int StreamTotalMs = 10000;

private:
  friend class TOutputRegistry;          // the write-out timer and the interruption cleanup
  void Reopen(const std::string& Name);  // closes quietly, takes the name, clears Error
  // Takes H as this file's handle with an empty buffer (Windows: lock held).
  void Adopt(THandle H, bool Owns, bool Stream, bool Immediate, bool MayFill);
  // Standard output as a regular file written by its offset (Windows): its offset now, and the
  // size no cut goes below.
  void AdoptStandardFile(THandle H, int64_t Offset, int64_t Floor);
  void WriteAll(const char* Data, size_t Count);
  // Each system's own (posix_output.cpp, windows_output.cpp): no exception; false with Code set.
  bool WriteRaw(const char* Data, size_t Count, int& Code);
  // Each system's own: Data[Taken..Count) to the handle, Taken following what a stream took (a
  // POSIX stream that may fill: in pieces ending where UnitEnds says, as it has room).
  bool Send(const char* Data, size_t Count, std::atomic<size_t>& Taken, const uint64_t* UnitEnds,
            int& Code);
  // Appends one unit (the part of Write after the system's); true when the buffer was empty.
  bool BufferUnit(const char* Data, size_t Count);
  void WriteAround(const char* Data, size_t Count);  // a unit too large for the buffer
  bool WriteBuffer(int& Code);  // writes the buffer out and empties it; false with Code set
  void FlushChain();            // First's buffer, then this one's (Windows: lock held)
  void FlushOwn();              // this file's buffer only (Windows: lock held)
  // Each system's own: FlushChain from inside a change of another file (POSIX: this file's change
  // marked too; Windows: the lock is held already).
  void FlushNested();
  void WriteOutQuietly();  // FlushChain for the timer: a failure is kept, raised later
  void RaiseKept();
  // After a failed write of a file: the file cut back to its last whole unit, the buffer emptied,
  // and the file that follows told how many units this one kept. KeepWholeUnits is each system's
  // own (POSIX: interruptions held off around it) around the shared CutToWholeUnits.
  void KeepWholeUnits();
  void CutToWholeUnits();
  // A regular file written as a stream: the Part of a unit a failed write left at its end (the
  // file's offset) cut off, never below FFloor. Signal-safe.
  void CutPartOff(THandle H, size_t Part);
  size_t PartOfUnitTaken(size_t Taken) const;  // of the buffer's first Taken bytes
  void WriteOutPendingFile(THandle H);         // WriteOutPending of a file, on every system
  void DropCopiesAfter(uint64_t Kept);  // drops the copies of First's units after the Kept-th
  void NoteUnit(size_t End);  // a unit ending at End of the buffer (0: one written around it)
  bool FirstUnitMarkedAtEnd() const;  // a copy of a unit of First is due at this buffer's end
  void ClearMarks();
  void ResetBuffer();
  THandle FHandle = -1;
  bool FOwnsHandle = true;   // false for standard output
  bool FStream = false;      // no file offset to tell what reached it: standard output
  bool FImmediate = false;   // a terminal: each Write goes out at once
  bool FMayFill = false;     // a stream that can be full (POSIX: a pipe, socket or device)
  bool FRegistered = false;  // written out by the timer and on an interruption
  TWriteFile* FFirst = nullptr;
  TWriteFile* FFollower = nullptr;  // the file whose First this one is
  std::string FName;
  std::string FError;
  std::unique_ptr<char[]> FBuffer;
  std::unique_ptr<uint64_t[]> FUnitEnds;      // bit N: a unit ends after the buffer's byte N
  std::unique_ptr<uint64_t[]> FMarks;         // bit N: the unit beginning at N is a copy of First's
  std::atomic<THandle> FSignalHandle{-1};     // read by WriteOutPending
  std::atomic<size_t> FLength{0};             // bytes in the buffer
  std::atomic<size_t> FTaken{0};              // of them, those a stream has taken
  std::atomic<const char*> FAround{nullptr};  // a unit being written around the buffer
  std::atomic<size_t> FAroundLength{0};
  std::atomic<size_t> FAroundTaken{0};   // of it, the bytes a stream has taken
  std::atomic<int64_t> FBufferStart{0};  // file offset of the buffer's first byte
  int64_t FFloor = 0;                    // no cut back goes below this size
  bool FCutsBack = false;  // a stream that is a regular file: a failed write's part unit cut off
  std::atomic<uint64_t> FUnits{0};     // units written (less those a failed write lost)
  std::atomic<uint64_t> FUnitsOut{0};  // of them, those before the buffer
  std::atomic<uint64_t> FMarkBase{0};  // First's FUnits when the marks were last cleared
  std::atomic<bool> FDropNext{false};  // the next unit is the copy of a unit First lost
  int FKeptError = 0;                  // a failure of a quiet write-out, raised later
};

// Kind of a folder entry after following symbolic links.
enum class TEntryKind { File, Folder, Special, Dangling };

struct TFolderEntry {
  const char* Name;  // valid during the callback only
  TEntryKind Kind;
  bool IsLink;  // the entry itself is a symbolic link
  // Hidden by the system's rule (a leading '.'; the hidden or system attribute).
  bool Hidden = false;
};

// Calls Visit for every entry of Folder except "." and "..", in readdir order. Returns false when
// the folder cannot be opened or read to its end, with the system's message in Error when given.
bool ListFolder(const std::string& Folder, const std::function<void(const TFolderEntry&)>& Visit,
                std::string* Error = nullptr);

// Calls Visit for every entry of Folder (ending in a path delimiter, or "") whose name matches
// Mask by the system's own rules, in the order the system returns them; false when the folder
// cannot be searched or read to its end, with the system's message in Error when given. POSIX: '*'
// and '?', case-sensitive; Windows: the directory search's own.
bool SearchFolder(const std::string& Folder, const std::string& Mask,
                  const std::function<void(const TFolderEntry&)>& Visit,
                  std::string* Error = nullptr);

// The identity of a folder: its device and file number (volume and file index on Windows).
struct TFolderId {
  uint64_t Device = 0, Number = 0;
  bool operator==(const TFolderId&) const = default;
};

// A folder the tree walk holds open while it lists it and opens its sub-folders. A sub-folder is
// opened through its parent without following a link, so one swapped for a link to a folder
// outside the tree after its parent was listed is refused, not entered. POSIX: a descriptor,
// sub-folders opened relative to it; Windows: a handle without delete sharing, which keeps the
// folder from being renamed or replaced while it is held, so its path keeps naming it.
class TWalkFolder {
public:
  enum TOpened { Opened, NotFolder, Failed };
  TWalkFolder() = default;
  TWalkFolder(const TWalkFolder&) = delete;
  TWalkFolder& operator=(const TWalkFolder&) = delete;
  TWalkFolder(TWalkFolder&& Other) noexcept;
  TWalkFolder& operator=(TWalkFolder&& Other) noexcept;
  ~TWalkFolder() { Close(); }
  // Opens the folder Path names. FollowLink: Path itself may be a link (the user named it);
  // otherwise a link there gives NotFolder. Failed carries the system's message in Error; an open
  // refused for lack of descriptors or memory raises TResourceShortage.
  TOpened Open(const std::string& Path, bool FollowLink, std::string* Error);
  // Opens entry Name of Parent (open) as a folder without following it, as Open does; Path is
  // Parent's path joined with Name.
  TOpened OpenChild(const TWalkFolder& Parent, const std::string& Name, const std::string& Path,
                    std::string* Error);
  // Calls Visit for every entry whose name matches Mask, as SearchFolder does for Path, this
  // folder's path ending in a delimiter; may be called again for another mask.
  bool Search(const std::string& Path, const std::string& Mask,
              const std::function<void(const TFolderEntry&)>& Visit, std::string* Error);
  // True when this folder's parent ("..") is the folder Id (always on Windows, where the walk
  // holds the parent open).
  bool ParentIs(const TFolderId& Id) const;
  TFolderId Id() const { return FId; }
  bool IsOpen() const { return FHandle != -1; }
  void Close();

private:
  friend class TFolderShare;
  THandle FHandle = -1;
  void* FList = nullptr;  // POSIX: the DIR the listing reads, which owns FHandle
  TFolderId FId;
};

// A folder a scan listed, held open so that the files found in it are opened by their names
// alone (TReadFile::OpenIn) however long after the listing, on any thread; shared by those files
// and closed with the last of them. Only while the descriptor limit leaves plenty: at most
// FolderShareBudget exist at once, none where the limit is below 1,024, and none once an open
// was refused for lack of descriptors. Windows: none (files are opened by their paths).
class TFolderShare {
public:
  TFolderShare(const TFolderShare&) = delete;
  TFolderShare& operator=(const TFolderShare&) = delete;
  ~TFolderShare();
  // A share of Folder (open), or null when none can be had.
  static std::shared_ptr<const TFolderShare> Of(const TWalkFolder& Folder);
  THandle Handle() const { return FHandle; }

private:
  explicit TFolderShare(THandle Handle) : FHandle(Handle) {}
  THandle FHandle;
};

inline constexpr int FolderShareBudget = 256;

// Windows: a folder's path names it only while the folder is held open (the walk keeps every
// ancestor of the folder it lists open). POSIX: sub-folders are reached through their parent's
// descriptor, so an ancestor is held only while a sub-folder of it is still to be opened.
#ifdef _WIN32
inline constexpr bool WalkHoldsAncestors = true;
#else
inline constexpr bool WalkHoldsAncestors = false;
#endif

// POSIX only: true when Name matches Mask as SearchFolder matches there ('*' any run, '?' one
// character, every other character itself, case-sensitively; "*.*" matches every name). A
// character is a UTF-8 sequence, or a single byte where no valid sequence starts.
bool MatchesMask(std::string_view Name, std::string_view Mask);

// The name by which to open a file the folder scan found (a folder it searched joined with a
// name the search returned; never a name the user typed). On Windows the \\?\ form of that
// full path when its plain form would reach something else: a device (the scan may find files
// named aux.c, nul.txt or com1.log, which NTFS holds when made through WSL or Git) or, for a name
// ending in '.' or ' ', a file without them. Otherwise, and on POSIX, Path itself.
std::string FoundEntryPath(const std::string& Path);

// True when C separates path components ('/'; on Windows '\\' too).
bool IsPathDelimiter(char C);

// The delimiter this system writes between path components ('/'; '\\' on Windows).
char PathDelimiter();

// True when C begins a command-line option ('-'; on Windows '/' too).
bool IsOptionPrefix(char C);

// UTF-16 text in Bytes (big- or little-endian, no byte-order mark) as UTF-8; unpaired surrogates
// and an odd final byte become U+FFFD.
std::string Utf16BytesToUtf8(std::string_view Bytes, bool BigEndian);

#ifdef _WIN32
// Windows only: the UTF-8 names the program holds and the UTF-16 the system speaks. Lone
// surrogates, which Windows names may hold, travel in their three-byte form both ways.
// UTF-8 form of a UTF-16 text.
std::string Utf16ToUtf8(std::wstring_view Text);
// UTF-16 form of a UTF-8 text; false when the text is not such UTF-8 or holds a NUL.
bool Utf8ToUtf16(std::string_view Text, std::wstring& Out);
#endif

// Text of a file without a byte-order mark as UTF-8: unchanged on POSIX; on Windows unchanged
// when it is valid UTF-8, otherwise converted from the ANSI code page.
std::string UnmarkedTextToUtf8(std::string Bytes);

// Writes UTF-8 Text to stdout or stderr as the system shows it (on a Windows console through
// WriteConsoleW); false with errno set when the write fails.
bool WriteStdStream(std::FILE* Stream, std::string_view Text);

struct TDateTime {
  int Year, Month, Day, Hour, Minute, Second;
};

// The local date and time now.
TDateTime LocalNow();

// Lets a write past the file-size limit (ulimit -f) fail with "File too large" instead of
// ending the program by a signal, so the failure takes the path a full disk takes; call first.
void LetWritesPastTheSizeLimitFail();

// Puts a read-only /dev/null on standard input, output or error where one is closed, so a file
// the program opens can never take its place; writes to a closed stream still fail.
void GuardStandardHandles();

// Has large memory blocks mapped on their own, so that growing and freeing them (a long log, a
// long list) leaves no holes in the heap that the process keeps; call once at start.
void KeepLargeBlocksApart();

// Has threads share the process's heap instead of each reserving one of its own (64 MiB of
// address space apiece with glibc), so that many hashing threads fit a small address-space
// limit; call before starting them.
void ShareHeapAmongThreads();

// The address space this process may still map: its limit (ulimit -v) less what it maps now,
// SIZE_MAX without a limit. On Windows the user address space left, which a 64-bit process
// does not run short of.
size_t AddressSpaceLeft();

// True when standard output (Stream 1) or standard error (Stream 2) is a terminal.
bool IsTerminal(int Stream);

// From now on an interruption (Ctrl-C, a termination request, a hang-up, a quit request, a
// broken pipe; on Windows also closing the console, logging off and shutting down) first writes
// out the buffers of Outputs in their order, then Text to standard error when *Pending is true,
// then ends the program as that signal does (SIGQUIT with its core dump). While they are
// registered, whatever their buffers hold is also written out within about a second. Signals
// that were ignored when the program started stay ignored. Outputs are used on the calling thread
// only; an empty list lets go of the files.
void SetInterruptCleanup(std::initializer_list<TWriteFile*> Outputs,
                         const std::atomic<bool>* Pending, const char* Text);

// The CPUs this process may run on (its affinity mask where the system has one); at least 1.
int UsableCpuCount();

// Runs Body with the interruption signals blocked on the calling thread, so that the threads
// Body starts never take them and the program's handler runs on the thread that started them.
void WithInterruptsBlocked(const std::function<void()>& Body);

// Runs Body on a new detached thread with that stack size; throws std::system_error on failure.
void StartDetachedThread(std::function<void()> Body, size_t StackSize);

// A thread with a stack of a chosen size, waited for by Join or by the destructor. Once joined,
// its stack's memory is given back to the system (POSIX: a mapping of its own, which the C
// library would otherwise keep for later threads; one the C library maps where the runtime's
// thread-local storage does not fit in it, as under ThreadSanitizer).
class TJoinableThread {
public:
  TJoinableThread() = default;
  TJoinableThread(const TJoinableThread&) = delete;
  TJoinableThread& operator=(const TJoinableThread&) = delete;
  ~TJoinableThread() { Join(); }
  // Runs Body on a new thread with a stack of StackSize bytes; false, with nothing started, when
  // the system cannot start one (no memory, no thread left). Body must not throw.
  bool Start(std::function<void()> Body, size_t StackSize) noexcept;
  void Join() noexcept;  // waits for the thread's end; nothing when none was started
private:
  uintptr_t FId = 0;
  bool FRunning = false;
  std::unique_ptr<std::function<void()>> FBody;
  void* FStack = nullptr;  // POSIX: the stack's mapping, guard page included
  size_t FStackBytes = 0;
};

}  // namespace platform
