// The hash kinds and the words a run reports: which digests exist, their names, the states of
// a file's outcome, the result words that stand in a token's place, and digests as hex text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum THashAlgo : int32_t { haCRC = 0, haMD5 = 1, haSHA512 = 2 };

enum THashState : int32_t {
  hsOK = 0,
  hsGood = 1,
  hsBad = 2,
  hsMissing = 3,
  hsInvalid = 4,
  hsError = 5
};

inline constexpr const char* ResultNotFound = "NOT FOUND";
inline constexpr const char* ResultError = "ERROR";

// "CRC", "MD5" or "SHA-512".
std::string HashName(THashAlgo Algo);
// Two upper-case hex digits per byte, high nibble first.
std::string BytesToHex(const void* Bytes, size_t Count);
// Algorithm of an option's name ("crc", "MD5", "sha-512" ...); false leaves Algo unchanged.
bool ParseAlgoName(const std::string& Name, THashAlgo& Algo);
