// The hash kinds and the outcome of hashing one file: which digests exist, their names, how the
// hashing of a file ended (THashResult), the states a run reports, and digests as hex text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

enum THashAlgo : int32_t { haCRC = 0, haMD5 = 1, haSHA512 = 2 };

// The state of a file's row or record, as the runs report it. A calculate run gives hsOK (a
// token was produced), hsMissing or hsError; a verify run gives hsGood (the token matched),
// hsBad, hsMissing or hsInvalid. hsOK says only that a file was hashed, hsGood that a hash was
// checked and found equal: the two never meet in one run.
enum THashState : int32_t {
  hsOK = 0,
  hsGood = 1,
  hsBad = 2,
  hsMissing = 3,
  hsInvalid = 4,
  hsError = 5
};

// How the hashing of one file ended.
enum class THashEnd : uint8_t {
  Hashed,    // the token was produced
  NotFound,  // no such file (for the KELM CRC also a file that cannot be opened)
  Error,     // the file exists but cannot be opened, or the kind is none of the three
  Stopped,   // a SHA-512 hash stopped, or any hash abandoned: no token
};

// The outcome of hashing one file: how it ended, and its token (upper case) when it was hashed.
// Its text in a record or a row ("NOT FOUND", "ERROR") is ResultText's (hashrun.h).
struct THashResult {
  THashEnd End = THashEnd::Error;
  std::string Token;  // empty unless End is Hashed
  // The system's reason an existing file could not be opened (NotFound or Error); empty otherwise.
  std::error_code OpenError = {};
};

// The state a calculate run reports for an outcome: hsOK for a token, hsMissing, or hsError (a
// file that cannot be opened, an unknown kind, a stopped hash).
THashState CalculateState(THashEnd End);

// "CRC", "MD5" or "SHA-512".
std::string HashName(THashAlgo Algo);
// Two upper-case hex digits per byte, high nibble first.
std::string BytesToHex(const void* Bytes, size_t Count);
// Algorithm of an option's name ("crc", "MD5", "sha-512" ...); false leaves Algo unchanged.
bool ParseAlgoName(const std::string& Name, THashAlgo& Algo);
