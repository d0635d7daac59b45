// Compact stores for the window's long lists.
#include "textstore.h"

#include <cstring>

namespace {

// Lengths take 7 bits per byte, lowest first, with the top bit set on all but the last byte: 300
// is stored as AC 02. This count must match what PutLength writes, as Add reserves space by it.
size_t LengthBytes(size_t Length) {
  size_t Bytes = 1;
  while (Length >= 0x80) {
    Length >>= 7;
    ++Bytes;
  }
  return Bytes;
}

char* PutLength(char* Out, size_t Length) {
  while (Length >= 0x80) {
    *Out++ = static_cast<char>((Length & 0x7F) | 0x80);
    Length >>= 7;
  }
  *Out++ = static_cast<char>(Length);
  return Out;
}

const char* GetLength(const char* In, size_t& Length) {
  Length = 0;
  for (unsigned Shift = 0;; Shift += 7) {
    const auto Byte = static_cast<unsigned char>(*In++);
    Length |= static_cast<size_t>(Byte & 0x7F) << Shift;
    if (Byte < 0x80) return In;
  }
}

}  // namespace

uint64_t TTextArena::Add(std::string_view Text) { return Add({Text}); }

uint64_t TTextArena::Add(std::initializer_list<std::string_view> Texts) {
  uint64_t Size = 0;
  for (std::string_view Text : Texts) Size += LengthBytes(Text.size()) + Text.size();
  // Texts of one call are never split between blocks, so Next can step from one to the following.
  if (FEnd + Size > FLimit) {
    // A new block, of as many 1 MiB steps as the texts need; the rest of the old one stays unused.
    const uint64_t Steps = (Size + SlotSize - 1) / SlotSize;  // Size is at least 1
    FBlocks.push_back(std::make_unique_for_overwrite<char[]>(Steps * SlotSize));
    FEnd = static_cast<uint64_t>(FSlots.size()) << SlotBits;
    // Each step gets its own slot entry, so a position's upper bits still find its address inside
    // a larger block.
    for (uint64_t Step = 0; Step < Steps; ++Step)
      FSlots.push_back(FBlocks.back().get() + Step * SlotSize);
    FLimit = FEnd + Steps * SlotSize;
  }
  const uint64_t Position = FEnd;
  char* Out = Address(Position);
  for (std::string_view Text : Texts) {
    Out = PutLength(Out, Text.size());
    // An empty view may hold a null pointer, which memcpy must not be given.
    if (!Text.empty()) std::memcpy(Out, Text.data(), Text.size());
    Out += Text.size();
  }
  FEnd += Size;
  return Position;
}

std::string_view TTextArena::At(uint64_t Position) const {
  size_t Length;
  const char* Text = GetLength(Address(Position), Length);
  return {Text, Length};
}

// Meaningful only while another text of the same Add call follows. For "abc" at 10 the result is
// 10 + 1 + 3 = 14.
uint64_t TTextArena::Next(uint64_t Position) const {
  size_t Length;
  const char* Text = GetLength(Address(Position), Length);
  return Position + static_cast<uint64_t>(Text - Address(Position)) + Length;
}

void TTextArena::Clear() {
  std::vector<char*>().swap(FSlots);
  std::vector<std::unique_ptr<char[]>>().swap(FBlocks);
  FEnd = FLimit = 0;
}
