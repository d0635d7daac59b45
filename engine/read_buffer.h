// The buffer whole-file digests read through: one per thread, allocated on first use.
#pragma once

#ifndef SUMBRIX_ENGINE_INTERNALS
#error "an internal header of engine: include its public headers instead"
#endif

#include <cstddef>

// Bytes asked of the system per read by the KELM CRC and MD5: large reads halve the system
// calls of the old 64 KiB blocks, while 256 KiB still lets the digest find the bytes in cache.
inline constexpr size_t FileReadBlock = 256 * 1024;

struct alignas(64) TReadBlock {
  unsigned char Bytes[FileReadBlock];
};

// This thread's block; a plain pointer, so that no thread-exit destructor is registered (with
// MinGW's threads such a registration made the process hang in its exit).
inline thread_local TReadBlock* ThreadReadBlock = nullptr;

// This thread's read buffer of FileReadBlock bytes on a cache-line boundary (the digests' wide
// loads then never straddle two lines), kept until ReleaseThreadReadBuffer or the process's end.
inline unsigned char* ThreadReadBuffer() {
  if (!ThreadReadBlock) ThreadReadBlock = new TReadBlock;
  return ThreadReadBlock->Bytes;
}

// Frees this thread's read buffer, if any; the next ThreadReadBuffer makes a new one.
inline void ReleaseThreadReadBuffer() {
  delete ThreadReadBlock;
  ThreadReadBlock = nullptr;
}

// Frees the thread's read buffer when a thread's body ends, on every path.
class TThreadReadBufferScope {
public:
  TThreadReadBufferScope() = default;
  ~TThreadReadBufferScope() { ReleaseThreadReadBuffer(); }
  TThreadReadBufferScope(const TThreadReadBufferScope&) = delete;
  TThreadReadBufferScope& operator=(const TThreadReadBufferScope&) = delete;
};
