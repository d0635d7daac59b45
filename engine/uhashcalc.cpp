// The hash engine's per-file hashing: a file's token of each kind. MD5 (RFC 1321) comes from the
// system's library (md5.h); the KELM CRC and SHA-512 are the engine's own (kelmcrc.cpp, sha512.cpp).
#include "uhashcalc.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <system_error>

#include "kelmcrc.h"
#include "md5.h"
#include "read_buffer.h"
#include "sha512.h"

namespace {

char UpCase(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 32) : C; }

}  // namespace

// ---- hash kinds and per-file hashing ----

std::string HashName(THashAlgo Algo) {
  switch (Algo) {
    case haCRC: return "CRC";
    case haMD5: return "MD5";
    case haSHA512: return "SHA-512";
  }
  return "";
}

std::string BytesToHex(const void* Bytes, size_t Count) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  const auto* P = static_cast<const unsigned char*>(Bytes);
  std::string Hex(Count * 2, '0');
  for (size_t I = 0; I < Count; ++I) {
    Hex[2 * I] = Digits[P[I] >> 4];
    Hex[2 * I + 1] = Digits[P[I] & 15];
  }
  return Hex;
}

namespace {

// MD5 takes its input in blocks of 65536 bytes; a read delivers several at once.
constexpr size_t Md5Piece = 65536;

std::string Md5File(const std::string& FileName) {
  platform::TReadFile File;
  if (!File.Open(FileName)) return ResultError;
  TMd5 Md5;
  if (!Md5.Ready()) throw std::bad_alloc();  // the library could not get a state: not the file's fault
  unsigned char* const Buffer = ThreadReadBuffer();
  for (;;) {
    const size_t N = File.Read(Buffer, FileReadBlock);
    for (size_t Done = 0; Done < N; Done += Md5Piece) Md5.Update(Buffer + Done, std::min(Md5Piece, N - Done));
    if (N < FileReadBlock) break;
    if (ThreadAbandoned()) return "";
  }
  File.Close();
  unsigned char Digest[Md5DigestSize];
  Md5.Final(Digest);
  return BytesToHex(Digest, sizeof Digest);
}

}  // namespace

std::string Sha512File(const std::string& FileName, const THashProgressEvent& OnProgress,
                       const std::atomic<bool>* StopFlag) {
  platform::TReadFile File;
  if (!File.Open(FileName)) return ResultError;
  const int64_t BytesTotal = File.Size();
  int64_t BytesDone = 0;
  TSha512Context Ctx;
  Sha512Init(Ctx);
  unsigned char* const Buffer = ThreadReadBuffer();
  static_assert(FileReadBlock >= 0xFFFF);
  for (;;) {
    const size_t N = File.Read(Buffer, 0xFFFF);
    if (N > 0) {
      Sha512Update16(Ctx, Buffer, static_cast<uint16_t>(N));
      BytesDone += static_cast<int64_t>(N);
      if (OnProgress) OnProgress(FileName, BytesDone, BytesTotal);
    }
    if (StopFlag && StopFlag->load(std::memory_order_relaxed)) {
      File.Close();
      return "";
    }
    // A read that came back short has met the end of the file: asking again would return 0.
    if (N < 0xFFFF) break;
  }
  File.Close();
  TSha512Digest Digest;
  Sha512Final(Ctx, Digest);
  return BytesToHex(Digest, sizeof Digest);
}

std::string HashFile(THashAlgo Algo, const std::string& FileName,
                     const THashProgressEvent& OnProgress, const std::atomic<bool>* StopFlag) {
  if (Algo != haCRC && Algo != haMD5 && Algo != haSHA512) return ResultError;
  // The existence test also keeps every kind from opening a FIFO or a device.
  if (!platform::FileExists(FileName)) return ResultNotFound;
  return HashExistingFile(Algo, FileName, OnProgress, StopFlag);
}

std::string HashExistingFile(THashAlgo Algo, const std::string& FileName,
                             const THashProgressEvent& OnProgress, const std::atomic<bool>* StopFlag) {
  std::string Result;
  switch (Algo) {
    case haCRC: return CrcFile(FileName);
    case haMD5: Result = Md5File(FileName); break;
    case haSHA512: Result = Sha512File(FileName, OnProgress, StopFlag); break;
    default: return ResultError;
  }
  // A file that went away after it was found is reported as missing, not as unreadable.
  if (Result == ResultError && !platform::FileExists(FileName)) return ResultNotFound;
  return Result;
}

std::string FileSizeText(const std::string& FileName) {
  platform::TReadFile File;
  if (!File.Open(FileName)) return "";
  const int64_t Size = File.Size();
  File.Close();
  return std::to_string(Size);
}

bool ParseAlgoName(const std::string& Name, THashAlgo& Algo) {
  std::string S = Trim(Name);
  for (char& C : S) C = UpCase(C);
  if (S == "CRC") Algo = haCRC;
  else if (S == "MD5") Algo = haMD5;
  else if (S == "SHA512" || S == "SHA-512") Algo = haSHA512;
  else return false;
  return true;
}
