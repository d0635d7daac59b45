// The units of TWriteFile's buffer on every system: where each ends, how many reached the file,
// and which of a following file's units came after a unit of the file before it. No system call:
// write_file.cpp writes the bytes through each system's hooks, this keeps the count.
#include "platform/output_units.h"
#include "platform/platform.h"

#include <atomic>
#include <cstring>
#include <memory>

namespace platform {

void TWriteFile::WriteAfter(TWriteFile* First) {
  if (FFirst && FFirst->FFollower == this) FFirst->FFollower = nullptr;
  FFirst = First;
  if (!First) return;
  First->FFollower = this;
  if (!FMarks) FMarks = std::make_unique<uint64_t[]>(UnitMapWords);
  FDropNext = false;
  ClearMarks();
}

void TWriteFile::ResetBuffer() {
  if (!FBuffer) FBuffer = std::make_unique<char[]>(WriteBufferSize);
  if (!FUnitEnds)
    FUnitEnds = std::make_unique<uint64_t[]>(UnitMapWords);
  else
    ClearBits(FUnitEnds.get(), 0, WriteBufferSize);
  FLength = 0;
  FTaken = 0;
  FAround = nullptr;
  FBufferStart = 0;
  FFloor = 0;
  FUnits = 0;
  FUnitsOut = 0;
  FDropNext = false;
  ClearMarks();
  if (FFollower) FFollower->ClearMarks();
}

// The units the follower holds so far came before any unit First writes from now on.
void TWriteFile::ClearMarks() {
  if (!FMarks) return;
  ClearBits(FMarks.get(), 0, WriteBufferSize + 1);
  FMarkBase = FFirst ? FFirst->FUnits.load() : 0;
}

// Called before the unit is published in FLength, so an interruption sees it whole or not at all;
// the mark tells the follower that its next unit is this one's copy.
void TWriteFile::NoteUnit(size_t End) {
  if (End > 0) SetBit(FUnitEnds.get(), End - 1);
  FUnits = FUnits + 1;
  TWriteFile* Follower = FFollower;
  if (Follower && Follower->FMarks && Follower->FHandle != -1 && !Follower->FImmediate)
    SetBit(Follower->FMarks.get(), Follower->FLength);
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

bool TWriteFile::FirstUnitMarkedAtEnd() const {
  return FMarks && FHandle != -1 && TestBit(FMarks.get(), FLength);
}

// Marks are set in the order of First's units, so those of the units lost are the last ones.
void TWriteFile::DropCopiesAfter(uint64_t Kept) {
  if (!FMarks) return;
  const size_t Length = FLength;
  const uint64_t Base = FMarkBase;
  const size_t From =
      NthBit(FMarks.get(), Kept < Base ? 0 : static_cast<size_t>(Kept - Base), Length + 1);
  if (From == NoBit || From < FTaken) return;  // no copy of a lost unit, or one shown already
  char* Buffer = FBuffer.get();
  uint64_t* Ends = FUnitEnds.get();
  size_t To = From;
  for (size_t Start = From; Start < Length;) {
    const size_t Last = NextBit(Ends, Start, Length);
    if (Last == NoBit) break;
    const size_t End = Last + 1;
    ClearBits(Ends, Last, End);
    if (!TestBit(FMarks.get(), Start)) {
      std::memmove(Buffer + To, Buffer + Start, End - Start);
      To += End - Start;
      SetBit(Ends, To - 1);
    }
    Start = End;
  }
  if (TestBit(FMarks.get(), Length)) FDropNext = true;
  ClearBits(FMarks.get(), From, Length + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  FLength = To;
  FUnits = FUnitsOut + CountBits(Ends, To);
}

}  // namespace platform
