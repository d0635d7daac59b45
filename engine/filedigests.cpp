// The file digests: the KELM CRC, MD5 and SHA-512 each fed in the pieces its routine takes.
#include "filedigests.h"

#include <algorithm>
#include <cstdint>

#include "digest/kelmcrc.h"
#include "digest/md5.h"
#include "digest/sha512.h"
#include "hashfile.h"
#include "hashkinds.h"

namespace {

class TCrcDigest final : public TFileDigest {
public:
  void Update(const unsigned char* Data, size_t Count) override {
    // CrcUpdate takes a 16-bit count: a read is folded in pieces.
    constexpr size_t Piece = 0x8000;
    for (size_t Done = 0; Done < Count; Done += Piece)
      FCrc = CrcUpdate(Data + Done, static_cast<uint16_t>(std::min(Piece, Count - Done)), FCrc);
  }
  std::string Final() override { return CrcTag + CrcToText(FCrc); }

private:
  uint16_t FCrc = 0;
};

class TMd5Digest final : public TFileDigest {
public:
  TMd5Digest() {
    if (!FMd5.Ready()) throw TDigestShortage();
  }
  void Update(const unsigned char* Data, size_t Count) override {
    // MD5 takes its input in blocks of 65536 bytes; a read delivers several at once.
    constexpr size_t Piece = 65536;
    for (size_t Done = 0; Done < Count; Done += Piece)
      FMd5.Update(Data + Done, std::min(Piece, Count - Done));
  }
  std::string Final() override {
    unsigned char Digest[Md5DigestSize];
    FMd5.Final(Digest);
    return BytesToHex(Digest, sizeof Digest);
  }

private:
  TMd5 FMd5;
};

class TSha512FileDigest final : public TFileDigest {
public:
  TSha512FileDigest() { Sha512Init(FCtx); }
  void Update(const unsigned char* Data, size_t Count) override {
    // Sha512Update16 takes a 16-bit count: a read is absorbed in pieces of whole blocks.
    constexpr size_t Piece = 0x8000;
    for (size_t Done = 0; Done < Count; Done += Piece)
      Sha512Update16(FCtx, Data + Done, static_cast<uint16_t>(std::min(Piece, Count - Done)));
  }
  std::string Final() override {
    TSha512Digest Digest;
    Sha512Final(FCtx, Digest);
    return BytesToHex(Digest, sizeof Digest);
  }

private:
  TSha512Context FCtx;
};

}  // namespace

std::unique_ptr<TFileDigest> MakeCrcDigest() { return std::make_unique<TCrcDigest>(); }
std::unique_ptr<TFileDigest> MakeMd5Digest() { return std::make_unique<TMd5Digest>(); }
std::unique_ptr<TFileDigest> MakeSha512Digest() { return std::make_unique<TSha512FileDigest>(); }
