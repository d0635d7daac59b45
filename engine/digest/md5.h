// MD5 (RFC 1321) from the system's library: OpenSSL's EVP on POSIX, CNG (bcrypt) on Windows.
#pragma once

#include <cstddef>

inline constexpr size_t Md5DigestSize = 16;

// One MD5 digest fed incrementally; the library's state is freed with the object.
class TMd5 {
public:
  TMd5();
  TMd5(const TMd5&) = delete;
  TMd5& operator=(const TMd5&) = delete;
  ~TMd5();
  bool Ready() const { return FState != nullptr; }  // false when the library could not start one
  void Update(const void* Data, size_t Count);
  void Final(unsigned char (&Digest)[Md5DigestSize]);  // once, after the last Update
private:
  void* FState = nullptr;
};
