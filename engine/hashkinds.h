// The hash kinds and the outcome of hashing one file: which digests exist, the one table of what
// differs between them (THashKind), how the hashing of a file ended (THashResult), the states a
// run reports, and digests as hex text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "digest/cpu_tiers.h"
#include "filedigests.h"

enum THashAlgo : int32_t { haCRC = 0, haMD5 = 1, haSHA512 = 2 };
// One past the last kind: HashKindTable holds a row for each kind below it.
inline constexpr int HashKindCount = haSHA512 + 1;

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

// What follows a token's prefix: decimal digits, or hexadecimal ones (written upper case, read in
// either case).
enum class TTokenDigits : uint8_t { Decimal, Hex };

// Everything that differs between the hash kinds: a row per kind. A field left out of a row is
// empty: no such spelling, prefix, tag or lanes.
struct THashKind {
  THashAlgo Algo;
  std::string_view Name;             // the display name (HashName)
  std::string_view Options[2] = {};  // the option's names in upper case (ParseAlgoName)
  // A token as written: Prefix, then Digits up to Length characters in all.
  std::string_view Prefix = {};
  size_t Length;
  TTokenDigits Digits;
  // A token read is of this kind when its Prefix begins it; a kind without a prefix takes a token
  // of Shortest to Longest characters (DetectHashAlgo: the rows in order, the first that fits).
  size_t Shortest = 0;
  size_t Longest = 0;
  // The tag of coreutils' "TAG (name) = hex" lines, whose kinds alone stand in its "hex  name"
  // lines; "" for a kind coreutils does not write.
  std::string_view Tag = {};
  // Reading a file: what an existing file that cannot be opened gives, whether the hash reports
  // progress within the file and obeys the stop flag, and the digest it is read into.
  THashEnd OpenFailure;
  bool Progress;
  TDigestFactory& MakeDigest;  // a reference: no row can leave it out
  // Lanes (hashlanes.h): the field of the CPU's kernels that counts the kind's lanes (0 where the
  // CPU has no such kernel; null for a kind without lanes), and the bytes of their block.
  int digest::TDigestKernels::*LaneCount = nullptr;
  size_t LaneBlock = 0;
};

// The hash kinds in THashAlgo's order; the first is the default kind.
inline constexpr THashKind HashKindTable[] = {
    {.Algo = haCRC,
     .Name = "CRC",
     .Options = {"CRC"},
     .Prefix = "CBC304027",
     .Length = 14,
     .Digits = TTokenDigits::Decimal,
     .OpenFailure = THashEnd::NotFound,
     .Progress = false,
     .MakeDigest = MakeCrcDigest},
    {.Algo = haMD5,
     .Name = "MD5",
     .Options = {"MD5"},
     .Length = 32,
     .Digits = TTokenDigits::Hex,
     .Shortest = 32,
     .Longest = 32,
     .Tag = "MD5",
     .OpenFailure = THashEnd::Error,
     .Progress = false,
     .MakeDigest = MakeMd5Digest,
     .LaneCount = &digest::TDigestKernels::Md5Lanes,
     .LaneBlock = 64},
    {.Algo = haSHA512,
     .Name = "SHA-512",
     .Options = {"SHA512", "SHA-512"},
     .Length = 128,
     .Digits = TTokenDigits::Hex,
     .Shortest = 33,
     .Longest = std::numeric_limits<size_t>::max(),
     .Tag = "SHA512",
     .OpenFailure = THashEnd::Error,
     .Progress = true,
     .MakeDigest = MakeSha512Digest,
     .LaneCount = &digest::TDigestKernels::Sha512Lanes,
     .LaneBlock = 128},
};

// True when Kind is a whole row: its place in the table is its kind, it has a name and an option,
// its token a shape a reader tells, its failures a word, and lanes with their block or neither.
constexpr bool RowComplete(const THashKind& Kind, int Place) {
  return Kind.Algo == Place && !Kind.Name.empty() && !Kind.Options[0].empty() &&
         Kind.Length > Kind.Prefix.size() &&
         (!Kind.Prefix.empty() ||
          (Kind.Shortest > 0 && Kind.Shortest <= Kind.Length && Kind.Length <= Kind.Longest)) &&
         (Kind.OpenFailure == THashEnd::NotFound || Kind.OpenFailure == THashEnd::Error) &&
         (Kind.LaneCount == nullptr) == (Kind.LaneBlock == 0);
}
constexpr bool TableComplete() {
  for (int K = 0; K < HashKindCount; ++K)
    if (!RowComplete(HashKindTable[K], K)) return false;
  return true;
}
static_assert(std::size(HashKindTable) == HashKindCount, "a row for every hash kind");
static_assert(TableComplete(), "every row of the hash kinds complete, in THashAlgo's order");

// The row of Algo, or null for a value that is no kind.
constexpr const THashKind* FindHashKind(THashAlgo Algo) {
  return Algo >= 0 && Algo < HashKindCount ? &HashKindTable[Algo] : nullptr;
}
// True for one of the kinds.
constexpr bool KnownAlgo(THashAlgo Algo) { return FindHashKind(Algo) != nullptr; }

// The state a calculate run reports for an outcome: hsOK for a token, hsMissing, or hsError (a
// file that cannot be opened, an unknown kind, a stopped hash).
THashState CalculateState(THashEnd End);

// The kind's display name: "CRC", "MD5" or "SHA-512"; "" for a value that is no kind.
std::string HashName(THashAlgo Algo);
// Two upper-case hex digits per byte, high nibble first.
std::string BytesToHex(const void* Bytes, size_t Count);
// Algorithm of an option's name ("crc", "MD5", "sha-512" ...); false leaves Algo unchanged.
bool ParseAlgoName(const std::string& Name, THashAlgo& Algo);
