// The digests a file is read into, one per hash kind: each takes every block read, in order, and
// then gives the file's token. The kinds' table (hashkinds.h) names each kind's factory.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class TFileDigest {
public:
  virtual ~TFileDigest() = default;
  virtual void Update(const unsigned char* Data, size_t Count) = 0;  // any Count
  virtual std::string Final() = 0;  // the token, upper case; once, after the last Update
};

// Makes a fresh digest of one kind; raises std::bad_alloc, or TDigestShortage (hashfile.h) when
// the digest library cannot make its state.
using TDigestFactory = std::unique_ptr<TFileDigest>();

std::unique_ptr<TFileDigest> MakeCrcDigest();     // the KELM CRC token
std::unique_ptr<TFileDigest> MakeMd5Digest();     // MD5 from the system's library
std::unique_ptr<TFileDigest> MakeSha512Digest();  // SHA-512 on the kernels in use
