// MD5 through OpenSSL's EVP interface.
#include "md5.h"

#include <openssl/evp.h>

// If allocation or initialisation fails, FState is left null, so a non-null FState is a context
// ready for Update.
TMd5::TMd5() {
  EVP_MD_CTX* Ctx = EVP_MD_CTX_new();
  if (Ctx != nullptr && EVP_DigestInit_ex(Ctx, EVP_md5(), nullptr) != 1) {
    EVP_MD_CTX_free(Ctx);
    Ctx = nullptr;
  }
  FState = Ctx;
}

TMd5::~TMd5() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(FState)); }

void TMd5::Update(const void* Data, size_t Count) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(FState), Data, Count);
}

void TMd5::Final(unsigned char (&Digest)[Md5DigestSize]) {
  // Out has room for OpenSSL's largest digest; just the first Md5DigestSize bytes are copied on.
  unsigned char Out[EVP_MAX_MD_SIZE];
  unsigned int Len = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(FState), Out, &Len);
  for (size_t I = 0; I < Md5DigestSize; ++I) Digest[I] = Out[I];
}
