// MD5 through Windows CNG (bcrypt): one hash object per digest on the shared MD5 provider.
// The one file of the digests that includes a system header: MD5 comes from the system's
// library on each system, and on Windows that library's header needs windows.h. The definitions
// Windows' headers want are set on this file alone (CMakeLists.txt).
#include "md5.h"

#include <windows.h>
#include <bcrypt.h>

namespace {

// The provider is opened once and kept for the life of the process.
BCRYPT_ALG_HANDLE Md5Provider() {
  static BCRYPT_ALG_HANDLE Provider = [] {
    BCRYPT_ALG_HANDLE H = nullptr;
    if (BCryptOpenAlgorithmProvider(&H, BCRYPT_MD5_ALGORITHM, nullptr, 0) < 0) H = nullptr;
    return H;
  }();
  return Provider;
}

}  // namespace

TMd5::TMd5() {
  BCRYPT_ALG_HANDLE Alg = Md5Provider();
  BCRYPT_HASH_HANDLE Hash = nullptr;
  if (Alg != nullptr && BCryptCreateHash(Alg, &Hash, nullptr, 0, nullptr, 0, 0) >= 0) FState = Hash;
}

TMd5::~TMd5() {
  if (FState != nullptr) BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(FState));
}

void TMd5::Update(const void* Data, size_t Count) {
  auto* P = static_cast<unsigned char*>(const_cast<void*>(Data));
  while (Count > 0) {  // the call takes a 32-bit count
    const ULONG N = Count > 0x40000000 ? 0x40000000 : static_cast<ULONG>(Count);
    BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(FState), P, N, 0);
    P += N;
    Count -= N;
  }
}

void TMd5::Final(unsigned char (&Digest)[Md5DigestSize]) {
  BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(FState), Digest, Md5DigestSize, 0);
}
