// The buffer whole-file digests read through: one per thread, allocated on first use.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

// Bytes asked of the system per read by the KELM CRC and MD5: large reads halve the system
// calls of the old 64 KiB blocks, while 256 KiB still lets the digest find the bytes in cache.
inline constexpr size_t FileReadBlock = 256 * 1024;

// This thread's read buffer of FileReadBlock bytes on a cache-line boundary (the digests' wide
// loads then never straddle two lines), kept for the thread's life.
inline unsigned char* ThreadReadBuffer() {
  struct alignas(64) TBlock {
    unsigned char Bytes[FileReadBlock];
  };
  static thread_local std::unique_ptr<TBlock> Buffer;
  if (!Buffer) Buffer.reset(new TBlock);
  return Buffer->Bytes;
}

// Set by a hashing helper for its own thread: once the flag turns true nobody will take the
// file's result, so the KELM CRC and MD5, which have no stop of their own, end the file early.
inline thread_local const std::atomic<bool>* ThreadAbandonFlag = nullptr;

// True when this thread's current file is no longer wanted.
inline bool ThreadAbandoned() {
  return ThreadAbandonFlag != nullptr && ThreadAbandonFlag->load(std::memory_order_relaxed);
}
