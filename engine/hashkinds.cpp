// The hash kinds: display names and option names as the kinds' table gives them, the state of an
// outcome and the hex rendering of digests.
#include "hashkinds.h"

#include "textutil.h"

THashState CalculateState(THashEnd End) {
  switch (End) {
    case THashEnd::Hashed: return hsOK;
    case THashEnd::NotFound: return hsMissing;
    case THashEnd::Error:
    // With no default label, a compiler that checks enum switches can point out an outcome added
    // later.
    case THashEnd::Stopped: break;
  }
  return hsError;
}

std::string HashName(THashAlgo Algo) {
  const THashKind* Kind = FindHashKind(Algo);
  return Kind ? std::string(Kind->Name) : std::string();
}

std::string BytesToHex(const void* Bytes, size_t Count) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  // Unsigned, so a byte from 0x80 up cannot give a negative index: 0xA5 gives 10 and 5, hence
  // "A5".
  const auto* P = static_cast<const unsigned char*>(Bytes);
  std::string Hex(Count * 2, '0');
  for (size_t I = 0; I < Count; ++I) {
    Hex[2 * I] = Digits[P[I] >> 4];
    Hex[2 * I + 1] = Digits[P[I] & 15];
  }
  return Hex;
}

bool ParseAlgoName(const std::string& Name, THashAlgo& Algo) {
  std::string S = Trim(Name);
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
  for (const THashKind& Kind : HashKindTable)
    for (const std::string_view Option : Kind.Options)
      if (!Option.empty() && S == Option) {
        Algo = Kind.Algo;
        return true;
      }
  return false;
}
