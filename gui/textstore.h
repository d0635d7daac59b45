// Compact stores for the window's long lists: texts packed one after another into large blocks,
// each reached through one 64-bit position, so that a million log lines or result rows cost little
// more than their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Texts appended into blocks of at least 1 MiB; a text never spans two blocks. Each text is
// stored behind its length (a variable-length number), so a position alone gives it back.
class TTextArena {
public:
  // Stores Text and returns its position.
  uint64_t Add(std::string_view Text);
  // Stores the texts one after another and returns the position of the first; the others follow
  // it (Next gives the position after a text).
  uint64_t Add(std::initializer_list<std::string_view> Texts);
  // The text at Position, which Add returned (or Next gave).
  std::string_view At(uint64_t Position) const;
  // The position right after the text at Position.
  uint64_t Next(uint64_t Position) const;
  // Frees every block.
  void Clear();
  // Bytes of the blocks in use.
  size_t Capacity() const { return FSlots.size() << SlotBits; }

private:
  static constexpr unsigned SlotBits = 20;
  static constexpr uint64_t SlotSize = uint64_t(1) << SlotBits;
  char* Address(uint64_t Position) const {
    return FSlots[Position >> SlotBits] + (Position & (SlotSize - 1));
  }

  std::vector<std::unique_ptr<char[]>> FBlocks;
  std::vector<char*> FSlots;  // the address of each 1 MiB step of the positions
  uint64_t FEnd = 0;          // the next free position
  uint64_t FLimit = 0;        // the end of the current block
};

// Lines of text in arrival order, as UTF-8. A line may instead be stored as a reference (a number
// below 2^63) that the store's resolver turns into its text whenever it is read, so a long list
// whose texts are held elsewhere costs 8 bytes a line.
class TLineStore {
public:
  using TResolver = std::function<void(uint64_t Reference, std::string& Text)>;

  void Append(std::string_view Line) { FLines.push_back(FText.Add(Line)); }
  void AppendReference(uint64_t Reference) { FLines.push_back(Reference | ReferenceBit); }
  // How references read from now on; set it before the first reference is read.
  void SetResolver(TResolver Resolver) { FResolver = std::move(Resolver); }
  // Line Index: a view of the stored text, or of Scratch holding the text of a reference.
  std::string_view Get(size_t Index, std::string& Scratch) const {
    const uint64_t Word = FLines[Index];
    if (!(Word & ReferenceBit)) return FText.At(Word);
    Resolve(Word & ~ReferenceBit, Scratch);
    return Scratch;
  }
  // The text of Reference, in Text.
  void Resolve(uint64_t Reference, std::string& Text) const {
    Text.clear();
    if (FResolver) FResolver(Reference, Text);
  }
  size_t size() const { return FLines.size(); }
  bool empty() const { return FLines.empty(); }
  // Removes every line and the resolver.
  void Clear() {
    std::deque<uint64_t>().swap(FLines);
    FText.Clear();
    FResolver = nullptr;
  }

private:
  static constexpr uint64_t ReferenceBit = uint64_t(1) << 63;
  TTextArena FText;
  std::deque<uint64_t> FLines;
  TResolver FResolver;
};
