// TWriteFile's core on every system: the buffer and its units, a unit too large for it, the
// write-outs, cutting a file back to its last whole unit after a failed write, the file that
// follows another, and closing. The system's side (the raw write, waiting for a stream's room,
// what guards a change, the interruption's write-out of a stream) is in posix_output.cpp and
// windows_output.cpp. Everything here that an interruption reaches (WriteOutPendingFile,
// CutToWholeUnits) allocates nothing and takes no lock.
#include "platform/write_file.h"

#include "platform/output_units.h"
#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform {

TWriteFile::~TWriteFile() {
  try {
    Close();
  } catch (...) {
    // Closing on an error path: the failure that got us here is the one reported.
  }
}

void TWriteFile::Reopen(const std::string& Name) {
  try {
    Close();
  } catch (...) {
  }
  FName = Name;
  FError.clear();
}

void TWriteFile::Adopt(THandle H, bool Owns, bool Stream, bool Immediate, bool MayFill) {
  ResetBuffer();
  FOwnsHandle = Owns;
  FStream = Stream;
  FImmediate = Immediate;
  FMayFill = MayFill;
  FKeptError = 0;
  FCutsBack = false;
  FHandle = H;
  FSignalHandle = H;
}

void TWriteFile::AdoptStandardFile(THandle H, int64_t Offset, int64_t Floor) {
  Adopt(H, false, false, false, false);
  FBufferStart = Offset;
  FFloor = Floor;
}

void TWriteFile::WriteAll(const char* P, size_t Count) {
  int Code = 0;
  if (!WriteRaw(P, Count, Code)) RaiseOutputError(Code, FName);
}

void TWriteFile::RaiseKept() {
  if (FKeptError == 0) return;
  const int Code = FKeptError;
  FKeptError = 0;
  RaiseOutputError(Code, FName);
}

// The buffer is only appended to between write-outs, and its length is published after the
// bytes, so an interruption at any point finds whole units in it. What already reached a file
// is told by the file's own offset; what a stream took, by FTaken (FAroundTaken).
bool TWriteFile::BufferUnit(const char* P, size_t Count) {
  if (Count == 0 || FDropNext.exchange(false)) return false;
  if (FFollower && FFollower->FirstUnitMarkedAtEnd()) FFollower->FlushNested();
  if (FLength + Count > WriteBufferSize) FlushNested();
  if (Count >= WriteBufferSize) {
    if (FFirst) FFirst->FlushNested();
    WriteAround(P, Count);
    return false;
  }
  const size_t Length = FLength;
  std::memcpy(FBuffer.get() + Length, P, Count);
  NoteUnit(Length + Count);
  std::atomic_signal_fence(std::memory_order_release);
  FLength = Length + Count;
  return Length == 0;
}

// The unit counts once it is whole in the file: a failure loses no unit the follower copied.
void TWriteFile::WriteAround(const char* P, size_t Count) {
  FAroundLength = Count;
  FAroundTaken = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  FAround = P;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  int Code = 0;
  const bool Ok = Send(P, Count, FAroundTaken, nullptr, Code);
  if (!Ok && (!FStream || FCutsBack)) KeepWholeUnits();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  FAround = nullptr;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (!Ok) RaiseOutputError(Code, FName);
  FBufferStart += static_cast<int64_t>(Count);
  NoteUnit(0);
  FUnitsOut = FUnits.load();
  ClearMarks();
}

bool TWriteFile::WriteBuffer(int& Code) {
  const size_t Length = FLength;
  const bool Ok = Send(FBuffer.get(), Length, FTaken, FUnitEnds.get(), Code);
  if (!Ok && !FStream) {
    KeepWholeUnits();
    return false;
  }
  if (!Ok && FCutsBack) KeepWholeUnits();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  FLength = 0;  // a failed write of a stream is not retried on close
  std::atomic_signal_fence(std::memory_order_seq_cst);
  FTaken = 0;
  if (Ok) FBufferStart += static_cast<int64_t>(Length);
  ClearBits(FUnitEnds.get(), 0, Length);
  FUnits = Ok ? FUnits.load() : FUnitsOut.load();
  FUnitsOut = FUnits.load();
  ClearMarks();
  return Ok;
}

// An interruption finds the file and the buffer as they were before or as they are after: the
// caller (KeepWholeUnits) holds it off or holds the output lock.
void TWriteFile::CutToWholeUnits() {
  if (FStream) {
    // A stream tells what it took, not where: only the part of a unit it took is cut off.
    if (FCutsBack) CutPartOff(FHandle, FAround ? FAroundTaken.load() : PartOfUnitTaken(FTaken));
    return;
  }
  const THandle H = FHandle;
  const int64_t Start = FBufferStart;
  const size_t Length = FLength;
  const int64_t Position = OutputPosition(H);
  size_t Written = 0;
  if (Position > Start)
    Written = static_cast<uint64_t>(Position - Start) < Length
                  ? static_cast<size_t>(Position - Start)
                  : Length;
  const size_t Last = LastBit(FUnitEnds.get(), 0, Written);
  const size_t Keep = Last == NoBit ? 0 : Last + 1;
  // What the file held before it was taken stays, whatever was written over it.
  const int64_t End = std::max(Start + static_cast<int64_t>(Keep), FFloor);
  CutOutputBack(H, Position, End);
  const uint64_t Kept = FUnitsOut + CountBits(FUnitEnds.get(), Keep);
  FLength = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  FTaken = 0;
  FBufferStart = End;
  ClearBits(FUnitEnds.get(), 0, Length);
  FUnits = Kept;
  FUnitsOut = Kept;
  ClearMarks();
  if (FFollower) FFollower->DropCopiesAfter(Kept);
}

size_t TWriteFile::PartOfUnitTaken(size_t Taken) const {
  const size_t Last = LastBit(FUnitEnds.get(), 0, Taken);
  return Taken - (Last == NoBit ? 0 : Last + 1);
}

// The part lies just before the offset, where the failed write left it; other writers of the
// same open file (a shell's group of commands) only append around whole writes of ours.
void TWriteFile::CutPartOff(THandle H, size_t Part) {
  if (Part == 0) return;
  const int64_t Position = OutputPosition(H);
  if (Position < 0) return;
  CutOutputBack(H, Position, std::max(Position - static_cast<int64_t>(Part), FFloor));
}

void TWriteFile::FlushOwn() {
  if (FHandle == -1 || FLength == 0) return;
  int Code = 0;
  if (!WriteBuffer(Code)) RaiseOutputError(Code, FName);
}

void TWriteFile::FlushChain() {
  if (FFirst) FFirst->FlushNested();
  RaiseKept();
  FlushOwn();
}

void TWriteFile::Flush() {
  if (FHandle == -1) return;
  TChangeGuard Guard(FRegistered);
  FlushChain();
}

void TWriteFile::WriteOutQuietly() {
  if (FFirst) FFirst->WriteOutQuietly();
  if (FHandle == -1 || FKeptError != 0 || FLength == 0) return;
  int Code = 0;
  if (!WriteBuffer(Code)) FKeptError = Code;
}

// An interruption's write-out of a file: what the buffer (or a unit written around it) holds
// beyond the file's offset. While a unit is written around the buffer, the buffer is empty.
void TWriteFile::WriteOutPendingFile(THandle H) {
  const char* Around = FAround;
  std::atomic_signal_fence(std::memory_order_acquire);
  const int64_t Position = OutputPosition(H);
  if (Position < 0 || Position < FBufferStart) return;
  size_t Done = static_cast<size_t>(Position - FBufferStart);
  const char* Data = Around ? Around : FBuffer.get();
  const size_t Length = Around ? FAroundLength.load() : FLength.load();
  while (Done < Length) {
    const int64_t N = WriteOnce(H, Data + Done, Length - Done);
    if (N <= 0) {
      KeepWholeUnits();
      return;
    }
    Done += static_cast<size_t>(N);
  }
}

void TWriteFile::Close() {
  if (FHandle == -1) return;
  TChangeGuard Guard(FRegistered);
  auto LetGo = [&] {
    FSignalHandle = -1;
    const THandle H = FHandle;
    FHandle = -1;
    return FOwnsHandle ? CloseOutput(H) : 0;
  };
  try {
    FlushChain();
  } catch (...) {
    LetGo();
    throw;
  }
  if (const int Code = LetGo(); Code != 0) RaiseOutputError(Code, FName);
}

}  // namespace platform
