// What TWriteFile's files (write_file.cpp, output_units.cpp and each system's) share about its
// buffer: its size and the bit maps over its positions (where units end; where units of the file
// written before came). Plain computation without allocation, so an interruption handler may use
// it.
#pragma once

#ifndef SUMBRIX_PLATFORM_INTERNALS
#error "an internal header of engine/platform: include its public headers instead"
#endif

#include <bit>
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr size_t WriteBufferSize = 65536;
// Words of a map with one bit for each position 0 to WriteBufferSize, both included.
constexpr size_t UnitMapWords = WriteBufferSize / 64 + 1;
constexpr size_t NoBit = SIZE_MAX;

inline void SetBit(uint64_t* Map, size_t Bit) { Map[Bit / 64] |= uint64_t{1} << (Bit % 64); }

inline bool TestBit(const uint64_t* Map, size_t Bit) {
  return (Map[Bit / 64] >> (Bit % 64) & 1) != 0;
}

// Clears the bits From to To, To excluded.
inline void ClearBits(uint64_t* Map, size_t From, size_t To) {
  for (; From < To && From % 64 != 0; ++From) Map[From / 64] &= ~(uint64_t{1} << (From % 64));
  for (; From + 64 <= To; From += 64) Map[From / 64] = 0;
  for (; From < To; ++From) Map[From / 64] &= ~(uint64_t{1} << (From % 64));
}

// How many bits below To are set.
inline size_t CountBits(const uint64_t* Map, size_t To) {
  size_t N = 0;
  for (size_t W = 0; W < To / 64; ++W) N += static_cast<size_t>(std::popcount(Map[W]));
  if (To % 64 != 0)
    N += static_cast<size_t>(std::popcount(Map[To / 64] & ((uint64_t{1} << (To % 64)) - 1)));
  return N;
}

// The highest bit set from From to To, To excluded; NoBit when none is.
inline size_t LastBit(const uint64_t* Map, size_t From, size_t To) {
  if (From >= To) return NoBit;
  size_t W = (To - 1) / 64;
  uint64_t Word = Map[W] & (~uint64_t{0} >> (63 - (To - 1) % 64));
  for (;;) {
    if (W == From / 64) Word &= ~uint64_t{0} << (From % 64);
    if (Word != 0) return W * 64 + 63 - static_cast<size_t>(std::countl_zero(Word));
    if (W == From / 64) return NoBit;
    Word = Map[--W];
  }
}

// The lowest bit set from From to To, To excluded; NoBit when none is.
inline size_t NextBit(const uint64_t* Map, size_t From, size_t To) {
  for (size_t W = From / 64; W * 64 < To; ++W) {
    uint64_t Word = Map[W];
    if (W == From / 64) Word &= ~uint64_t{0} << (From % 64);
    if (Word == 0) continue;
    const size_t Bit = W * 64 + static_cast<size_t>(std::countr_zero(Word));
    return Bit < To ? Bit : NoBit;
  }
  return NoBit;
}

// The bit set with index N (counted from 0) below To; NoBit when fewer are set.
inline size_t NthBit(const uint64_t* Map, size_t N, size_t To) {
  for (size_t W = 0; W * 64 < To; ++W) {
    uint64_t Word = Map[W];
    if (To - W * 64 < 64) Word &= (uint64_t{1} << (To - W * 64)) - 1;
    const size_t Set = static_cast<size_t>(std::popcount(Word));
    if (N >= Set) {
      N -= Set;
      continue;
    }
    for (; N > 0; --N) Word &= Word - 1;
    return W * 64 + static_cast<size_t>(std::countr_zero(Word));
  }
  return NoBit;
}

}  // namespace platform
