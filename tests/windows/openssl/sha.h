// Test reference for the Windows build, where OpenSSL is absent: the few SHA-512 calls the
// digest tests use, as a plain textbook FIPS 180-4 implementation with OpenSSL's field names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct SHA512_CTX {
  uint64_t h[8];
  uint64_t Nl, Nh;
  unsigned char data[128];
  unsigned num;
};

namespace sha512_reference {

inline uint64_t Rotr(uint64_t X, int N) { return (X >> N) | (X << (64 - N)); }

inline void Block(SHA512_CTX* C, const unsigned char* P) {
  static const uint64_t K[80] = {
      0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc,
      0x3956c25bf348b538, 0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118,
      0xd807aa98a3030242, 0x12835b0145706fbe, 0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2,
      0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235, 0xc19bf174cf692694,
      0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
      0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5,
      0x983e5152ee66dfab, 0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4,
      0xc6e00bf33da88fc2, 0xd5a79147930aa725, 0x06ca6351e003826f, 0x142929670a0e6e70,
      0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed, 0x53380d139d95b3df,
      0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
      0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30,
      0xd192e819d6ef5218, 0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8,
      0x19a4c116b8d2d0c8, 0x1e376c085141ab53, 0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8,
      0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373, 0x682e6ff3d6b2b8a3,
      0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
      0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b,
      0xca273eceea26619c, 0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178,
      0x06f067aa72176fba, 0x0a637dc5a2c898a6, 0x113f9804bef90dae, 0x1b710b35131c471b,
      0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc, 0x431d67c49c100d4c,
      0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817};
  uint64_t W[80];
  for (int I = 0; I < 16; ++I) {
    W[I] = 0;
    for (int B = 0; B < 8; ++B) W[I] = (W[I] << 8) | P[8 * I + B];
  }
  for (int I = 16; I < 80; ++I) {
    const uint64_t S0 = Rotr(W[I - 15], 1) ^ Rotr(W[I - 15], 8) ^ (W[I - 15] >> 7);
    const uint64_t S1 = Rotr(W[I - 2], 19) ^ Rotr(W[I - 2], 61) ^ (W[I - 2] >> 6);
    W[I] = W[I - 16] + S0 + W[I - 7] + S1;
  }
  uint64_t A = C->h[0], B = C->h[1], Cc = C->h[2], D = C->h[3], E = C->h[4], F = C->h[5],
           G = C->h[6], H = C->h[7];
  for (int I = 0; I < 80; ++I) {
    const uint64_t T1 =
        H + (Rotr(E, 14) ^ Rotr(E, 18) ^ Rotr(E, 41)) + ((E & F) ^ (~E & G)) + K[I] + W[I];
    const uint64_t T2 = (Rotr(A, 28) ^ Rotr(A, 34) ^ Rotr(A, 39)) + ((A & B) ^ (A & Cc) ^ (B & Cc));
    H = G;
    G = F;
    F = E;
    E = D + T1;
    D = Cc;
    Cc = B;
    B = A;
    A = T1 + T2;
  }
  C->h[0] += A;
  C->h[1] += B;
  C->h[2] += Cc;
  C->h[3] += D;
  C->h[4] += E;
  C->h[5] += F;
  C->h[6] += G;
  C->h[7] += H;
}

}  // namespace sha512_reference

inline int SHA512_Init(SHA512_CTX* C) {
  static const uint64_t Iv[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                                 0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                                 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
  std::memcpy(C->h, Iv, sizeof Iv);
  C->Nl = C->Nh = 0;
  C->num = 0;
  return 1;
}

// Nl/Nh count bits, as OpenSSL's do.
inline int SHA512_Update(SHA512_CTX* C, const void* Data, size_t Len) {
  const auto* P = static_cast<const unsigned char*>(Data);
  const uint64_t Bits = static_cast<uint64_t>(Len) << 3;
  C->Nh += (static_cast<uint64_t>(Len) >> 61) + (C->Nl + Bits < C->Nl ? 1 : 0);
  C->Nl += Bits;
  while (Len > 0) {
    const size_t Take = Len < 128 - C->num ? Len : 128 - C->num;
    std::memcpy(C->data + C->num, P, Take);
    C->num += static_cast<unsigned>(Take);
    P += Take;
    Len -= Take;
    if (C->num == 128) {
      sha512_reference::Block(C, C->data);
      C->num = 0;
    }
  }
  return 1;
}

inline int SHA512_Final(unsigned char* Out, SHA512_CTX* C) {
  C->data[C->num++] = 0x80;
  if (C->num > 112) {
    std::memset(C->data + C->num, 0, 128 - C->num);
    sha512_reference::Block(C, C->data);
    C->num = 0;
  }
  std::memset(C->data + C->num, 0, 112 - C->num);
  for (int B = 0; B < 8; ++B) {
    C->data[112 + B] = static_cast<unsigned char>(C->Nh >> (56 - 8 * B));
    C->data[120 + B] = static_cast<unsigned char>(C->Nl >> (56 - 8 * B));
  }
  sha512_reference::Block(C, C->data);
  for (int I = 0; I < 8; ++I)
    for (int B = 0; B < 8; ++B)
      Out[8 * I + B] = static_cast<unsigned char>(C->h[I] >> (56 - 8 * B));
  return 1;
}
