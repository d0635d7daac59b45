// Test reference for the Windows build, where OpenSSL is absent: EVP_Digest of SHA-512 and MD5
// through Windows CNG, a second implementation independent of the engine's own.
#pragma once

#include <windows.h>
#include <bcrypt.h>

#include <cstddef>

#define EVP_MAX_MD_SIZE 64

struct EVP_MD {
  const wchar_t* Algorithm;
};
struct ENGINE;

inline const EVP_MD* EVP_sha512() {
  static const EVP_MD Md{BCRYPT_SHA512_ALGORITHM};
  return &Md;
}

inline const EVP_MD* EVP_md5() {
  static const EVP_MD Md{BCRYPT_MD5_ALGORITHM};
  return &Md;
}

inline int EVP_Digest(const void* Data, size_t Count, unsigned char* Out, unsigned* Len,
                      const EVP_MD* Md, ENGINE*) {
  BCRYPT_ALG_HANDLE Alg = nullptr;
  if (BCryptOpenAlgorithmProvider(&Alg, Md->Algorithm, nullptr, 0) < 0) return 0;
  DWORD Size = 0, Got = 0;
  BCryptGetProperty(Alg, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&Size), sizeof Size, &Got, 0);
  const NTSTATUS Rc = BCryptHash(Alg, nullptr, 0, static_cast<PUCHAR>(const_cast<void*>(Data)),
                                 static_cast<ULONG>(Count), Out, Size);
  BCryptCloseAlgorithmProvider(Alg, 0);
  if (Len) *Len = Size;
  return Rc >= 0 ? 1 : 0;
}
